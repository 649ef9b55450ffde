// Signing an executable or another signable file in place with the
// certificate selected in "Pessoal", and checking such a signature, through
// their use cases (commands/SignCode.h, commands/VerifyCode.h). Both limit
// the open dialog to the signable kinds while they run; the service decides
// whether the certificate may sign code.

#include "Dialogs.h"
#include "FileDialogs.h"
#include "SharedSteps.h"
#include "SignCode.h"
#include "SignableFiles.h"
#include "StoreNames.h"
#include "TimestampText.h"
#include "Unit1.h"
#include "UseCaseSteps.h"
#include "VerifyCode.h"
#include "WindowInteraction.h"

#include <QListWidget>

using namespace certservice;
using signatures::HasSelection;
using commands::ShownName;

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
        commands::SignCodeRequest pedido;
        pedido.file = odlgCertificados->FileName;
        const commands::SelectedCertificate selected =
            CertificadoSelecionado(storage::kMyStore.toString(), StoreOpenMode::ReadOnly, lstPessoal->currentRow());
        pedido.signing.certificate = selected.certificate;
        WindowInteraction interacao(dialogs_);
        commands::SignCode(pedido, interacao);
    }
    // Also after a cancel; a failure has left by now, and the filter stays
    // until one of the two commands ends normally.
    odlgCertificados->Filter.clear();
}

void TForm1::VerificarsAssinaturaDeCodigoClick() {
    odlgCertificados->Filter = SignableFilesFilter();
    if (odlgCertificados->Execute()) {
        const QString fileName = odlgCertificados->FileName;
        WindowInteraction interacao(dialogs_);
        const commands::VerifyCodeResult verificada = commands::VerifyCode({fileName}, interacao);
        // A timestamp tells when the code was signed; without one, only the
        // signer's dialog, as always.
        if (verificada.timestamp) {
            dialogs_.ShowInformation(QStringLiteral("Carimbo do tempo da assinatura de \"%1\": %2.")
                                         .arg(ShownName(fileName), commands::TimestampText(*verificada.timestamp)));
        }
        verificada.signer->Display();
    }
    odlgCertificados->Filter.clear();
}
