/*
 * Writes the names found in certificate extensions as labelled lines of text in Portuguese.
 * GeneralNameLines picks the form by the name's type; most types give one line, while an otherName
 * goes through OtherNameLines, which may give a heading with labelled parts below it. Text taken
 * from the certificate passes through Printable before it is shown, and values that cannot be read
 * as text are shown as hex. GeneralNamesLines and HeadedNameLines build on GeneralNameLines for
 * whole lists and for names under a heading.
 */
#include "GeneralNameText.h"

#include "Asn1Text.h"
#include "DistinguishedName.h"
#include "IcpBrasil.h"

#include <QStringDecoder>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/err.h>

namespace certservice {

namespace {

constexpr char kUpnOid[] = "1.3.6.1.4.1.311.20.2.3";

QByteArray BytesOf(const ASN1_STRING* value) {
    if (value == nullptr) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                      ASN1_STRING_length(value));
}

QString DerHex(const ASN1_TYPE* value) {
    unsigned char* der = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself, so it has to be released with
    // OPENSSL_free. The result includes the tag and length of the value.
    const int length = i2d_ASN1_TYPE(const_cast<ASN1_TYPE*>(value), &der);
    if (length <= 0) {
        ERR_clear_error();
        return QStringLiteral("(valor ilegível)");
    }
    const QString hex = SpacedHex(QByteArray(reinterpret_cast<const char*>(der), length));
    OPENSSL_free(der);
    return hex;
}

// An OCTET STRING is text when its bytes are UTF-8 (ASCII included) with no
// control character, as ICP-Brasil fields are; other bytes stay bytes.
std::optional<QString> OctetsAsText(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back, waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    // Empty bytes count as not text, so an empty OCTET STRING is shown as its DER, the bytes 04
    // 00.
    if (decoder.hasError() || text.isEmpty() || Printable(text) != text) {
        return std::nullopt;
    }
    return text;
}

// The value of an otherName as text where it is a string type, else nothing.
std::optional<QString> OtherNameText(const ASN1_TYPE* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (value->type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_UNIVERSALSTRING: {
        unsigned char* utf8 = nullptr;
        // The function converts from the string's own type, for example two bytes per character
        // for a BMPSTRING, into a buffer that must be freed here. A negative length means failure
        // and no buffer.
        const int length = ASN1_STRING_to_UTF8(&utf8, value->value.asn1_string);
        if (length < 0) {
            ERR_clear_error();
            return std::nullopt;
        }
        QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
        OPENSSL_free(utf8);
        return Printable(text);
    }
    case V_ASN1_OCTET_STRING:
        return OctetsAsText(BytesOf(value->value.octet_string));
    default:
        return std::nullopt;
    }
}

// Tries the most specific form first: the UPN, then a field IcpBrasilFieldName knows, then a
// generic line with the OID.
TextLines OtherNameLines(const OTHERNAME* other) {
    const QString oid = DottedOid(other->type_id);
    const std::optional<QString> text = OtherNameText(other->value);
    const QString shown = text.has_value() ? *text : DerHex(other->value);

    if (oid == QLatin1String(kUpnOid)) {
        // Both values go into one arg call, so a "%2" inside the certificate's text is not taken
        // for a placeholder.
        return {{0, QStringLiteral("UPN (%1): %2").arg(oid, shown)}};
    }
    const QString fieldName = IcpBrasilFieldName(oid);
    if (fieldName.isEmpty()) {
        return {{0, QStringLiteral("Outro nome (%1): %2").arg(oid, shown)}};
    }
    const QString heading = QStringLiteral("%1 (%2)").arg(fieldName, oid);
    // Only text can be split into parts. Without text, or when the field does not decode, the
    // value is shown whole after the heading.
    const auto parts = text.has_value() ? DecodeIcpBrasilField(oid, *text) : std::nullopt;
    if (!parts.has_value()) {
        return {{0, QStringLiteral("%1: %2").arg(heading, shown)}};
    }
    // Decoded, but with no part to show; this differs from a failed decoding, which shows the raw
    // value.
    if (parts->isEmpty()) {
        return {{0, QStringLiteral("%1: não informado").arg(heading)}};
    }
    // A single part without a label needs no line of its own.
    if (parts->size() == 1 && parts->first().label.isEmpty()) {
        return {{0, QStringLiteral("%1: %2").arg(heading, parts->first().value)}};
    }
    TextLines lines{{0, heading + QLatin1Char(':')}};
    for (const LabelledValue& part : *parts) {
        lines.append({1, QStringLiteral("%1: %2").arg(part.label, part.value)});
    }
    return lines;
}

// IPv4 dotted, IPv6 as eight groups; twice the length is an address and its
// mask (name constraints).
QString AddressText(const QByteArray& bytes) {
    const auto single = [](const QByteArray& address) -> QString {
        if (address.size() == 4) {
            QStringList parts;
            for (const char byte : address) {
                // char may be signed, so without the cast the byte C0 could print as -64 instead
                // of 192.
                parts.append(QString::number(static_cast<unsigned char>(byte)));
            }
            return parts.join(QLatin1Char('.'));
        }
        QStringList groups;
        // Reads two bytes at a time, so the length must be even; the switch below passes only 4 or
        // 16 bytes. The bytes 0D B8 give (0x0D << 8) | 0xB8, written "DB8"; a zero group is
        // written "0" and runs of them are not shortened to "::".
        for (qsizetype offset = 0; offset < address.size(); offset += 2) {
            const int group = (static_cast<unsigned char>(address.at(offset)) << 8) |
                              static_cast<unsigned char>(address.at(offset + 1));
            groups.append(QString::number(group, 16).toUpper());
        }
        return groups.join(QLatin1Char(':'));
    };
    switch (bytes.size()) {
    case 4:
    case 16:
        return single(bytes);
    case 8:
    case 32:
        return single(bytes.left(bytes.size() / 2)) + QLatin1Char('/') +
               single(bytes.mid(bytes.size() / 2));
    // Any other length is no IP address, so the bytes are shown as they are.
    default:
        return SpacedHex(bytes);
    }
}

QString StringText(const ASN1_STRING* value) { return Printable(TextOf(value)); }

}  // namespace

TextLines GeneralNameLines(const GENERAL_NAME* name) {
    switch (name->type) {
    case GEN_OTHERNAME:
        return OtherNameLines(name->d.otherName);
    case GEN_EMAIL:
        return {{0, QStringLiteral("E-mail: ") + StringText(name->d.rfc822Name)}};
    case GEN_DNS:
        return {{0, QStringLiteral("DNS: ") + StringText(name->d.dNSName)}};
    case GEN_URI:
        return {{0, QStringLiteral("URI: ") + StringText(name->d.uniformResourceIdentifier)}};
    case GEN_IPADD:
        return {{0, QStringLiteral("Endereço IP: ") + AddressText(BytesOf(name->d.iPAddress))}};
    case GEN_DIRNAME:
        return {{0, QStringLiteral("Nome de diretório: ") +
                        Printable(DistinguishedNameText(name->d.directoryName))}};
    case GEN_RID:
        return {{0, QStringLiteral("ID registrado: ") + DottedOid(name->d.registeredID)}};
    case GEN_X400:
        return {{0, QStringLiteral("Endereço X.400: ") + SpacedHex(BytesOf(name->d.x400Address))}};
    case GEN_EDIPARTY: {
        const EDIPARTYNAME* party = name->d.ediPartyName;
        QString text = QStringLiteral("Nome de parte EDI: ") + StringText(party->partyName);
        // The assigner is optional in an EDI party name and null when absent.
        if (party->nameAssigner != nullptr) {
            text += QStringLiteral(" (atribuído por %1)").arg(StringText(party->nameAssigner));
        }
        return {{0, text}};
    }
    default:
        return {{0, QStringLiteral("Nome de tipo desconhecido (%1)").arg(name->type)}};
    }
}

// A null list gives no lines. Names keep their order, and one name may add several lines.
TextLines GeneralNamesLines(const GENERAL_NAMES* names) {
    TextLines lines;
    for (int index = 0; names != nullptr && index < sk_GENERAL_NAME_num(names); ++index) {
        lines.append(GeneralNameLines(sk_GENERAL_NAME_value(names, index)));
    }
    return lines;
}

// A name that fits one line follows the heading, as in "heading: DNS: a.example"; a longer one
// goes below it, indented. GeneralNameLines gives at least one line for any type, so the heading
// is never left with nothing under it.
TextLines HeadedNameLines(const QString& heading, const GENERAL_NAME* name) {
    const TextLines nameLines = GeneralNameLines(name);
    if (nameLines.size() == 1) {
        return {{0, heading + QLatin1String(": ") + nameLines.first().text}};
    }
    TextLines lines{{0, heading + QLatin1Char(':')}};
    AppendIndented(lines, nameLines);
    return lines;
}

}  // namespace certservice
