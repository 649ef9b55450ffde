// Signing an executable or another signable file in place with the
// certificate selected in "Pessoal", and checking such a signature. Both
// limit the open dialog to the signable kinds while they run; the service
// decides whether the certificate may sign code.

#include "CodeSigningSettings.h"
#include "Dialogs.h"
#include "ExclusiveRead.h"
#include "FileDialogs.h"
#include "LongWork.h"
#include "SharedSteps.h"
#include "TimestampText.h"
#include "SignableFiles.h"
#include "Unit1.h"

#include <QListWidget>

using namespace certservice;
using signatures::HasSelection;
using signatures::ShownName;

namespace {

// "EXE|*.exe|DLL|*.dll|...": one entry per kind the service signs.
QString SignableFilesFilter() {
    QStringList filter;
    for (const QString& extension : SignableExtensions()) {
        filter << extension.toUpper() << QStringLiteral("*.") + extension;
    }
    return filter.join(QLatin1Char('|'));
}

}  // namespace

void TForm1::AssinarCodigoClick() {
    if (!HasSelection(*lstPessoal)) {
        return;
    }
    odlgCertificados->Filter = SignableFilesFilter();
    if (odlgCertificados->Execute()) {
        const QString fileName = odlgCertificados->FileName;
        // The service reads the file to its end: a pipe or a device would
        // hold the command for ever. Refused here, before the signer is
        // prepared.
        commands::CheckRegularFile(fileName);
        const commands::SelectedCertificate selected =
            CertificadoSelecionado(QStringLiteral("My"), StoreOpenMode::ReadOnly, lstPessoal->currentRow());
        const std::shared_ptr<ISigner2> signer = PrepararSignatario(selected.certificate, fileName);
        auto code = CoSignedCode::Create();
        code->SetFileName(fileName);
        code->SetDescription(CodeSigningDescription());
        code->SetDescriptionURL(CodeSigningDescriptionUrl());
        RunLongWork(dialogs_, QStringLiteral("Assinando \"%1\"…").arg(ShownName(fileName)),
                    [&] { code->Sign(signer); });
    }
    // Also after a cancel; a failure has left by now, and the filter stays
    // until one of the two commands ends normally.
    odlgCertificados->Filter.clear();
}

void TForm1::VerificarsAssinaturaDeCodigoClick() {
    odlgCertificados->Filter = SignableFilesFilter();
    if (odlgCertificados->Execute()) {
        const QString fileName = odlgCertificados->FileName;
        commands::CheckRegularFile(fileName);
        auto code = CoSignedCode::Create();
        code->SetFileName(fileName);
        RunLongWork(dialogs_, QStringLiteral("Verificando a assinatura de \"%1\"…").arg(ShownName(fileName)),
                    [&] { code->Verify(false); });
        // A timestamp tells when the code was signed; without one, only the
        // signer's dialog, as always.
        if (const auto timestamp = code->Signer()->Timestamp()) {
            dialogs_.ShowInformation(QStringLiteral("Carimbo do tempo da assinatura de \"%1\": %2.")
                                         .arg(ShownName(fileName), commands::TimestampText(*timestamp)));
        }
        code->Signer()->Certificate()->Display();
    }
    odlgCertificados->Filter.clear();
}
