#pragma once

// The certificate service: interface declarations, enumeration values and one
// creator per object class. This header is the whole contract the window
// relies on; it depends on Qt Core only.
//
// Objects are held by std::shared_ptr (counted, released automatically, also
// after a failure). A failing call throws CertServiceError. Collections are
// indexed from 1 and hand out ObjectRef items that callers cast with As<I>(),
// the stand-in for querying an automation object for an interface.
//
// Threads. Any thread may use the service, the GUI thread and the workers
// of long commands alike, but an object it hands out stays on one thread at
// a time: give it to another thread only by handing it over, never use it
// from two at once. Each thread that touches the stores has its own SQLite
// connection, opened on its first store access and closed when the thread
// ends; SQLite's locks order the writers of one process as they order those
// of two instances. SetPaths may be called from any thread: every other
// thread's connection is closed and reopened at the new place on its next
// store access (a call already running finishes where it began). The hooks
// (SetDisplayHook, SetConfirmHook, SetClock) are set before other threads
// start using the service and are called on the thread that does the work;
// a hook that shows a widget must bring the question to the GUI thread.
// OpenSSL's error queue is per thread, so a failure's detail is the failing
// thread's own.

#include "CertServiceError.h"
#include "ContentString.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace certservice {

// Raw bytes, one element per byte: a file as the window's file helpers read
// and write it, and a message crossing the service. The service's "binary
// string" and "byte array" are both this; ByteArrayToBinaryString and
// BinaryStringToByteArray hand the same bytes back.
using TDinByteArray = QByteArray;

// ---------------------------------------------------------------- values ---

namespace StoreLocation {
constexpr int CurrentUser = 2;
}

namespace StoreOpenMode {
constexpr int ReadOnly = 0;
constexpr int ReadWrite = 1;
constexpr int MaximumAllowed = 2;
constexpr int ExistingOnly = 128;
}  // namespace StoreOpenMode

namespace CertInfo {
constexpr int SubjectSimpleName = 0;
constexpr int IssuerSimpleName = 1;
constexpr int SubjectEmailName = 2;
constexpr int IssuerEmailName = 3;
constexpr int SubjectUpn = 4;
constexpr int IssuerUpn = 5;
constexpr int SubjectDnsName = 6;
constexpr int IssuerDnsName = 7;
}  // namespace CertInfo

namespace Encoding {
constexpr int Base64 = 0;
constexpr int Binary = 1;
}  // namespace Encoding

namespace StoreExportFormat {
constexpr int SerializedStore = 0;
constexpr int Pkcs7 = 1;
}  // namespace StoreExportFormat

namespace KeyStorage {
constexpr int Default = 0;
constexpr int Exportable = 1;
}  // namespace KeyStorage

namespace SaveAs {
constexpr int Pfx = 0;
constexpr int Certificate = 1;
}  // namespace SaveAs

namespace IncludeOption {
constexpr int ChainExceptRoot = 0;
constexpr int WholeChain = 1;
constexpr int EndCertificateOnly = 2;
}  // namespace IncludeOption

namespace AttributeName {
constexpr int SigningTime = 0;
constexpr int DocumentName = 1;
constexpr int DocumentDescription = 2;
}  // namespace AttributeName

namespace VerifyFlag {
constexpr int SignatureOnly = 0;
constexpr int SignatureAndCertificate = 1;
}  // namespace VerifyFlag

namespace HashAlgorithm {
constexpr int Sha1 = 0;
constexpr int Md2 = 1;
constexpr int Md4 = 2;
constexpr int Md5 = 3;
constexpr int Sha256 = 4;
constexpr int Sha384 = 5;
constexpr int Sha512 = 6;
}  // namespace HashAlgorithm

namespace EncryptionAlgorithm {
constexpr int Rc2 = 0;
constexpr int Rc4 = 1;
constexpr int Des = 2;
constexpr int TripleDes = 3;
constexpr int Aes = 4;
}  // namespace EncryptionAlgorithm

namespace KeyLength {
constexpr int Maximum = 0;
constexpr int Bits40 = 1;
constexpr int Bits56 = 2;
constexpr int Bits128 = 3;
constexpr int Bits192 = 4;
constexpr int Bits256 = 5;
}  // namespace KeyLength

namespace SecretType {
constexpr int Password = 0;
}

namespace EkuName {
constexpr int Other = 0;
constexpr int ServerAuth = 1;
constexpr int ClientAuth = 2;
constexpr int CodeSigning = 3;
constexpr int EmailProtection = 4;
constexpr int SmartCardLogon = 5;
constexpr int EncryptingFileSystem = 6;
}  // namespace EkuName

// Extended property identifiers kept by the store for each certificate.
namespace PropId {
// For a certificate whose key is on a token: the token's label and its
// slot's description, as UTF-8 text ("Token" (Leitor)).
constexpr int KeyProviderInfo = 2;
constexpr int Sha1Hash = 3;
constexpr int Md5Hash = 4;
constexpr int KeyIdentifier = 20;
constexpr int SubjectPublicKeyMd5Hash = 25;
}  // namespace PropId

// Chain status flags of each chain position (trust error flags), combined
// with | where several apply.
namespace TrustStatus {
constexpr int NoError = 0x0;
constexpr int NotTimeValid = 0x1;
constexpr int NotTimeNested = 0x2;
constexpr int Revoked = 0x4;
constexpr int NotSignatureValid = 0x8;
constexpr int NotValidForUsage = 0x10;
constexpr int UntrustedRoot = 0x20;
constexpr int RevocationStatusUnknown = 0x40;
constexpr int Cyclic = 0x80;
constexpr int InvalidExtension = 0x100;
constexpr int InvalidPolicyConstraints = 0x200;
constexpr int InvalidBasicConstraints = 0x400;
constexpr int InvalidNameConstraints = 0x800;
constexpr int HasNotSupportedNameConstraint = 0x1000;
constexpr int HasNotDefinedNameConstraint = 0x2000;
constexpr int HasNotPermittedNameConstraint = 0x4000;
constexpr int HasExcludedNameConstraint = 0x8000;
constexpr int PartialChain = 0x10000;
constexpr int CtlNotTimeValid = 0x20000;
constexpr int CtlNotSignatureValid = 0x40000;
constexpr int CtlNotValidForUsage = 0x80000;
constexpr int OfflineRevocation = 0x1000000;
constexpr int NoIssuanceChainPolicy = 0x2000000;
}  // namespace TrustStatus

// ----------------------------------------------------------- base object ---

// Every service object derives from this; collection items are handed out as
// ObjectRef and cast to the interface the caller needs.
class IDispatchObject {
public:
    virtual ~IDispatchObject() = default;
};
using ObjectRef = std::shared_ptr<IDispatchObject>;

// The cast of a collection item to an interface; a failed cast is a service
// failure like any other.
template <class Interface>
std::shared_ptr<Interface> As(const ObjectRef& object) {
    auto cast = std::dynamic_pointer_cast<Interface>(object);
    if (!cast) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O objeto não oferece a interface pedida."));
    }
    return cast;
}

// A collection indexed from 1 (Certificates, Signers, EKUs, Extensions,
// ExtendedProperties, Recipients, Attributes).
class ICollection : public IDispatchObject {
public:
    virtual int Count() const = 0;
    virtual ObjectRef Item(int index) const = 0;  // 1 .. Count()
};

class ICertificate2;
class ISigner2;

class ICertificates : public ICollection {};

// ------------------------------------------------------ certificate parts ---

class IKeyUsage : public IDispatchObject {
public:
    virtual bool IsPresent() const = 0;
    virtual bool IsCritical() const = 0;
    virtual bool IsDigitalSignatureEnabled() const = 0;
    virtual bool IsNonRepudiationEnabled() const = 0;
    virtual bool IsKeyEnciphermentEnabled() const = 0;
    virtual bool IsDataEnciphermentEnabled() const = 0;
    virtual bool IsKeyAgreementEnabled() const = 0;
    virtual bool IsKeyCertSignEnabled() const = 0;
    virtual bool IsCRLSignEnabled() const = 0;
    virtual bool IsEncipherOnlyEnabled() const = 0;
    virtual bool IsDecipherOnlyEnabled() const = 0;
};

class IEKU : public IDispatchObject {
public:
    virtual int Name() const = 0;  // EkuName
    virtual QString OID() const = 0;  // dotted
};

class IEKUs : public ICollection {};

class IExtendedKeyUsage : public IDispatchObject {
public:
    virtual bool IsPresent() const = 0;
    virtual bool IsCritical() const = 0;
    virtual std::shared_ptr<IEKUs> EKUs() const = 0;
};

class IOID : public IDispatchObject {
public:
    virtual QString FriendlyName() const = 0;
    virtual QString Value() const = 0;  // dotted
};

class IEncodedData : public IDispatchObject {
public:
    virtual TDinByteArray Value(int encoding) const = 0;
    virtual QString Format(bool multiline) const = 0;
};

class IExtension : public IDispatchObject {
public:
    virtual std::shared_ptr<IOID> OID() const = 0;
    virtual bool IsCritical() const = 0;
    virtual std::shared_ptr<IEncodedData> EncodedData() const = 0;
};

class IExtensions : public ICollection {};

class IExtendedProperty : public IDispatchObject {
public:
    virtual int PropID() const = 0;
    virtual TDinByteArray Value(int encoding) const = 0;
};

class IExtendedProperties : public ICollection {};

// ----------------------------------------------------------- certificate ---

class ICertificate2 : public IDispatchObject {
public:
    virtual int Version() const = 0;
    virtual QString SerialNumber() const = 0;  // upper-case hex, big-endian
    virtual QString SubjectName() const = 0;
    virtual QString IssuerName() const = 0;
    virtual QDateTime ValidFromDate() const = 0;
    virtual QDateTime ValidToDate() const = 0;
    virtual QString Thumbprint() const = 0;  // SHA-1, upper-case hex
    virtual bool HasPrivateKey() const = 0;
    virtual QString GetInfo(int type) const = 0;  // CertInfo
    virtual std::shared_ptr<IKeyUsage> KeyUsage() const = 0;
    virtual std::shared_ptr<IExtendedKeyUsage> ExtendedKeyUsage() const = 0;
    virtual std::shared_ptr<IExtensions> Extensions() const = 0;
    virtual std::shared_ptr<IExtendedProperties> ExtendedProperties() const = 0;
    virtual void Display() const = 0;
    virtual void Save(const QString& fileName, const QString& password, int saveAs,
                      int includeOption) const = 0;
};

// ----------------------------------------------------------------- store ---

class IStore3 : public IDispatchObject {
public:
    virtual void Open(int location, const QString& name, int mode) = 0;
    virtual std::shared_ptr<ICertificates> Certificates() const = 0;
    virtual void Load(const QString& fileName, const QString& password, int keyStorageFlag) = 0;
    virtual void Remove(const std::shared_ptr<ICertificate2>& certificate) = 0;
    // Base64 gives the text's bytes; Binary gives the raw encoding.
    virtual TDinByteArray Export(int format, int encoding) const = 0;
};

// ----------------------------------------------------------------- chain ---

class IChain2 : public IDispatchObject {
public:
    virtual bool Build(const std::shared_ptr<ICertificate2>& certificate) = 0;
    virtual std::shared_ptr<ICertificates> Certificates() const = 0;
    virtual int Status(int index) const = 0;  // 1 .. Count(); TrustStatus flags
};

// ------------------------------------------------------------ signatures ---

class IAttribute : public IDispatchObject {
public:
    virtual int Name() const = 0;
    virtual void SetName(int name) = 0;
    virtual QVariant Value() const = 0;
    virtual void SetValue(const QVariant& value) = 0;
};

class IAttributes : public ICollection {
public:
    virtual void Add(const std::shared_ptr<IAttribute>& attribute) = 0;
};

// The RFC 3161 timestamp of a verified signature: when a time-stamp
// authority saw the signature, and which authority. A timestamp that is
// there but does not match its signature fails the verification itself;
// one that matches but whose authority is not trusted here is still handed
// out, with the reason, and vouches for nothing.
class ISignatureTimestamp : public IDispatchObject {
public:
    virtual QDateTime Time() const = 0;  // the authority's time, UTC
    virtual QString AuthorityName() const = 0;  // the simple name of its certificate
    virtual std::shared_ptr<ICertificate2> AuthorityCertificate() const = 0;
    // Its certificate has the critical timeStamping extended key usage and
    // a chain to "Root" without problems at Time().
    virtual bool IsTrusted() const = 0;
    virtual QString Problem() const = 0;  // why not; empty when trusted
};

class ISigner2 : public IDispatchObject {
public:
    virtual std::shared_ptr<ICertificate2> Certificate() const = 0;
    virtual void SetCertificate(const std::shared_ptr<ICertificate2>& certificate) = 0;
    virtual int Options() const = 0;
    virtual void SetOptions(int options) = 0;
    virtual std::shared_ptr<IAttributes> AuthenticatedAttributes() const = 0;
    // The time-stamp servers (http or https URLs) a signature by this signer
    // asks, in this order, for an RFC 3161 timestamp; the first good answer
    // goes into the signature, and when none gives one the signature fails.
    // Empty (the default): no timestamp, and no network access.
    virtual QStringList TimestampServers() const = 0;
    virtual void SetTimestampServers(const QStringList& servers) = 0;
    // A signer of a verified signature: its timestamp; nullptr when it has
    // none (and for a signer about to sign).
    virtual std::shared_ptr<ISignatureTimestamp> Timestamp() const = 0;
};

class ISigners : public ICollection {};

class ISignedData : public IDispatchObject {
public:
    virtual ContentString Content() const = 0;
    virtual void SetContent(const ContentString& content) = 0;
    virtual TDinByteArray Sign(const std::shared_ptr<ISigner2>& signer, bool detached, int encoding) = 0;
    virtual TDinByteArray CoSign(const std::shared_ptr<ISigner2>& signer, int encoding) = 0;
    virtual void Verify(const TDinByteArray& message, bool detached, int verifyFlag) = 0;
    virtual std::shared_ptr<ISigners> Signers() const = 0;
    // Sign and Verify with the message as a content, in DER: an attached
    // signature of a document in a file is read (and so written) chunk by
    // chunk, never held whole, and the document of an attached message in a
    // file, Content() after VerifyMessage, is a range of that file.
    virtual ContentString SignedMessage(const std::shared_ptr<ISigner2>& signer, bool detached) = 0;
    virtual void VerifyMessage(const ContentString& message, bool detached, int verifyFlag) = 0;
    // CoSign in DER as a content: after VerifyMessage of an attached
    // message in a file, its document is digested and copied out of that
    // file chunk by chunk, never held whole.
    virtual ContentString CoSignedMessage(const std::shared_ptr<ISigner2>& signer) = 0;
};

class ISignedCode : public IDispatchObject {
public:
    virtual QString FileName() const = 0;
    virtual void SetFileName(const QString& fileName) = 0;
    virtual QString Description() const = 0;
    virtual void SetDescription(const QString& description) = 0;
    virtual QString DescriptionURL() const = 0;
    virtual void SetDescriptionURL(const QString& url) = 0;
    virtual void Sign(const std::shared_ptr<ISigner2>& signer) = 0;
    virtual void Verify(bool allowUserInterface) = 0;
    virtual std::shared_ptr<ISigner2> Signer() const = 0;
};

// ------------------------------------------------------------ encryption ---

class IAlgorithm : public IDispatchObject {
public:
    virtual int Name() const = 0;
    virtual void SetName(int name) = 0;
    virtual int KeyLength() const = 0;
    virtual void SetKeyLength(int keyLength) = 0;
};

class IRecipients : public ICollection {
public:
    virtual void Add(const std::shared_ptr<ICertificate2>& certificate) = 0;
};

class IEnvelopedData : public IDispatchObject {
public:
    virtual ContentString Content() const = 0;
    virtual void SetContent(const ContentString& content) = 0;
    virtual std::shared_ptr<IAlgorithm> Algorithm() const = 0;
    virtual std::shared_ptr<IRecipients> Recipients() const = 0;
    // The message as text (Base64) or DER (Binary), one byte per character:
    // the Base64 text of a large file costs its bytes, not twice as many.
    virtual ContentString Encrypt(int encoding) = 0;
    // The same message handed to write piece by piece as it is made: the
    // content is read in chunks and the message never held whole.
    virtual void EncryptTo(int encoding, const std::function<void(QByteArrayView)>& write) = 0;
    // Taken by value: a caller that moves its message in lets the service
    // drop the text once decoded, so a large file is not held as text
    // beside its decrypted content.
    virtual void Decrypt(ContentString message) = 0;
    // The content handed to write piece by piece as it is decrypted: a
    // message in a file is read chunk by chunk (its Base64 decoded on the
    // way) and neither it nor its content is held whole. Content() stays.
    virtual void DecryptTo(ContentString message, const std::function<void(QByteArrayView)>& write) = 0;
};

class IEncryptedData : public IDispatchObject {
public:
    virtual ContentString Content() const = 0;
    virtual void SetContent(const ContentString& content) = 0;
    virtual std::shared_ptr<IAlgorithm> Algorithm() const = 0;
    virtual void SetSecret(const QString& secret, int secretType) = 0;
    // As IEnvelopedData::Encrypt, EncryptTo and Decrypt.
    virtual ContentString Encrypt(int encoding) = 0;
    virtual void EncryptTo(int encoding, const std::function<void(QByteArrayView)>& write) = 0;
    virtual void Decrypt(ContentString message) = 0;
    virtual void DecryptTo(ContentString message, const std::function<void(QByteArrayView)>& write) = 0;
};

class IHashedData : public IDispatchObject {
public:
    virtual int Algorithm() const = 0;
    virtual void SetAlgorithm(int algorithm) = 0;
    virtual void Hash(const ContentString& content) = 0;
    virtual QString Value() const = 0;  // lower-case hex
};

class IUtilities : public IDispatchObject {
public:
    virtual QString BinaryToHex(const TDinByteArray& data) const = 0;
    virtual TDinByteArray ByteArrayToBinaryString(const TDinByteArray& bytes) const = 0;
    virtual TDinByteArray BinaryStringToByteArray(const TDinByteArray& data) const = 0;
};

// -------------------------------------------------------------- creators ---

struct CoStore { static std::shared_ptr<IStore3> Create(); };
struct CoChain { static std::shared_ptr<IChain2> Create(); };
struct CoAttribute { static std::shared_ptr<IAttribute> Create(); };
struct CoSigner { static std::shared_ptr<ISigner2> Create(); };
struct CoSignedData { static std::shared_ptr<ISignedData> Create(); };
struct CoEnvelopedData { static std::shared_ptr<IEnvelopedData> Create(); };
struct CoEncryptedData { static std::shared_ptr<IEncryptedData> Create(); };
struct CoSignedCode { static std::shared_ptr<ISignedCode> Create(); };
struct CoHashedData { static std::shared_ptr<IHashedData> Create(); };
struct CoUtilities { static std::shared_ptr<IUtilities> Create(); };

}  // namespace certservice
