/*
 * Turns a certificate into an ordered list of fields, each with a name, a one-line value and a
 * full text. When the certificate is the service's own Certificate, names, signature algorithm and
 * public key are read from its X509 through OpenSSL. Another implementation of the interface
 * supplies its own name strings instead, and its list has no algorithm or key field. Dates, serial
 * number, extensions and thumbprint come through the interface in both cases.
 */
#include "CertificateFields.h"

#include "certificate/Certificate.h"
#include "certificate/TextLines.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/objects.h>

namespace certservice {

namespace {

// OPENSSL_free is a macro and cannot itself serve as a deleter; memory OpenSSL allocated must not
// go to delete.
struct OpenSslStringDeleter {
    void operator()(unsigned char* text) const noexcept { OPENSSL_free(text); }
};

// CR LF is replaced before the lone LF, or a CR would be left in front of each comma. "A\r\nB\nC"
// becomes "A, B, C"; simplified() then trims the ends and collapses runs of white space.
QString OneLine(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String(", "))
        .replace(QLatin1Char('\n'), QLatin1String(", "))
        .simplified();
}

// The locale is fixed, so day and month names are Portuguese whatever the system's language, while
// the time is moved to the machine's zone. The quoted 'de' is literal text; the day has no leading
// zero, the hour has one.
QString LongDate(const QDateTime& date) {
    static const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    return portuguese.toString(date.toLocalTime(),
                               QStringLiteral("dddd, d 'de' MMMM 'de' yyyy HH:mm:ss"));
}

// dotted asks for the numeric OID, otherwise OpenSSL gives the name it knows, if any. The length
// returned is that of the whole text even when it was cut: for 200 characters the buffer holds
// 127, so the count is capped there. Zero or a negative result gives an empty string.
QString ObjectText(const ASN1_OBJECT* object, bool dotted) {
    char text[128] = {};
    const int length = OBJ_obj2txt(text, sizeof text, object, dotted ? 1 : 0);
    return length > 0 ? QString::fromUtf8(text, std::min<int>(length, sizeof text - 1)) : QString();
}

// One "CN = Ana" line per name attribute, the most specific first, as the
// service writes a full name.
QStringList NameLines(const X509_NAME* name) {
    QStringList lines;
    // Names are usually encoded from the general to the specific, so walking backwards turns C, O,
    // CN into CN, O, C. An empty name starts at -1 and gives no lines.
    for (int index = X509_NAME_entry_count(name) - 1; index >= 0; --index) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
        const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        const int nid = OBJ_obj2nid(object);
        // OpenSSL's short name for the e-mail attribute is "emailAddress", so "E" needs its own
        // case. An attribute OpenSSL does not know is labelled with its dotted OID.
        QString label = nid == NID_pkcs9_emailAddress ? QStringLiteral("E")
                        : nid != NID_undef            ? QString::fromLatin1(OBJ_nid2sn(nid))
                                                      : ObjectText(object, true);
        unsigned char* utf8 = nullptr;
        // A failed conversion returns a negative length and leaves utf8 null; the line is still
        // added, with an empty value.
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        const std::unique_ptr<unsigned char, OpenSslStringDeleter> owner(utf8);
        const QString value = length >= 0
            ? QString::fromUtf8(reinterpret_cast<const char*>(utf8), length)
            : QString();
        lines.append(QStringLiteral("%1 = %2").arg(label, value));
    }
    return lines;
}

// The same lines serve twice: joined by commas for the summary, one to a row for the full text.
CertificateField NameField(const QString& fieldName, const X509_NAME* name) {
    const QStringList lines = NameLines(name);
    return {fieldName, lines.join(QLatin1String(", ")), lines.join(QLatin1Char('\n'))};
}

// The algorithm and its object are borrowed from x509 and must not be freed.
CertificateField SignatureAlgorithmField(const X509* x509) {
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, x509);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    const QString name = ObjectText(object, false);
    const QString oid = ObjectText(object, true);
    return {QStringLiteral("Algoritmo de assinatura"), name,
            QStringLiteral("%1\nOID: %2").arg(name, oid)};
}

QString KeyAlgorithmName(const EVP_PKEY* key) {
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        return QStringLiteral("RSA");
    case EVP_PKEY_EC:
        return QStringLiteral("ECC");
    case EVP_PKEY_DSA:
        return QStringLiteral("DSA");
    case EVP_PKEY_ED25519:
        return QStringLiteral("Ed25519");
    case EVP_PKEY_ED448:
        return QStringLiteral("Ed448");
    default:
        // Types without a case go by OpenSSL's own name; an RSA-PSS key, for example, has an id of
        // its own and lands here.
        return QString::fromLatin1(EVP_PKEY_get0_type_name(key));
    }
}

// The key's bits in upper-case hexadecimal, sixteen bytes a line, as every
// hex value of the service is written.
QString HexLines(const unsigned char* data, int length) {
    return HexDumpLines(QByteArray(reinterpret_cast<const char*>(data), length))
        .join(QLatin1Char('\n'));
}

CertificateField PublicKeyField(const X509* x509) {
    const EVP_PKEY* key = X509_get0_pubkey(x509);
    // Null means OpenSSL could not decode the key, for instance because its algorithm is unknown;
    // the field is still listed.
    if (key == nullptr) {
        return {QStringLiteral("Chave pública"), QStringLiteral("Chave ilegível"),
                QStringLiteral("Chave ilegível")};
    }
    const QString summary =
        QStringLiteral("%1 (%2 bits)").arg(KeyAlgorithmName(key)).arg(EVP_PKEY_get_bits(key));
    QString full = summary;
    char curve[80] = {};
    size_t curveLength = 0;
    // Only elliptic-curve keys are asked for a group name. If it cannot be had, the curve line is
    // left out and the rest stays. A P-256 key gives "ECC (256 bits)" and the curve prime256v1.
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
        EVP_PKEY_get_group_name(key, curve, sizeof curve, &curveLength) == 1) {
        full += QStringLiteral("\nCurva: %1").arg(QString::fromLatin1(curve));
    }
    // These are the raw contents of the key's BIT STRING. An uncompressed P-256 point has 65
    // bytes, so it takes four full lines and a fifth with one byte.
    if (const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x509); bits != nullptr) {
        full += QLatin1String("\n\n") +
                HexLines(ASN1_STRING_get0_data(bits), ASN1_STRING_length(bits));
    }
    return {QStringLiteral("Chave pública"), summary, full};
}

QList<CertificateField> ExtensionFields(const ICertificate2& certificate) {
    QList<CertificateField> fields;
    const auto extensions = certificate.Extensions();
    // Item() counts from 1, so the loop runs up to and including Count().
    for (int index = 1; index <= extensions->Count(); ++index) {
        const auto extension = As<IExtension>(extensions->Item(index));
        const auto oid = extension->OID();
        const QString friendlyName = oid->FriendlyName();
        const auto encoded = extension->EncodedData();
        // An extension without a friendly name is listed by its OID. The summary is flattened by
        // OneLine even though the single-line format was asked for, so a line break cannot reach
        // it.
        fields.append({friendlyName.isEmpty() ? oid->Value() : friendlyName,
                       OneLine(encoded->Format(false)), encoded->Format(true),
                       extension->IsCritical()});
    }
    return fields;
}

}  // namespace

QList<CertificateField> CertificateFields(const ICertificate2& certificate) {
    // The pointer form of dynamic_cast gives null for another implementation instead of throwing,
    // and x509 then selects the fallbacks below. The X509 is borrowed from the certificate.
    const auto* parsed = dynamic_cast<const Certificate*>(&certificate);
    const X509* x509 = parsed != nullptr ? parsed->x509() : nullptr;

    QList<CertificateField> fields;
    const QString version = QStringLiteral("V%1").arg(certificate.Version());
    fields.append({QStringLiteral("Versão"), version, version});
    fields.append({QStringLiteral("Número de série"), certificate.SerialNumber(),
                   certificate.SerialNumber()});
    if (x509 != nullptr) {
        fields.append(SignatureAlgorithmField(x509));
        fields.append(NameField(QStringLiteral("Emissor"), X509_get_issuer_name(x509)));
    } else {
        fields.append({QStringLiteral("Emissor"), certificate.IssuerName(),
                       certificate.IssuerName()});
    }
    const QString validFrom = LongDate(certificate.ValidFromDate());
    const QString validTo = LongDate(certificate.ValidToDate());
    fields.append({QStringLiteral("Válido a partir de"), validFrom, validFrom});
    fields.append({QStringLiteral("Válido até"), validTo, validTo});
    // Tested a second time because the validity dates stand between issuer and subject in the
    // list.
    if (x509 != nullptr) {
        fields.append(NameField(QStringLiteral("Assunto"), X509_get_subject_name(x509)));
        fields.append(PublicKeyField(x509));
    } else {
        fields.append({QStringLiteral("Assunto"), certificate.SubjectName(),
                       certificate.SubjectName()});
    }
    // Adds the whole list at once, in the order the certificate gives its extensions; with none,
    // the thumbprint follows directly.
    fields.append(ExtensionFields(certificate));
    fields.append({QStringLiteral("Impressão digital (SHA-1)"), certificate.Thumbprint(),
                   certificate.Thumbprint()});
    return fields;
}

}  // namespace certservice
