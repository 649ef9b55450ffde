#pragma once

// A certificate as people name and read it: a part of the holder's name, or
// the CPF or CNPJ of an ICP-Brasil certificate (e-CPF, e-CNPJ); its dates.

#include "CertService.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace commands {

// The CPF and CNPJ numbers of the certificate's ICP-Brasil fields, digits
// only, as its alternative names show them.
QStringList IcpBrasilNumbers(const certservice::ICertificate2& certificate);

// True when given is a part of the simple name (in any case), or, with its
// dots, slashes and dashes ignored, one of IcpBrasilNumbers.
bool NamesCertificate(const certservice::ICertificate2& certificate, const QString& given);

// A validity date as the user reads it: DD/MM/AAAA, local time.
QString DayText(const QDateTime& time);

// "DD/MM/AAAA a DD/MM/AAAA", the certificate's validity.
QString ValidityText(const certservice::ICertificate2& certificate);

}  // namespace commands
