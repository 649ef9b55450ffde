// "Criar envelope" for the certificate selected in "Outras Pessoas", and
// "Abrir envelope" with a private key of the current user. The service
// work and the writing of the result run off the GUI thread.

#include "Unit1.h"

#include "Dialogs.h"
#include "Envelopes.h"
#include "FileDialogs.h"
#include "LongWork.h"
#include "WorkLabels.h"

#include <QListWidget>

void TForm1::CriarEnvelopeClick() {
    if (lstOutras->currentRow() < 0 || lstOutras->selectedItems().isEmpty()) {
        return;
    }
    const int position = lstOutras->currentRow();
    std::optional<CommandFiles> files = ChooseInputAndOutput(
        QStringLiteral("O envelope não pode ser gravado sobre o próprio documento \"%1\": escolha outro arquivo de "
                       "saída."));
    if (!files) {
        return;
    }
    const QString& input = files->input;
    const QString& output = files->output;
    certservice::ContentString& content = files->content;
    const commands::SelectedCertificate recipient =
        CertificadoSelecionado(QStringLiteral("AddressBook"), certservice::StoreOpenMode::ReadOnly, position);
    const int algorithm = AlgoritmoDeCifra();
    const int keyLength = TamanhoDaChave();
    RunLongWork(dialogs_, worklabels::MakingEnvelope(input), [&] {
        // Read, encrypted and written chunk by chunk.
        commands::WriteEnvelope(output, content, recipient.certificate, algorithm, keyLength);
    });
}

void TForm1::AbrirEnvelopeClick() {
    std::optional<CommandFiles> files = ChooseInputAndOutput(
        QStringLiteral("O conteúdo do envelope não pode ser gravado sobre o próprio envelope \"%1\": escolha outro "
                       "arquivo de saída."));
    if (!files) {
        return;
    }
    const QString& input = files->input;
    const QString& output = files->output;
    certservice::ContentString& envelope = files->content;
    RunLongWork(dialogs_, worklabels::OpeningEnvelope(input), [&] {
        // Read, decrypted and written chunk by chunk, for the user alone.
        commands::WriteOpenedEnvelope(output, std::move(envelope));
    });
}
