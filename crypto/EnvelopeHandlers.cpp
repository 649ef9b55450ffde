// "Criar envelope" for the certificate selected in "Outras Pessoas", and
// "Abrir envelope" with a private key of the current user: the dialogs,
// then the use case (commands/MakeEnvelope.h), which reads, encrypts or
// decrypts and writes.

#include "Unit1.h"

#include "MakeEnvelope.h"
#include "StoreNames.h"
#include "WindowInteraction.h"

#include <QListWidget>

void TForm1::CriarEnvelopeClick() {
    if (lstOutras->currentRow() < 0 || lstOutras->selectedItems().isEmpty()) {
        return;
    }
    const int position = lstOutras->currentRow();
    const std::optional<CommandFiles> files = ChooseInputAndOutput();
    if (!files) {
        return;
    }
    const commands::SelectedCertificate recipient =
        CertificadoSelecionado(certservice::storage::kAddressBookStore.toString(), certservice::StoreOpenMode::ReadOnly, position);
    WindowInteraction interacao(dialogs_);
    commands::MakeEnvelope(
        {files->input, files->output, recipient.certificate, AlgoritmoDeCifra(), TamanhoDaChave()},
        interacao);
}

void TForm1::AbrirEnvelopeClick() {
    const std::optional<CommandFiles> files = ChooseInputAndOutput();
    if (!files) {
        return;
    }
    WindowInteraction interacao(dialogs_);
    commands::OpenEnvelope({files->input, files->output}, interacao);
}

void TForm1::OpenEnvelopeFile(const QString& fileName) {
    const std::optional<QString> output = ChooseOutput();
    if (!output) {
        return;
    }
    WindowInteraction interacao(dialogs_);
    commands::OpenEnvelope({fileName, *output}, interacao);
}
