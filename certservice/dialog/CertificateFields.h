#pragma once

// The rows of the details page: every field and extension of a certificate,
// each with a one-line value for the list and the full value shown when the
// row is selected.

#include "CertService.h"

#include <QList>
#include <QString>

namespace certservice {

struct CertificateField {
    QString name;
    QString value;      // one line
    QString fullValue;  // may span several lines
    bool critical = false;  // extensions marked critical
};

// Versão, Número de série, Algoritmo de assinatura, Emissor, Válido a partir
// de, Válido até, Assunto, Chave pública, the extensions in certificate order,
// Impressão digital (SHA-1). The signature algorithm and the public key come
// from the parsed certificate; a certificate known only through the interface
// goes without them.
QList<CertificateField> CertificateFields(const ICertificate2& certificate);

}  // namespace certservice
