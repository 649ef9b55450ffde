#pragma once

// The program's own text report of a certificate, as the details window
// shows it: basic information, extensions, extended properties, key usage.
// Lines end in CR LF.

#include "CertService.h"

#include <QString>

#include <memory>

namespace commands {

// The whole report. A failing service call throws before anything is
// returned, so a caller shows all of it or nothing.
QString RelatorioDoCertificado(const std::shared_ptr<certservice::ICertificate2>& certificado);

// Each appends one section of the report to texto.
void AcrescentarExtensoes(const std::shared_ptr<certservice::ICertificate2>& certificado, QString& texto);
void AcrescentarPropriedadesEstendidas(const std::shared_ptr<certservice::ICertificate2>& certificado,
                                       QString& texto);
void AcrescentarUsoDaChave(const std::shared_ptr<certservice::ICertificate2>& certificado, QString& texto);

}  // namespace commands
