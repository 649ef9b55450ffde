#include "CoreOnly.h"

#include "ImportCertificates.h"

#include "ExclusiveRead.h"
#include "PasswordText.h"

#include "CertificateFile.h"
#include "SharedLockedFile.h"

using namespace certservice;

namespace commands {

bool IsPfxFile(const QString& file) {
    // Refused by size before it is read: a huge file is no PFX.
    RefuseOversizedCertificateFile(file, OpenRegularFile(file).status().st_size);
    return KindOfFileContent(ReadWholeFileExclusively(file)) == FileContentKind::Pfx;
}

std::optional<ImportCertificatesResult> ImportCertificates(const ImportCertificatesRequest& request,
                                                           Interaction& interaction) {
    QString password;
    const WipeOnExit wipe(password);
    // Only a PFX file has a password; a certificate or a bundle is not
    // worth a question, unless the caller asks it of every file.
    if (request.password == ImportPassword::Always || IsPfxFile(request.file)) {
        SecretRequest question;
        question.title = QStringLiteral("Senha");
        question.prompt = QStringLiteral("Digite a senha do arquivo:");
        question.owner = request.file;
        std::optional<QString> answer = interaction.AskSecret(question);
        if (!answer && request.password == ImportPassword::PfxOnly) {
            return std::nullopt;
        }
        if (answer) {
            password = std::move(*answer);
        }
    }
    const int before = request.store->Certificates()->Count();
    request.store->Load(request.file, password, KeyStorage::Exportable);
    return ImportCertificatesResult{request.store->Certificates()->Count() - before};
}

}  // namespace commands
