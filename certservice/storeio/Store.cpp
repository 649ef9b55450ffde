/*
 * Carries out the store operations on top of the storage functions, which hold the rows. Opening
 * only checks its arguments and records a name and a write flag; the later operations fetch that
 * name through a guard that throws when the store is not open, or not open for writing, and then
 * read or change the rows afresh. Listing hands out a snapshot that parses its certificates lazily
 * and puts off reaching the tokens. Loading and removing ask the user first when the store is the
 * root one, before a row is touched.
 */
#include "Store.h"

#include "Base64Text.h"
#include "CertServiceError.h"
#include "CertificateFileReader.h"
#include "Pkcs7Export.h"
#include "RootConfirmation.h"
#include "SerializedStore.h"
#include "FileNames.h"
#include "SystemError.h"
#include "StoreNames.h"
#include "ServiceEnvironment.h"
#include "SharedLockedFile.h"
#include "storage/CertificateFacts.h"
#include "token/TokenCertificates.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <QSet>

namespace certservice {

namespace {

QByteArray ReadCertificateFileBytes(const QString& fileName) {
    // Opened by its bytes (FileNames.h), which QFile(fileName) loses for a
    // name that is no UTF-8.
    const int fd = ::open(FileNameBytes(fileName).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The reason is taken before the descriptor is closed, since closing could change what is
        // reported. A negative descriptor skips file.open, so in that case errno describes the
        // failed open.
        const QString reason = fd < 0 ? SystemErrorText(errno) : file.errorString();
        if (fd >= 0) {
            ::close(fd);
        }
        throw CertServiceError(ErrorKind::Input, QStringLiteral("Não foi possível abrir o arquivo \"%1\".").arg(fileName),
                               reason);
    }
    // The size is checked before readAll so that an oversized file is refused without being
    // brought into memory.
    RefuseOversizedCertificateFile(fileName, file.size());
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got and does not throw, so a read that failed halfway shows only
    // in the error state.
    if (file.error() != QFileDevice::NoError) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("Não foi possível ler o arquivo \"%1\".").arg(fileName),
                               file.errorString());
    }
    return bytes;
}

// The entries of a file the store would actually add: a certificate listed
// twice in the file, or already in the store, is asked about once or not at
// all, but its key still comes along.
std::vector<const X509*> NewToStore(const std::vector<storage::NewEntry>& entries, const QString& storeName) {
    // Starts as the thumbprints in the store and grows with each certificate picked, so one set
    // covers both kinds of duplicate. With B in the store and a file listing A, A, B, the result
    // is A once.
    QSet<QByteArray> present;
    for (const storage::StoredCertificate& row : storage::ReadStore(storeName)) {
        present.insert(row.facts.storedSha1);
    }
    std::vector<const X509*> fresh;
    for (const storage::NewEntry& entry : entries) {
        if (!present.contains(entry.certificate.sha1)) {
            present.insert(entry.certificate.sha1);
            // Borrowed pointer: the entry keeps ownership, so the entries must outlive the
            // returned list and must not be changed while it is in use.
            fresh.push_back(entry.certificate.x509.get());
        }
    }
    return fresh;
}

// The store whose list shows the certificates of the tokens present, as
// the platform shows a smart card's in the personal store.
constexpr QStringView kTokensStore = storage::kMyStore;

}  // namespace

// The size of parsed_ is taken from rows_, not from the parameter, which has been moved from by
// then. This works because rows_ is declared before parsed_ in the class.
StoreCertificates::StoreCertificates(std::vector<storage::StoredCertificate> rows, MoreRows more)
    : rows_(std::move(rows)), parsed_(rows_.size()), more_(std::move(more)) {}

// Runs the deferred step at most once. It is const because callers see the same collection before
// and after; the members it changes are mutable, and nothing here locks them against use from
// several threads.
void StoreCertificates::Complete() const {
    if (more_) {
        // Taken out of more_ before the call, so that an empty more_ also tells Item that the rows
        // are complete.
        const MoreRows more = std::exchange(more_, MoreRows());
        more(rows_);
        // Makes empty slots for the added rows and keeps the certificates already parsed, whose
        // positions must still match their rows.
        parsed_.resize(rows_.size());
    }
}

// The total includes the tokens' certificates, so asking for it completes the rows even when the
// caller then wants only a stored item.
int StoreCertificates::Count() const {
    Complete();
    return static_cast<int>(rows_.size());
}

ObjectRef StoreCertificates::Item(int index) const {
    // True when the item can be served from what is already here. With three stored rows, item 2
    // with a key is served at once; item 2 without a key, or item 4, goes on to Count(), which
    // completes the rows and may supply the key or the extra item.
    const bool storedWithKey = index >= 1 && static_cast<std::size_t>(index) <= rows_.size() &&
                               (parsed_[static_cast<std::size_t>(index - 1)] ||
                                rows_[static_cast<std::size_t>(index - 1)].facts.hasPrivateKey);
    if (!storedWithKey && (index < 1 || index > Count())) {
        throw CertServiceError(ErrorKind::NotFound, Count() == 0
                                   ? QStringLiteral("A coleção de certificados está vazia; não há item %1.").arg(index)
                                   : QStringLiteral("Não há item %1 na coleção de certificados (itens de 1 a %2).")
                                         .arg(index)
                                         .arg(Count()));
    }
    const auto position = static_cast<std::size_t>(index - 1);
    if (!parsed_[position]) {
        storage::StoredCertificate& row = rows_[position];
        // While the rows are incomplete the row is copied, because the deferred step still has to
        // compare it. Afterwards nothing reads its bytes again and they can be moved out. The slot
        // filled here makes later calls return the same object.
        parsed_[position] = more_ ? Certificate::FromStore(row.der, row.facts)
                                  : Certificate::FromStore(std::move(row.der), std::move(row.facts));
    }
    return parsed_[position];
}

void Store::Open(int location, const QString& name, int mode) {
    if (location != StoreLocation::CurrentUser) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("O local de repositório %1 não é aceito; só o do usuário atual (%2).")
                                   .arg(location)
                                   .arg(StoreLocation::CurrentUser));
    }
    // The existing-only flag is masked off so that it can accompany each of the three access
    // modes. Other leftover bits make the comparison below fail.
    const int access = mode & ~StoreOpenMode::ExistingOnly;
    if (access != StoreOpenMode::ReadOnly && access != StoreOpenMode::ReadWrite &&
        access != StoreOpenMode::MaximumAllowed) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("O modo de abertura %1 do repositório \"%2\" não é aceito.")
                                   .arg(mode)
                                   .arg(name));
    }
    // Only the four stores exist and none is ever created, so an unknown name
    // fails with or without the existing-only flag.
    storage::RequireStore(name);
    // Set only after the checks have passed, so a failed Open leaves a previously opened store as
    // it was.
    name_ = name;
    // Maximum allowed counts as writable, just like read-write.
    writable_ = access != StoreOpenMode::ReadOnly;
}

const QString& Store::OpenedName() const {
    if (name_.isEmpty()) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O repositório ainda não foi aberto."));
    }
    return name_;
}

// Checks for an open store first, so an unopened one gets that error and not the read-only one.
const QString& Store::WritableName() const {
    const QString& name = OpenedName();
    if (!writable_) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O repositório \"%1\" foi aberto só para leitura.").arg(name));
    }
    return name;
}

std::shared_ptr<ICertificates> Store::Certificates() const {
    // Read anew on each call: a collection handed out earlier does not see later changes to the
    // store.
    std::vector<storage::StoredCertificate> rows = storage::ReadStore(OpenedName());
    if (name_ == kTokensStore) {
        return std::make_shared<StoreCertificates>(std::move(rows), &token::AddTokenCertificates);
    }
    return std::make_shared<StoreCertificates>(std::move(rows));
}

void Store::Load(const QString& fileName, const QString& password, int keyStorageFlag) {
    // Checked before the file is opened, so a read-only store fails without reading it or trying
    // the password.
    const QString& name = WritableName();
    InitialiseOpenSsl();
    const QByteArray content = ReadCertificateFileBytes(fileName);
    storeio::FoundCertificates found = storeio::ReadCertificateFile(content, fileName, password);

    std::vector<storage::NewEntry> entries;
    entries.reserve(found.size());
    for (storeio::FoundCertificate& certificate : found) {
        storage::NewEntry& entry = entries.emplace_back();
        entry.certificate = storage::PrepareCertificate(certificate.der);
        entry.privateKey = std::move(certificate.privateKey);
        // Applies to the whole file: each entry gets the same setting from the one flag.
        entry.exportable = (keyStorageFlag & KeyStorage::Exportable) != 0;
    }
    if (name == storage::kRootStore) {
        const std::vector<const X509*> fresh = NewToStore(entries, name);
        // With nothing new there is no question, yet the entries still go to storage below, which
        // lets a key in the file join a certificate already there.
        if (!fresh.empty() && !storeio::ConfirmRootChange(storeio::RootChange::Add, fresh)) {
            return;  // refused: nothing of the file is added
        }
    }
    // One transaction: the whole file or nothing of it.
    storage::AddEntries(name, entries);
}

void Store::Remove(const std::shared_ptr<ICertificate2>& certificate) {
    const QString& name = WritableName();
    if (!certificate) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhum certificado foi dado para remover do repositório \"%1\".")
                                   .arg(name));
    }
    InitialiseOpenSsl();
    // The thumbprint text becomes the raw 20 bytes by which storage looks up the row.
    const QByteArray sha1 = QByteArray::fromHex(certificate->Thumbprint().toLatin1());
    if (name == storage::kRootStore) {
        // The confirmation shows the parsed certificate, which is reached through the concrete
        // class and not through the interface, so another implementation is turned away here.
        const auto* own = dynamic_cast<const Certificate*>(certificate.get());
        if (own == nullptr) {
            throw CertServiceError(ErrorKind::Internal, QStringLiteral("O certificado não é um objeto deste serviço."));
        }
        if (!storeio::ConfirmRootChange(storeio::RootChange::Remove, {own->x509()})) {
            return;
        }
    }
    // The key stays: importing the certificate again brings it back.
    if (!storage::RemoveCertificate(name, sha1)) {
        // A certificate listed from a token lives there, with its key.
        if (const auto* own = dynamic_cast<const Certificate*>(certificate.get()); own != nullptr && own->facts().token) {
            throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("O certificado \"%1\" e a sua chave estão no token %2 e não podem "
                                                  "ser removidos daqui.")
                                       .arg(certificate->GetInfo(CertInfo::SubjectSimpleName),
                                            token::TokenPlaceText(own->facts().token->tokenLabel,
                                                                  own->facts().token->slotDescription)));
        }
        throw CertServiceError(ErrorKind::NotFound, QStringLiteral("O certificado \"%1\" não está no repositório \"%2\".")
                                   .arg(certificate->GetInfo(CertInfo::SubjectSimpleName), name));
    }
}

TDinByteArray Store::Export(int format, int encoding) const {
    // Exporting changes nothing, so a store opened for reading is enough.
    const QString& name = OpenedName();
    if (format != StoreExportFormat::Pkcs7 && format != StoreExportFormat::SerializedStore) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("O formato de exportação %1 não é aceito.").arg(format));
    }
    if (encoding != Encoding::Base64 && encoding != Encoding::Binary) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("A codificação %1 não é aceita.").arg(encoding));
    }
    InitialiseOpenSsl();
    // The serialized store carries the properties as they were kept.
    std::vector<storage::StoredCertificate> rows = storage::ReadStore(
        name, format == StoreExportFormat::SerializedStore ? storage::StoredProperties::Read
                                                           : storage::StoredProperties::Computed);
    // A damaged row fails the export rather than being left out of it.
    for (const storage::StoredCertificate& row : rows) {
        // All rows are checked before the first is used, and before the branches below move the
        // bytes out of them.
        RequireIntactEntry(row.der, row.facts);
    }
    QByteArray bytes;
    if (format == StoreExportFormat::Pkcs7) {
        QList<QByteArray> certificates;
        certificates.reserve(static_cast<qsizetype>(rows.size()));
        for (storage::StoredCertificate& row : rows) {
            certificates.append(std::move(row.der));
        }
        bytes = storeio::WritePkcs7Bundle(certificates);
    } else {
        std::vector<storeio::SerializedEntry> entries;
        entries.reserve(rows.size());
        for (storage::StoredCertificate& row : rows) {
            // The properties travel with their certificate in one entry, which is how the writer
            // knows which certificate they precede.
            entries.push_back({std::move(row.der), std::move(row.facts.properties)});
        }
        bytes = storeio::WriteSerializedStore(entries);
    }
    return encoding == Encoding::Base64 ? storeio::Base64Lines(bytes) : bytes;
}

}  // namespace certservice
