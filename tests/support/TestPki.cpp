/*
 * Builds X.509 certificates in memory from a profile and returns each as plain DER bytes together
 * with its private key. Make creates the key and an unsigned certificate, lets one helper after
 * another write its part into that same object, signs it and encodes it. An issuer comes in as the
 * bytes of an earlier result and is decoded again, so chains are made from the top down and no
 * OpenSSL object outlives the call. The ready-made makers fill in a profile and call Make. A
 * failed OpenSSL call becomes an exception, and the owning pointers free what was built until
 * then.
 */
#include "TestPki.h"

#include "OpenSslPtr.h"

#include <QCryptographicHash>

#include <openssl/bn.h>
#include <openssl/conf.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <string>

namespace testpki {

namespace {

using certservice::OpenSslPtr;
using GeneralNamePtr = OpenSslPtr<GENERAL_NAME, GENERAL_NAME_free>;
using Asn1TypePtr = OpenSslPtr<ASN1_TYPE, ASN1_TYPE_free>;
using Asn1StringPtr = OpenSslPtr<ASN1_STRING, ASN1_STRING_free>;
using NameConstraintsPtr = OpenSslPtr<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free>;
using GeneralSubtreePtr = OpenSslPtr<GENERAL_SUBTREE, GENERAL_SUBTREE_free>;

// Does not return, so callers need no error path after it; the text names the step, and OpenSSL's
// queued errors follow it.
[[noreturn]] void Fail(const char* what) {
    FailWithOpenSslErrors("testpki", what);
}

// OpenSSL calls report success in different ways (1, a positive length, a non-null pointer), so
// each caller makes its own comparison and passes the result here.
void Check(bool ok, const char* what) {
    if (!ok) {
        Fail(what);
    }
}

// Returns the pointer it was given, so an allocation can be tested and handed to its owning
// pointer in one expression. It takes no ownership itself.
template <class T>
T* Checked(T* object, const char* what) {
    Check(object != nullptr, what);
    return object;
}

certservice::EvpPkeyPtr NewKey(KeyKind kind) {
    EVP_PKEY* key = kind == KeyKind::Rsa2048
                        ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048})
                        : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    return certservice::EvpPkeyPtr(Checked(key, "key generation"));
}

// Anything but RSA counts as P-256, which is enough for keys that NewKey made.
KeyKind KindOf(const EVP_PKEY* key) {
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? KeyKind::Rsa2048 : KeyKind::EcP256;
}

// With out null, the encoder allocates the buffer itself and the caller must free it. The bytes
// are copied first, then the buffer is wiped as well as freed because it holds an unencrypted
// private key.
QByteArray Pkcs8Der(EVP_PKEY* key) {
    const certservice::Pkcs8PrivKeyInfoPtr info(Checked(EVP_PKEY2PKCS8(key), "PKCS#8 conversion"));
    unsigned char* out = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &out);
    Check(length > 0, "PKCS#8 encoding");
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_clear_free(out, static_cast<size_t>(length));
    return der;
}

certservice::EvpPkeyPtr KeyFromPkcs8(const QByteArray& der) {
    // The decoder moves the pointer it is given past what it read, so it gets a local one and the
    // byte array stays as it was.
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    const certservice::Pkcs8PrivKeyInfoPtr info(
        Checked(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &data, der.size()), "issuer key decoding"));
    return certservice::EvpPkeyPtr(Checked(EVP_PKCS82PKEY(info.get()), "issuer key conversion"));
}

certservice::X509Ptr CertificateFromDer(const QByteArray& der) {
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return certservice::X509Ptr(
        Checked(d2i_X509(nullptr, &data, der.size()), "issuer certificate decoding"));
}

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

// The 1 accepts only the dotted form, so a name such as "serverAuth" fails here instead of being
// looked up. The caller owns the returned object.
ASN1_OBJECT* ObjectFromDotted(const QString& dotted) {
    return Checked(OBJ_txt2obj(Utf8(dotted).constData(), 1), "OID");
}

// Writes into the certificate's own serial number object, so nothing has to be set back. Zero
// cannot be asked for as a serial, since it selects the random one.
void SetSerial(X509* certificate, quint64 serial) {
    if (serial != 0) {
        Check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial) == 1, "serial");
        return;
    }
    // 64 random bits with the top one set: a positive serial whose DER needs
    // a leading zero byte, as many real serials do.
    const certservice::BignumPtr random(Checked(BN_new(), "serial"));
    Check(BN_rand(random.get(), 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1, "serial");
    Check(BN_to_ASN1_INTEGER(random.get(), X509_get_serialNumber(certificate)) != nullptr,
          "serial");
}

// Position -1 with set 0 appends each attribute as a separate name component, so the encoded
// subject keeps the order of the list. A field name OpenSSL does not know ends in an exception.
void SetSubject(X509* certificate, const QList<QPair<QString, QString>>& attributes) {
    X509_NAME* name = X509_get_subject_name(certificate);
    for (const auto& [field, value] : attributes) {
        const QByteArray utf8 = Utf8(value);
        Check(X509_NAME_add_entry_by_txt(name, Utf8(field).constData(), MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(utf8.constData()),
                                         static_cast<int>(utf8.size()), -1, 0) == 1,
              "subject attribute");
    }
}

void SetTime(X509* certificate, const QDateTime& date, bool notBefore) {
    // ASN1_TIME_set chooses the encoding by year: UTCTime from 1950 to 2049, GeneralizedTime
    // outside that range. The default end in 2045 is therefore still a UTCTime. The set1 calls
    // below copy the value, so this one is freed here.
    const certservice::Asn1TimePtr time(
        Checked(ASN1_TIME_set(nullptr, static_cast<time_t>(date.toSecsSinceEpoch())), "date"));
    const int ok = notBefore ? X509_set1_notBefore(certificate, time.get())
                             : X509_set1_notAfter(certificate, time.get());
    Check(ok == 1, "date");
}

void AddBasicConstraints(X509* certificate, bool isCa, int pathLength) {
    const certservice::BasicConstraintsPtr constraints(
        Checked(BASIC_CONSTRAINTS_new(), "basic constraints"));
    // 0xFF is how DER writes a true BOOLEAN.
    constraints->ca = isCa ? 0xFF : 0;
    // A negative length leaves the field out, meaning no limit, while 0 is written and means that
    // no further intermediate CA may follow. The length is dropped for a certificate that is not a
    // CA. The integer belongs to constraints once assigned and is freed with it.
    if (isCa && pathLength >= 0) {
        constraints->pathlen = Checked(ASN1_INTEGER_new(), "basic constraints");
        Check(ASN1_INTEGER_set(constraints->pathlen, pathLength) == 1, "basic constraints");
    }
    // Critical on CAs, where path validation depends on it.
    Check(X509_add1_ext_i2d(certificate, NID_basic_constraints, constraints.get(), isCa ? 1 : 0,
                        X509V3_ADD_DEFAULT) == 1,
          "basic constraints");
}

// Translates the KU_* mask into a DER bit string, whose bit 0 is the leftmost.
// KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION is 0x80 | 0x40 = 0xC0 and sets bits 0 and 1;
// KU_KEY_CERT_SIGN | KU_CRL_SIGN is 0x04 | 0x02 = 0x06 and sets bits 5 and 6.
void AddKeyUsage(X509* certificate, int usage, bool critical) {
    const certservice::Asn1BitStringPtr bits(Checked(ASN1_BIT_STRING_new(), "key usage"));
    // KU_* constants: bits 0..7 are 0x80 >> n, decipher only (bit 8) is 0x8000.
    for (int bit = 0; bit < 8; ++bit) {
        if (usage & (0x80 >> bit)) {
            Check(ASN1_BIT_STRING_set_bit(bits.get(), bit, 1) == 1, "key usage");
        }
    }
    if (usage & KU_DECIPHER_ONLY) {
        Check(ASN1_BIT_STRING_set_bit(bits.get(), 8, 1) == 1, "key usage");
    }
    // X509V3_ADD_DEFAULT refuses an extension that is already present, so calling such a helper
    // twice on one certificate throws instead of writing a duplicate.
    Check(X509_add1_ext_i2d(certificate, NID_key_usage, bits.get(), critical ? 1 : 0,
                        X509V3_ADD_DEFAULT) == 1,
          "key usage");
}

void AddExtendedKeyUsage(X509* certificate, const QStringList& oids, bool critical) {
    const certservice::ExtendedKeyUsagePtr usages(
        Checked(sk_ASN1_OBJECT_new_null(), "extended key usage"));
    for (const QString& oid : oids) {
        ASN1_OBJECT* object = ObjectFromDotted(oid);
        // The stack owns the object only after a successful push; when the push fails it must be
        // freed here, before Fail throws.
        if (sk_ASN1_OBJECT_push(usages.get(), object) <= 0) {
            ASN1_OBJECT_free(object);
            Fail("extended key usage");
        }
    }
    Check(X509_add1_ext_i2d(certificate, NID_ext_key_usage, usages.get(), critical ? 1 : 0, X509V3_ADD_DEFAULT) == 1,
          "extended key usage");
}

// For the name types held as an IA5String: e-mail, DNS and URI here. Setting the value hands the
// string over to the name and cannot report failure, so it is released in the same call.
GeneralNamePtr TextName(int type, const QString& text) {
    GeneralNamePtr name(Checked(GENERAL_NAME_new(), "alternative name"));
    Asn1StringPtr value(Checked(ASN1_IA5STRING_new(), "alternative name"));
    const QByteArray bytes = Utf8(text);
    Check(ASN1_STRING_set(value.get(), bytes.constData(), static_cast<int>(bytes.size())) == 1,
          "alternative name");
    GENERAL_NAME_set0_value(name.get(), type, value.release());
    return name;
}

// A UPN has no name type of its own: it travels as an otherName, a type OID with a value of any
// ASN.1 type, here a UTF8String. The string moves into the ASN1_TYPE, and that into the name.
GeneralNamePtr UpnName(const QString& upn) {
    GeneralNamePtr name(Checked(GENERAL_NAME_new(), "UPN"));
    Asn1StringPtr utf8(Checked(ASN1_UTF8STRING_new(), "UPN"));
    const QByteArray bytes = Utf8(upn);
    Check(ASN1_STRING_set(utf8.get(), bytes.constData(), static_cast<int>(bytes.size())) == 1,
          "UPN");
    Asn1TypePtr value(Checked(ASN1_TYPE_new(), "UPN"));
    ASN1_TYPE_set(value.get(), V_ASN1_UTF8STRING, utf8.release());
    certservice::Asn1ObjectPtr typeId(ObjectFromDotted(QStringLiteral("1.3.6.1.4.1.311.20.2.3")));
    // The name takes over the OID and the value only when this succeeds. Releasing them before the
    // check would leak both on failure; not releasing them afterwards would free them twice.
    Check(GENERAL_NAME_set0_othername(name.get(), typeId.get(), value.get()) == 1, "UPN");
    typeId.release();
    value.release();
    return name;
}

// Wraps the value in an ASN1_TYPE, which carries the tag along with the content. For the string
// types listed, the bytes go in unchanged and are not checked against the alphabet of the type, so
// a test can also write unusual content.
Asn1TypePtr OtherNameValue(const OtherName& other) {
    switch (other.type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_OCTET_STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_NUMERICSTRING: {
        Asn1StringPtr string(Checked(ASN1_STRING_type_new(other.type), "otherName"));
        Check(ASN1_STRING_set(string.get(), other.value.constData(),
                              static_cast<int>(other.value.size())) == 1,
              "otherName");
        Asn1TypePtr value(Checked(ASN1_TYPE_new(), "otherName"));
        ASN1_TYPE_set(value.get(), other.type, string.release());
        return value;
    }
    // A BMPString holds two bytes per character, high byte first, so the UTF-8 input is converted:
    // "é" arrives as C3 A9 and is written as 00 E9.
    case V_ASN1_BMPSTRING: {
        const QString text = QString::fromUtf8(other.value);
        QByteArray utf16;
        for (const QChar character : text) {
            utf16.append(static_cast<char>(character.unicode() >> 8));
            utf16.append(static_cast<char>(character.unicode() & 0xFF));
        }
        Asn1StringPtr string(Checked(ASN1_STRING_type_new(V_ASN1_BMPSTRING), "otherName"));
        Check(ASN1_STRING_set(string.get(), utf16.constData(), static_cast<int>(utf16.size())) == 1,
              "otherName");
        Asn1TypePtr value(Checked(ASN1_TYPE_new(), "otherName"));
        ASN1_TYPE_set(value.get(), V_ASN1_BMPSTRING, string.release());
        return value;
    }
    // Here the tag comes from the DER itself and other.type plays no further part. Bytes that do
    // not parse as an ASN.1 value throw.
    default: {
        const auto* data = reinterpret_cast<const unsigned char*>(other.value.constData());
        return Asn1TypePtr(
            Checked(d2i_ASN1_TYPE(nullptr, &data, other.value.size()), "otherName DER"));
    }
    }
}

GeneralNamePtr OtherNameOf(const OtherName& other) {
    GeneralNamePtr name(Checked(GENERAL_NAME_new(), "otherName"));
    Asn1TypePtr value = OtherNameValue(other);
    certservice::Asn1ObjectPtr typeId(ObjectFromDotted(other.oid));
    Check(GENERAL_NAME_set0_othername(name.get(), typeId.get(), value.get()) == 1, "otherName");
    typeId.release();
    value.release();
    return name;
}

// Builds a separate name with the same attribute rules as SetSubject; the finished name then
// passes into the GENERAL_NAME, which frees it.
GeneralNamePtr DirectoryNameOf(const QList<QPair<QString, QString>>& attributes) {
    certservice::X509NamePtr directory(Checked(X509_NAME_new(), "directory name"));
    for (const auto& [field, value] : attributes) {
        const QByteArray utf8 = Utf8(value);
        Check(X509_NAME_add_entry_by_txt(directory.get(), Utf8(field).constData(), MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(utf8.constData()),
                                         static_cast<int>(utf8.size()), -1, 0) == 1,
              "directory name attribute");
    }
    GeneralNamePtr name(Checked(GENERAL_NAME_new(), "directory name"));
    GENERAL_NAME_set0_value(name.get(), GEN_DIRNAME, directory.release());
    return name;
}

GeneralNamePtr IpAddressOf(const QByteArray& address) {
    GeneralNamePtr name(Checked(GENERAL_NAME_new(), "IP address"));
    Asn1StringPtr value(Checked(ASN1_OCTET_STRING_new(), "IP address"));
    Check(ASN1_STRING_set(value.get(), address.constData(), static_cast<int>(address.size())) == 1,
          "IP address");
    GENERAL_NAME_set0_value(name.get(), GEN_IPADD, value.release());
    return name;
}

// Takes the name by value and lets go of it only after the push. If the push fails, the exception
// leaves the name with its owner, which frees it.
void PushName(GENERAL_NAMES* names, GeneralNamePtr name) {
    Check(sk_GENERAL_NAME_push(names, name.get()) > 0, "alternative name");
    name.release();
}

// Gathers all kinds of names into one extension, since a certificate may carry only one of each
// type. The names are grouped by kind in the order of these loops, whatever order the test filled
// the lists in, and the extension is not critical.
void AddSubjectAltName(X509* certificate, const CertificateProfile& profile) {
    const certservice::GeneralNamesPtr names(Checked(GENERAL_NAMES_new(), "alternative name"));
    for (const QString& email : profile.sanEmails) {
        PushName(names.get(), TextName(GEN_EMAIL, email));
    }
    for (const QString& dns : profile.sanDns) {
        PushName(names.get(), TextName(GEN_DNS, dns));
    }
    for (const QString& upn : profile.sanUpns) {
        PushName(names.get(), UpnName(upn));
    }
    for (const OtherName& other : profile.sanOtherNames) {
        PushName(names.get(), OtherNameOf(other));
    }
    for (const QString& uri : profile.sanUris) {
        PushName(names.get(), TextName(GEN_URI, uri));
    }
    for (const QByteArray& address : profile.sanIpAddresses) {
        PushName(names.get(), IpAddressOf(address));
    }
    for (const auto& directory : profile.sanDirectoryNames) {
        PushName(names.get(), DirectoryNameOf(directory));
    }
    Check(X509_add1_ext_i2d(certificate, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) ==
              1,
          "alternative name");
}

void AddNameConstraints(X509* certificate, const QStringList& permittedDns) {
    const NameConstraintsPtr constraints(Checked(NAME_CONSTRAINTS_new(), "name constraints"));
    // A new NAME_CONSTRAINTS has no permitted list yet, so one is made here; it belongs to
    // constraints from then on. The excluded list stays absent.
    constraints->permittedSubtrees = Checked(sk_GENERAL_SUBTREE_new_null(), "name constraints");
    for (const QString& dns : permittedDns) {
        GeneralSubtreePtr subtree(Checked(GENERAL_SUBTREE_new(), "name constraints"));
        // A new subtree already comes with an empty base name, which would leak if it were merely
        // overwritten.
        GENERAL_NAME_free(subtree->base);
        subtree->base = TextName(GEN_DNS, dns).release();
        Check(sk_GENERAL_SUBTREE_push(constraints->permittedSubtrees, subtree.get()) > 0,
              "name constraints");
        subtree.release();
    }
    // Critical, so that a validator which does not understand name constraints must reject the
    // certificate rather than ignore the limit.
    Check(X509_add1_ext_i2d(certificate, NID_name_constraints, constraints.get(), 1,
                        X509V3_ADD_DEFAULT) == 1,
          "name constraints");
}

// Subject key identifier always, authority key identifier when another
// certificate issues this one: what real CAs put in, and what chain building
// uses to match issuers.
void AddKeyIdentifiers(X509* certificate, X509* issuer) {
    // The context tells OpenSSL's extension builder which certificates to read the identifiers
    // from. A self-signed certificate stands in as its own issuer.
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr,
                   nullptr, 0);
    // "hash" derives the identifier from the certificate's public key, so the key must be set
    // before this runs.
    const certservice::X509ExtensionPtr subjectKeyId(Checked(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_key_identifier, "hash"), "key id"));
    Check(X509_add_ext(certificate, subjectKeyId.get(), -1) == 1, "key id");
    if (issuer != nullptr) {
        // Copies the issuer's subject key identifier. With "always", an issuer that has none, such
        // as one made with keyIdentifiers false, causes an error instead of a silent omission.
        const certservice::X509ExtensionPtr authorityKeyId(Checked(
            X509V3_EXT_conf_nid(nullptr, &context, NID_authority_key_identifier, "keyid:always"),
            "authority key id"));
        Check(X509_add_ext(certificate, authorityKeyId.get(), -1) == 1, "authority key id");
    }
}

struct ConfDeleter {
    void operator()(CONF* conf) const noexcept { NCONF_free(conf); }
};

// Hands the text to OpenSSL's own configuration parser, so a profile can ask for extensions that
// have no field of their own. A value starting with "critical," marks its extension critical. With
// no configured extensions it adds nothing.
void AddConfiguredExtensions(X509* certificate, X509* issuer, const CertificateProfile& profile) {
    const std::unique_ptr<CONF, ConfDeleter> conf(Checked(NCONF_new(nullptr), "configuration"));
    const QByteArray sections = Utf8(profile.configurationSections);
    // The BIO reads straight from the bytes of sections without copying them, so sections has to
    // outlive it.
    const certservice::BioPtr bio(
        Checked(BIO_new_mem_buf(sections.constData(), static_cast<int>(sections.size())),
                "configuration"));
    long errorLine = 0;
    // Without sections the configuration stays empty, which is enough for values that refer to
    // none.
    Check(sections.isEmpty() || NCONF_load_bio(conf.get(), bio.get(), &errorLine) == 1,
          "configuration sections");
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr,
                   nullptr, 0);
    // Connects the sections to the context; a value such as "@politica" is looked up through it.
    X509V3_set_nconf(&context, conf.get());
    for (const auto& [name, value] : profile.configuredExtensions) {
        const certservice::X509ExtensionPtr extension(
            Checked(X509V3_EXT_nconf(conf.get(), &context, Utf8(name).constData(),
                                     Utf8(value).constData()),
                    "configured extension"));
        // X509_add_ext stores a copy at the end of the list, so the original is freed on each
        // turn. Unlike the helpers above, it does not look for an extension of the same type
        // already there.
        Check(X509_add_ext(certificate, extension.get(), -1) == 1, "configured extension");
    }
}

// Puts the bytes into the extension as they are, without parsing them, so they may be of a type
// OpenSSL does not know. The extension is not critical.
void AddExtraExtension(X509* certificate, const QString& oid, const QByteArray& valueDer) {
    const certservice::Asn1ObjectPtr object(ObjectFromDotted(oid));
    const certservice::Asn1OctetStringPtr value(Checked(ASN1_OCTET_STRING_new(), "extension"));
    Check(ASN1_OCTET_STRING_set(value.get(), reinterpret_cast<const unsigned char*>(valueDer.data()),
                                static_cast<int>(valueDer.size())) == 1,
          "extension");
    const certservice::X509ExtensionPtr extension(
        Checked(X509_EXTENSION_create_by_OBJ(nullptr, object.get(), 0, value.get()), "extension"));
    Check(X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

// Encodes the certificate as it stands, so it has to be signed first.
QByteArray CertificateDer(X509* certificate) {
    unsigned char* out = nullptr;
    const int length = i2d_X509(certificate, &out);
    Check(length > 0, "certificate encoding");
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return der;
}

// The label is written into the BEGIN and END lines and must fit the encoding of der, because
// readers choose their decoder by it.
QString Pem(const char* label, const QByteArray& der) {
    const certservice::BioPtr bio(Checked(BIO_new(BIO_s_mem()), "PEM"));
    Check(PEM_write_bio(bio.get(), label, "", reinterpret_cast<const unsigned char*>(der.data()),
                        static_cast<long>(der.size())) > 0,
          "PEM");
    char* text = nullptr;
    // The text still belongs to the BIO and goes away with it, so it is copied into the string
    // before returning. It has no terminating zero, hence the explicit length.
    const long length = BIO_get_mem_data(bio.get(), &text);
    return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

QList<QPair<QString, QString>> UsualSubject(const QString& commonName) {
    return {{QStringLiteral("C"), QStringLiteral("BR")},
            {QStringLiteral("O"), QStringLiteral("Chancela Teste")},
            {QStringLiteral("CN"), commonName}};
}

}  // namespace

QDateTime DefaultNotBefore() { return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC); }
QDateTime DefaultNotAfter() { return QDateTime(QDate(2045, 1, 1), QTime(0, 0), Qt::UTC); }
QDateTime ExpiredNotBefore() { return QDateTime(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC); }
QDateTime ExpiredNotAfter() { return QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC); }

namespace {

// Gives exactly width bytes: "123" at width 5 becomes "00123", an empty text becomes "00000", and
// "1234567" is cut to its first five digits, "12345". A wrong length can thus never shift the
// fields that follow.
QByteArray ZeroPadded(const QString& digits, int width) {
    return Utf8(digits).rightJustified(width, '0', true);
}

}  // namespace

// The numbers take 8 + 11 + 11 + 15 = 45 bytes, so the issuing body starts at offset 45 and runs
// to the end, unpadded.
QByteArray IcpBrasilPerson(const QString& birthDate, const QString& cpf, const QString& nis,
                           const QString& rg, const QString& rgIssuer) {
    return ZeroPadded(birthDate, 8) + ZeroPadded(cpf, 11) + ZeroPadded(nis, 11) +
           ZeroPadded(rg, 15) + Utf8(rgIssuer);
}

// The numbers take 12 + 3 + 4 = 19 bytes; city and state follow from offset 19 with no fixed
// length.
QByteArray IcpBrasilVoterCard(const QString& number, const QString& zone, const QString& section,
                              const QString& cityAndState) {
    return ZeroPadded(number, 12) + ZeroPadded(zone, 3) + ZeroPadded(section, 4) +
           Utf8(cityAndState);
}

OtherName IcpBrasilField(const QString& oid, const QByteArray& value) {
    return OtherName{oid, V_ASN1_OCTET_STRING, value};
}

QString Issued::certificatePem() const { return Pem("CERTIFICATE", certificateDer); }
// This label stands for unencrypted PKCS#8, the form Pkcs8Der writes, for RSA and EC keys alike.
QString Issued::privateKeyPem() const { return Pem("PRIVATE KEY", privateKeyDer); }

// The order matters: the subject comes before the issuer name, which a self-signed certificate
// copies from it; the public key comes before the key identifiers, which hash it; and the
// signature comes after everything it covers. The profile's issuer is only read, and must stay
// alive until this returns.
Issued Make(const CertificateProfile& profile) {
    const certservice::EvpPkeyPtr key = NewKey(profile.key);
    const certservice::X509Ptr certificate(Checked(X509_new(), "certificate"));
    Check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "version");
    SetSerial(certificate.get(), profile.serial);
    SetSubject(certificate.get(), profile.subject);
    SetTime(certificate.get(), profile.notBefore, true);
    SetTime(certificate.get(), profile.notAfter, false);
    Check(X509_set_pubkey(certificate.get(), key.get()) == 1, "public key");

    certservice::X509Ptr issuerCertificate;
    certservice::EvpPkeyPtr issuerKey;
    if (profile.issuer != nullptr) {
        issuerCertificate = CertificateFromDer(profile.issuer->certificateDer);
        issuerKey = KeyFromPkcs8(profile.issuer->privateKeyDer);
    }
    X509* issuer = issuerCertificate.get();
    Check(X509_set_issuer_name(certificate.get(), issuer != nullptr
                                                      ? X509_get_subject_name(issuer)
                                                      : X509_get_subject_name(certificate.get())) ==
              1,
          "issuer name");

    // The default of false still writes the extension, saying that this is not a CA; only nullopt
    // omits it.
    if (profile.isCa.has_value()) {
        AddBasicConstraints(certificate.get(), *profile.isCa, profile.pathLength);
    }
    if (profile.keyUsage.has_value()) {
        AddKeyUsage(certificate.get(), *profile.keyUsage, profile.keyUsageCritical);
    }
    if (!profile.extendedKeyUsages.isEmpty()) {
        AddExtendedKeyUsage(certificate.get(), profile.extendedKeyUsages, profile.extendedKeyUsageCritical);
    }
    // Called only with at least one name, since an extension with an empty list would be
    // malformed.
    if (!profile.sanEmails.isEmpty() || !profile.sanDns.isEmpty() || !profile.sanUpns.isEmpty() ||
        !profile.sanOtherNames.isEmpty() || !profile.sanUris.isEmpty() ||
        !profile.sanIpAddresses.isEmpty() || !profile.sanDirectoryNames.isEmpty()) {
        AddSubjectAltName(certificate.get(), profile);
    }
    if (!profile.permittedDns.isEmpty()) {
        AddNameConstraints(certificate.get(), profile.permittedDns);
    }
    if (profile.keyIdentifiers) {
        AddKeyIdentifiers(certificate.get(), issuer);
    }
    AddConfiguredExtensions(certificate.get(), issuer, profile);
    for (const auto& [oid, valueDer] : profile.extraExtensions) {
        AddExtraExtension(certificate.get(), oid, valueDer);
    }

    EVP_PKEY* signingKey = issuerKey ? issuerKey.get() : key.get();
    // Declared outside the branch because signingKey points into it until the certificate is
    // signed.
    certservice::EvpPkeyPtr wrongKey;
    if (profile.corruptSignature) {
        // A key of the same kind keeps the signature algorithm plausible, so that only the
        // verification against the issuer's key fails, not the reading of the certificate.
        wrongKey = NewKey(KindOf(signingKey));
        signingKey = wrongKey.get();
    }
    Check(X509_sign(certificate.get(), signingKey, EVP_sha256()) > 0, "signature");

    // The key returned is the one the certificate is for, even when another key signed it.
    return Issued{CertificateDer(certificate.get()), Pkcs8Der(key.get())};
}

// Sets no issuer, which makes it self-signed, and no path length, so chains of any depth may hang
// below it.
Issued MakeRoot(const QString& commonName, KeyKind key) {
    CertificateProfile profile;
    profile.subject = UsualSubject(commonName);
    profile.key = key;
    profile.isCa = true;
    profile.keyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;
    return Make(profile);
}

Issued MakeIntermediate(const QString& commonName, const Issued& root) {
    CertificateProfile profile;
    profile.subject = UsualSubject(commonName);
    profile.issuer = &root;
    profile.isCa = true;
    // The intermediate may issue end-entity certificates but no further CA.
    profile.pathLength = 0;
    profile.keyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;
    return Make(profile);
}

Issued MakeSigner(const QString& commonName, const Issued& issuer, KeyKind key) {
    CertificateProfile profile;
    profile.subject = UsualSubject(commonName);
    profile.key = key;
    profile.issuer = &issuer;
    profile.isCa = false;
    profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    // The OID is emailProtection, the usage for signed and encrypted mail; it is left
    // non-critical.
    profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.4")};
    return Make(profile);
}

// Unlike MakeSigner, it marks the extended key usage critical; the key usage bits are the same.
Issued MakeTimeStampingAuthority(const QString& commonName, const Issued& issuer, KeyKind key) {
    CertificateProfile profile;
    profile.subject = UsualSubject(commonName);
    profile.key = key;
    profile.issuer = &issuer;
    profile.isCa = false;
    profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.8")};
    profile.extendedKeyUsageCritical = true;
    return Make(profile);
}

// Hashes the whole encoded certificate, signature included, and gives 40 digits without
// separators.
QString Thumbprint(const QByteArray& der) {
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex().toUpper());
}

// Takes errors from the calling thread's queue, oldest first, until it is empty, so a later
// failure does not report them again. With nothing queued, the text is just who and what. A
// message longer than the buffer is cut short, not overrun.
void FailWithOpenSslErrors(const char* who, const char* what) {
    std::string text = std::string(who) + ": " + what;
    unsigned long code = 0;
    while ((code = ERR_get_error()) != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += "; ";
        text += buffer;
    }
    throw std::runtime_error(text);
}

}  // namespace testpki
