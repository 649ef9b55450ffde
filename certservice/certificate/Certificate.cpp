/*
 * Holds one X.509 certificate as its DER bytes and an OpenSSL object, and answers questions about
 * its names, dates, serial, extensions and thumbprint from one or the other. Certificates built
 * from DER or from an existing X509 arrive parsed; those from a store keep only bytes until
 * something asks for x509(), which checks them against the stored SHA-1 and then parses once.
 * Dates, thumbprint and subject simple name have shortcuts that spare a stored row the parse.
 * Saving and displaying are handed to functions installed elsewhere in the process.
 */
#include "Certificate.h"

#include "Asn1Text.h"
#include "DistinguishedName.h"
#include "ExtendedKeyUsageInfo.h"
#include "ExtendedPropertyList.h"
#include "ExtensionList.h"
#include "KeyUsageInfo.h"
#include "NameInfo.h"
#include "StandardProperties.h"
#include "ServiceEnvironment.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <atomic>

namespace certservice {

namespace {

QString UpperHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

// Fetched once: EVP_sha1() is fetched again by every digest, under the
// provider store's lock, which a listing pays for each certificate.
const EVP_MD* Sha1() {
    // A function-local static, so concurrent first calls still fetch once. The fetched digest is
    // kept for the life of the process, and EVP_sha1() stands in when the fetch fails.
    static const EVP_MD* const md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        return fetched != nullptr ? fetched : EVP_sha1();
    }();
    return md;
}

QByteArray Sha1Of(const QByteArray& der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(der.constData(), static_cast<size_t>(der.size()), digest, &length, Sha1(), nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular a impressão digital do certificado."));
    }
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

// Shared by all certificates; null until SetSaver is called, and Save throws while it is.
std::atomic<Certificate::Saver> saver{nullptr};

// The content octets of the serial's INTEGER as encoded, sign byte included
// ("00A1..." when the top bit is set), which is how certificate viewers
// show a serial.
QByteArray SerialContentBytes(const ASN1_INTEGER* serial) {
    // With a null pointer, i2d_ASN1_INTEGER allocates the buffer itself, so both paths below must
    // free it, the failing one before it throws.
    unsigned char* encoded = nullptr;
    const int length = i2d_ASN1_INTEGER(serial, &encoded);
    if (length < 2) {
        OPENSSL_free(encoded);
        ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("O número de série do certificado está danificado."));
    }
    const QByteArray tlv(reinterpret_cast<const char*>(encoded), length);
    OPENSSL_free(encoded);
    const auto lengthByte = static_cast<unsigned char>(tlv.at(1));
    // Skips the tag and the length. 02 02 00 A1 has length byte 02, so the header is 2 bytes and
    // 00 A1 is left; a length byte of 81 announces one more length byte, making the header 3.
    const qsizetype header = lengthByte < 0x80 ? 2 : 2 + (lengthByte & 0x7F);
    return tlv.mid(header);
}

GeneralNamesPtr AlternativeNames(const X509* certificate, int nid) {
    GeneralNamesPtr names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, nid, nullptr, nullptr)));
    // A missing or unreadable extension gives null, which counts as having no alternative names.
    // The queue is emptied so that an error left here is not blamed on a later, unrelated OpenSSL
    // call.
    ERR_clear_error();
    return names;
}

}  // namespace

Certificate::Certificate(MakeKey, X509Ptr x509, QByteArray der, StoreFacts facts)
    : x509_(std::move(x509)), der_(std::move(der)), facts_(std::move(facts)) {}

namespace {

// Bytes after the certificate would make the thumbprint differ from the
// certificate's own: they count as damage too.
X509Ptr ParseWholeDer(const QByteArray& der) {
    // d2i_X509 moves cursor past what it decoded, so it equals the end of der only when every byte
    // was consumed.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    X509Ptr x509(d2i_X509(nullptr, &cursor, der.size()));
    if (!x509 || cursor != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
        ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("Os dados não são um certificado X.509 válido."));
    }
    return x509;
}

}  // namespace

std::shared_ptr<Certificate> Certificate::FromDer(const QByteArray& der, StoreFacts facts) {
    X509Ptr x509 = ParseWholeDer(der);
    auto certificate = std::make_shared<Certificate>(MakeKey(), std::move(x509), der, std::move(facts));
    // Spends the once flag with an empty call. Otherwise the first x509() would parse der_ again
    // and replace x509_, freeing the object already held.
    std::call_once(certificate->parsed_, [] {});
    return certificate;
}

// Does no checking, so listing a store with a damaged row succeeds here; the damage is reported
// when the row's contents are first asked for.
std::shared_ptr<Certificate> Certificate::FromStore(QByteArray der, StoreFacts facts) {
    return std::make_shared<Certificate>(MakeKey(), nullptr, std::move(der), std::move(facts));
}

// Shares the caller's X509 by taking a reference of its own, which X509Ptr later releases; the
// caller keeps its own. der is taken as given and must be the encoding of that same certificate.
std::shared_ptr<Certificate> Certificate::FromParsed(X509* x509, QByteArray der, StoreFacts facts) {
    if (x509 == nullptr || X509_up_ref(x509) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Os dados não são um certificado X.509 válido."));
    }
    auto certificate = std::make_shared<Certificate>(MakeKey(), X509Ptr(x509), std::move(der), std::move(facts));
    std::call_once(certificate->parsed_, [] {});
    return certificate;
}

X509* Certificate::x509() const {
    // If the check or the parse throws, call_once leaves the flag unset, so the next call tries
    // again and throws again instead of returning null. The check comes first so that a damaged
    // row is reported with its store and position, not as a general parse error.
    std::call_once(parsed_, [this] {
        RequireIntactEntry(der_, facts_);
        x509_ = ParseWholeDer(der_);
    });
    return x509_.get();
}

// X.509 encodes versions from zero: a v3 certificate holds 2 and gives 3 here.
int Certificate::Version() const { return static_cast<int>(X509_get_version(x509())) + 1; }

QString Certificate::SerialNumber() const {
    return UpperHex(SerialContentBytes(X509_get0_serialNumber(x509())));
}

QString Certificate::SubjectName() const {
    return DistinguishedNameText(X509_get_subject_name(x509()));
}

QString Certificate::IssuerName() const {
    return DistinguishedNameText(X509_get_issuer_name(x509()));
}

std::optional<Validity> Certificate::StoredValidity() const {
    // A stored row not parsed yet: its dates read from the bytes, proven
    // intact by the thumbprint it was stored under (a listing shows them for
    // every row, and parsing decodes the public key). Read once for both.
    if (facts_.storedSha1.isEmpty() || x509_) {
        // No stored hash to prove the bytes, or a parsed object already at hand: the callers then
        // read the date through x509().
        return std::nullopt;
    }
    if (!storedValidity_) {
        RequireIntactEntry(der_, facts_);
        storedValidity_ = ValidityFromDer(der_);
    }
    return *storedValidity_;
}

QDateTime Certificate::ValidFromDate() const {
    if (const std::optional<Validity> stored = StoredValidity()) {
        return stored->notBefore;
    }
    return UtcDateTimeOf(X509_get0_notBefore(x509()));
}

QDateTime Certificate::ValidToDate() const {
    if (const std::optional<Validity> stored = StoredValidity()) {
        return stored->notAfter;
    }
    return UtcDateTimeOf(X509_get0_notAfter(x509()));
}

QString Certificate::Thumbprint() const {
    // A stored row is parsed by the store when added: matching the
    // thumbprint it was stored under proves it intact without parsing it
    // again (the parse, which decodes the public key, costs a listing of
    // 100,000 seconds). A damaged row has no thumbprint to show.
    if (!facts_.storedSha1.isEmpty()) {
        RequireIntactEntry(der_, facts_);
        // The check above has just shown this equals the SHA-1 of der_, so there is no need to
        // hash again.
        return UpperHex(facts_.storedSha1);
    }
    // Called for its exception: bytes that are not exactly one certificate get no thumbprint.
    x509();
    return UpperHex(Sha1Of(der_));
}

void Certificate::SetMessageCertificates(std::shared_ptr<const std::vector<X509Ptr>> certificates) {
    messageCertificates_ = std::move(certificates);
}

// The pointers are borrowed from the shared vector and take no reference, so they last only as
// long as it does. Without a vector the list is empty.
QList<X509*> Certificate::MessageCertificates() const {
    QList<X509*> certificates;
    if (messageCertificates_) {
        for (const X509Ptr& certificate : *messageCertificates_) {
            certificates.append(certificate.get());
        }
    }
    return certificates;
}

bool Certificate::HasPrivateKey() const { return facts_.hasPrivateKey; }

QString Certificate::GetInfo(int type) const {
    if (type < CertInfo::SubjectSimpleName || type > CertInfo::IssuerDnsName) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Tipo de informação inválido: %1.").arg(type));
    }
    // Answers from the store's facts without parsing or checking der_. An empty stored name is
    // still an answer; only an absent one goes on to the certificate.
    if (type == CertInfo::SubjectSimpleName && facts_.subjectSimpleName) {
        return *facts_.subjectSimpleName;
    }
    // The types come in pairs: even ones read the subject, odd ones the issuer.
    const bool issuerSide = type % 2 == 1;
    const GeneralNamesPtr alternatives =
        AlternativeNames(x509(), issuerSide ? NID_issuer_alt_name : NID_subject_alt_name);
    // side only borrows the names and the alternatives, so alternatives must stay alive until the
    // switch returns.
    const NameSide side{issuerSide ? X509_get_issuer_name(x509())
                                   : X509_get_subject_name(x509()),
                        alternatives.get()};
    switch (type) {
    case CertInfo::SubjectSimpleName:
    case CertInfo::IssuerSimpleName:
        return SimpleName(side);
    case CertInfo::SubjectEmailName:
    case CertInfo::IssuerEmailName:
        return EmailName(side);
    case CertInfo::SubjectUpn:
    case CertInfo::IssuerUpn:
        return UpnName(side);
    // The range check at the top leaves just the two DNS types for this branch.
    default:
        return DnsName(side);
    }
}

std::shared_ptr<IKeyUsage> Certificate::KeyUsage() const { return ReadKeyUsage(x509()); }

std::shared_ptr<IExtendedKeyUsage> Certificate::ExtendedKeyUsage() const {
    return ReadExtendedKeyUsage(x509());
}

std::shared_ptr<IExtensions> Certificate::Extensions() const { return ReadExtensions(x509()); }

std::shared_ptr<IExtendedProperties> Certificate::ExtendedProperties() const {
    // Standard properties are worked out from the certificate and so need it parsed; the others
    // come straight from the stored facts.
    if (facts_.standardProperties) {
        return MakeExtendedProperties(StandardProperties(x509(), der_));
    }
    return MakeExtendedProperties(facts_.properties);
}

void Certificate::Display() const {
    const DisplayHook& show = CurrentDisplayHook();
    if (!show) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Não há como exibir o certificado."));
    }
    // shared_from_this needs an object owned by a shared_ptr, as the three factories make it.
    show(shared_from_this());
}

void Certificate::Save(const QString& fileName, const QString& password, int saveAs, int includeOption) const {
    // Loaded once, so the pointer tested is the one called even if SetSaver runs in between. The
    // acquire pairs with the release in SetSaver.
    const Saver save = saver.load(std::memory_order_acquire);
    if (save == nullptr) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Não há como gravar o certificado."));
    }
    save(*this, fileName, password, saveAs, includeOption);
}

void Certificate::SetSaver(Saver save) noexcept {
    saver.store(save, std::memory_order_release);
}

// An empty storedSha1 means there is nothing to compare with, and the bytes pass unchecked.
void RequireIntactEntry(const QByteArray& der, const StoreFacts& facts) {
    if (facts.storedSha1.isEmpty() || Sha1Of(der) == facts.storedSha1) {
        return;
    }
    const QString name = facts.subjectSimpleName && !facts.subjectSimpleName->isEmpty()
                             ? QStringLiteral(" (\"%1\")").arg(*facts.subjectSimpleName)
                             : QString();
    // The position is filled in first and the texts together in a single call, so a "%1" inside a
    // certificate or store name stays as text and is not taken for a placeholder.
    throw CertServiceError(ErrorKind::Store, QStringLiteral("O certificado %1%2 do repositório \"%3\" está danificado: seus dados "
                                          "não conferem com a impressão digital %4 guardada com ele. Importe o "
                                          "certificado de novo para repará-lo.")
                               .arg(facts.position)
                               .arg(name, facts.storeName, UpperHex(facts.storedSha1)));
}

}  // namespace certservice
