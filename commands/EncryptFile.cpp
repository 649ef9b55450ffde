#include "CoreOnly.h"

#include "EncryptFile.h"

#include "ExclusiveRead.h"
#include "PasswordEncryption.h"
#include "PasswordText.h"
#include "UseCaseSteps.h"

using namespace certservice;

namespace commands {

SecretRequest PasswordRequest(bool newPassword) {
    SecretRequest request;
    request.kind = SecretKind::Password;
    request.title = QStringLiteral("Senha");
    request.prompt = QStringLiteral("Senha:");
    request.newSecret = newPassword;
    return request;
}

std::optional<CryptoFileResult> EncryptFile(const EncryptFileRequest& request, Interaction& interaction) {
    // Written over the input, the output would replace the user's only
    // copy by one that only the password opens.
    RefuseOutputOverInput(request.input, request.output,
                          QStringLiteral("O arquivo criptografado não pode ser gravado sobre o próprio arquivo \"%1\": "
                                         "escolha outro arquivo de saída."));
    const ContentString content = OpenContentExclusively(request.input);
    std::optional<QString> password = interaction.AskSecret(PasswordRequest(true));
    if (!password) {
        return std::nullopt;
    }
    const WipeOnExit wipe(*password);
    interaction.RunWork(QStringLiteral("Criptografando \"%1\"…").arg(ShownName(request.input)), [&] {
        // Read, encrypted and written chunk by chunk.
        WriteEncryptedWithPassword(request.output, content, request.algorithm, request.keyLength, *password,
                                   request.form);
    });
    return CryptoFileResult{request.output};
}

CryptoFileResult DecryptFile(const DecryptFileRequest& request, Interaction& interaction) {
    RefuseOutputOverInput(request.input, request.output,
                          QStringLiteral("O arquivo descriptografado não pode ser gravado sobre a própria mensagem "
                                         "\"%1\": escolha outro arquivo de saída."));
    ContentString message = OpenContentExclusively(request.input);
    // The message names its own cipher.
    QString password = interaction.AskSecret(PasswordRequest(false)).value_or(QString());
    const WipeOnExit wipe(password);
    interaction.RunWork(QStringLiteral("Descriptografando \"%1\"…").arg(ShownName(request.input)), [&] {
        // Read, decrypted and written chunk by chunk, for the user alone.
        WriteDecryptedWithPassword(request.output, std::move(message), password);
    });
    return {request.output};
}

}  // namespace commands
