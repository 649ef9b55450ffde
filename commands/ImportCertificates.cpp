/*
 * Loads a certificate file into a store, asking for a password when the file or the caller calls
 * for one. When a store name is given for it, a PFX's authority certificates are then moved to the
 * root or CA store. That step relies on thumbprints taken before the load to tell new certificates
 * from those already there.
 */
#include "CoreOnly.h"

#include "ImportCertificates.h"

#include "ExclusiveRead.h"
#include "PasswordText.h"

#include "CertificateFile.h"
#include "SharedLockedFile.h"
#include "StoreNames.h"

#include <QSet>
#include <QTemporaryDir>

using namespace certservice;

namespace commands {

// The content decides, not the file name's extension.
bool IsPfxFile(const QString& file) {
    // Refused by size before it is read: a huge file is no PFX.
    RefuseOversizedCertificateFile(file, OpenRegularFile(file).status().st_size);
    return KindOfFileContent(ReadWholeFileExclusively(file)) == FileContentKind::Pfx;
}

namespace {

QSet<QString> ThumbprintsOf(const IStore3& store) {
    QSet<QString> thumbprints;
    const auto certificates = store.Certificates();
    for (int i = 1; i <= certificates->Count(); ++i) {
        thumbprints.insert(As<ICertificate2>(certificates->Item(i))->Thumbprint());
    }
    return thumbprints;
}

// Adds the certificate to the store by name, through a DER file as Load
// takes it (Root's question included); true when the store has it after.
bool AddThroughFile(const ICertificate2& certificate, const QString& storeName) {
    // The folder and the certificate file in it are deleted when this object goes out of scope,
    // also after an exception.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        throw CertServiceError(ErrorKind::Output, QStringLiteral("Não foi possível criar uma pasta temporária."));
    }
    const QString file = folder.filePath(QStringLiteral("certificado.cer"));
    certificate.Save(file, QString(), SaveAs::Certificate, IncludeOption::EndCertificateOnly);
    const auto store = CoStore::Create();
    // Maximum allowed, existing stores only: as the store commands open theirs.
    store->Open(StoreLocation::CurrentUser, storeName, 130);
    store->Load(file, QString(), KeyStorage::Default);
    // Load's return alone does not show that the certificate went in, as the user may decline
    // Root's question, so the store is searched for it. A certificate that was already there also
    // gives true.
    return ThumbprintsOf(*store).contains(certificate.Thumbprint());
}

void PutAuthoritiesApart(const ImportCertificatesRequest& request, const QString& storeName,
                         const QSet<QString>& before, ImportCertificatesResult& result) {
    const QString ca = storage::kCaStore.toString();
    const QString root = storage::kRootStore.toString();
    std::vector<std::shared_ptr<ICertificate2>> authorities;
    const auto certificates = request.store->Certificates();
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        // Any newly loaded certificate without a private key is treated as an authority. Those the
        // store held before the import stay where they are.
        if (!certificate->HasPrivateKey() && !before.contains(certificate->Thumbprint())) {
            authorities.push_back(std::move(certificate));
        }
    }
    // The moves start only after the walk by index has ended, so removals cannot upset it.
    for (const auto& authority : authorities) {
        // Equal subject and issuer names mark a root; the signature is not examined here.
        const bool selfIssued = authority->SubjectName() == authority->IssuerName();
        QString target = selfIssued ? root : ca;
        if (target == storeName) {
            continue;
        }
        if (target == root && !AddThroughFile(*authority, root)) {
            result.rootDeclined = true;
            target = ca;
        } else if (target == root) {
            ++result.toRoot;
        }
        // Asked again because a declined root has just been redirected to the CA store, which may
        // be the very store imported into; the certificate then stays there.
        if (target == storeName) {
            continue;
        }
        if (target == ca) {
            AddThroughFile(*authority, ca);
            ++result.toAuthorities;
        }
        request.store->Remove(authority);
        // Keeps added to what remains in the store: if three came in and one went to Root and one
        // to CA, it ends at 1.
        --result.added;
    }
}

}  // namespace

std::optional<ImportCertificatesResult> ImportCertificates(const ImportCertificatesRequest& request,
                                                           Interaction& interaction, const QString& chainApartFrom) {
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
        // Declining cancels the import only under PfxOnly. Under Always the load goes on with an
        // empty password, since the file may not need one.
        if (!answer && request.password == ImportPassword::PfxOnly) {
            return std::nullopt;
        }
        if (answer) {
            password = std::move(*answer);
        }
    }
    // Checked here again because under Always the condition above never looks at the file's
    // content.
    const bool apart = !chainApartFrom.isEmpty() && IsPfxFile(request.file);
    // Must be taken before Load, after which old and new certificates can no longer be told apart.
    const QSet<QString> before = apart ? ThumbprintsOf(*request.store) : QSet<QString>();
    const int count = request.store->Certificates()->Count();
    request.store->Load(request.file, password, KeyStorage::Exportable);
    ImportCertificatesResult result;
    // The growth of the store, not the number of certificates in the file: from 5 to 7 gives 2.
    result.added = request.store->Certificates()->Count() - count;
    if (apart) {
        PutAuthoritiesApart(request, chainApartFrom, before, result);
    }
    return result;
}

}  // namespace commands
