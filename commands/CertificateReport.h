#pragma once

// The program's own text report of a certificate, as the details window
// shows it: basic information, extensions, extended properties, key usage.
// Lines end in CR LF.

#include "CertService.h"

#include <QString>

#include <functional>
#include <memory>

namespace commands {

// How a name from the certificate goes into the report: as it is for the
// window; the tool shows its control characters (a CR LF in a name would
// otherwise pass for one of the report's own line ends).
using FieldText = std::function<QString(const QString&)>;

// The whole report. A failing service call throws before anything is
// returned, so a caller shows all of it or nothing.
QString CertificateReport(const std::shared_ptr<certservice::ICertificate2>& certificate,
                          const FieldText& field = {});

// Each appends one section to the report's text.
void AcrescentarExtensoes(const std::shared_ptr<certservice::ICertificate2>& certificate, QString& report);
void AcrescentarPropriedadesEstendidas(const std::shared_ptr<certservice::ICertificate2>& certificate,
                                       QString& report);
void AcrescentarUsoDaChave(const std::shared_ptr<certservice::ICertificate2>& certificate, QString& report);

}  // namespace commands
