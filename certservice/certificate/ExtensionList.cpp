/*
 * Turns the extensions of an X509 into a list of objects that can be asked for OID, critical flag
 * and value. ReadExtensions duplicates each extension and hands the copy to an Extension, which
 * reads the OID and flag at once and leaves the value to an ExtensionValue. Encoding and readable
 * text are worked out from that copy on each call.
 */
#include "ExtensionList.h"

#include "Asn1Text.h"
#include "EncodedBytes.h"
#include "ExtensionText.h"
#include "ItemList.h"
#include "OidNames.h"
#include "OpenSslPtr.h"

namespace certservice {

namespace {

class Oid final : public IOID {
public:
    explicit Oid(const ASN1_OBJECT* object)
        : friendlyName_(ExtensionFriendlyName(object)), value_(DottedOid(object)) {}
    QString FriendlyName() const override { return friendlyName_; }
    QString Value() const override { return value_; }

private:
    QString friendlyName_;
    QString value_;
};

// Shares the extension copy with its Extension.
class ExtensionValue final : public IEncodedData {
public:
    explicit ExtensionValue(std::shared_ptr<X509_EXTENSION> extension)
        : extension_(std::move(extension)) {}

    TDinByteArray Value(int encoding) const override {
        // These are the contents of the OCTET STRING, without its own tag and length: a value
        // encoded as 04 05 30 03 01 01 FF gives 30 03 01 01 FF. The QByteArray copies them, so the
        // result does not point into the extension.
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(extension_.get());
        return InEncoding(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                                     ASN1_STRING_length(data)),
                          encoding);
    }
    QString Format(bool multiline) const override {
        return ExtensionText(extension_.get(), multiline);
    }

private:
    std::shared_ptr<X509_EXTENSION> extension_;
};

class Extension final : public IExtension {
public:
    // The members are initialized in the order they are declared, so value_ must stay last: its
    // initializer moves the pointer away, and the two before it still read through it.
    explicit Extension(std::shared_ptr<X509_EXTENSION> extension)
        : oid_(std::make_shared<Oid>(X509_EXTENSION_get_object(extension.get()))),
          critical_(X509_EXTENSION_get_critical(extension.get()) != 0),
          value_(std::make_shared<ExtensionValue>(std::move(extension))) {}

    std::shared_ptr<IOID> OID() const override { return oid_; }
    bool IsCritical() const override { return critical_; }
    std::shared_ptr<IEncodedData> EncodedData() const override { return value_; }

private:
    std::shared_ptr<IOID> oid_;
    bool critical_;
    std::shared_ptr<IEncodedData> value_;
};

}  // namespace

std::shared_ptr<IExtensions> ReadExtensions(const X509* certificate) {
    QList<ObjectRef> items;
    for (int index = 0; index < X509_get_ext_count(certificate); ++index) {
        X509_EXTENSION* copy = X509_EXTENSION_dup(X509_get_ext(certificate, index));
        // One failed copy fails the whole list, so a caller never gets a list with an extension
        // silently left out. The message counts from 1.
        if (copy == nullptr) {
            ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("Não foi possível ler a extensão %1 do certificado.")
                                  .arg(index + 1));
        }
        // From here the shared_ptr owns the copy and frees it with X509_EXTENSION_free.
        items.append(std::make_shared<Extension>(
            std::shared_ptr<X509_EXTENSION>(copy, OpenSslDeleter<X509_EXTENSION_free>())));
    }
    return std::make_shared<ItemList<IExtensions>>(std::move(items));
}

}  // namespace certservice
