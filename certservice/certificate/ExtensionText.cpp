/*
 * Renders an extension's value as text by trying three sources in turn. KnownExtensionLines comes
 * first; failing that, OpenSSL's own decoding, as name/value pairs where its method offers them
 * and as printed text otherwise; and last a hex dump of the raw value. The last two work on plain
 * lists of lines, which are joined only at the end according to multiline.
 */
#include "ExtensionText.h"

#include "KnownExtensionText.h"
#include "OpenSslPtr.h"
#include "TextLines.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <optional>

namespace certservice {

namespace {

struct ConfValuesDeleter {
    void operator()(STACK_OF(CONF_VALUE) * values) const noexcept {
        sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
    }
};

// The decoded extension, freed the way its method says.
class DecodedExtension {
public:
    // The method must be the one X509V3_EXT_get gives for this extension: OpenSSL decodes with
    // that method, and the destructor frees with the one passed here. A value that does not decode
    // leaves a null pointer.
    DecodedExtension(const X509V3_EXT_METHOD* method, X509_EXTENSION* extension)
        : method_(method), value_(X509V3_EXT_d2i(extension)) {}
    ~DecodedExtension() {
        if (value_ == nullptr) {
            return;
        }
        // A method with an ASN.1 item has its value freed through that item; one without it brings
        // its own free function.
        if (method_->it != nullptr) {
            ASN1_item_free(static_cast<ASN1_VALUE*>(value_), ASN1_ITEM_ptr(method_->it));
        } else {
            method_->ext_free(value_);
        }
    }
    // A copy would free the same value twice.
    DecodedExtension(const DecodedExtension&) = delete;
    DecodedExtension& operator=(const DecodedExtension&) = delete;

    void* get() const noexcept { return value_; }

private:
    const X509V3_EXT_METHOD* method_;
    void* value_;
};

// Extensions that OpenSSL turns into a list of name/value pairs give one
// line per pair, as OpenSSL itself writes them ("CA:TRUE").
std::optional<QStringList> ListedItems(const X509V3_EXT_METHOD* method, X509_EXTENSION* extension) {
    const DecodedExtension decoded(method, extension);
    if (decoded.get() == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<STACK_OF(CONF_VALUE), ConfValuesDeleter> values(
        method->i2v(method, decoded.get(), nullptr));
    if (!values) {
        return std::nullopt;
    }
    QStringList lines;
    for (int index = 0; index < sk_CONF_VALUE_num(values.get()); ++index) {
        const CONF_VALUE* value = sk_CONF_VALUE_value(values.get(), index);
        // A pair may lack either half; the half that is there then stands alone, without a colon.
        if (value->name == nullptr) {
            lines.append(QString::fromUtf8(value->value));
        } else if (value->value == nullptr) {
            lines.append(QString::fromUtf8(value->name));
        } else {
            lines.append(QString::fromUtf8(value->name) + QLatin1Char(':') +
                         QString::fromUtf8(value->value));
        }
    }
    return lines;
}

// Other extensions: OpenSSL's own text, split into its lines, indentation kept.
std::optional<QStringList> PrintedLines(X509_EXTENSION* extension) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    // With X509V3_EXT_DEFAULT, OpenSSL fails on an extension it does not know or cannot parse
    // instead of printing a placeholder, which is what leads to the hex dump.
    if (!bio || X509V3_EXT_print(bio.get(), extension, X509V3_EXT_DEFAULT, 0) != 1) {
        return std::nullopt;
    }
    char* data = nullptr;
    // The data still belongs to the BIO; fromUtf8 copies it before the BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    QStringList lines;
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(length));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString trimmed = line;
        // Trailing spaces go, and lines left empty are dropped; leading spaces stay because they
        // show nesting in the multi-line form.
        while (!trimmed.isEmpty() && trimmed.back().isSpace()) {
            trimmed.chop(1);
        }
        if (!trimmed.isEmpty()) {
            lines.append(trimmed);
        }
    }
    return lines;
}

// fromRawData does not copy, so the value must stay alive until HexDumpLines returns.
QStringList ValueDumpLines(const ASN1_OCTET_STRING* value) {
    return HexDumpLines(QByteArray::fromRawData(
        reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value)));
}

// Joins printed lines into one: "Permitted:", "  DNS:a", "  DNS:b" becomes "Permitted: DNS:a,
// DNS:b".
QString OneLine(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty()) {
            // "Permitted:" heads the items below it rather than being one.
            text += text.endsWith(QLatin1Char(':')) ? QLatin1String(" ") : QLatin1String(", ");
        }
        text += line.trimmed();
    }
    return text;
}

}  // namespace

QString ExtensionText(X509_EXTENSION* extension, bool multiline) {
    if (const std::optional<TextLines> known = KnownExtensionLines(extension)) {
        return multiline ? MultiLineText(*known) : OneLineText(*known);
    }
    const X509V3_EXT_METHOD* method = X509V3_EXT_get(extension);
    // i2v is checked here because ListedItems calls it without a test. An extension with no method
    // goes to PrintedLines, which fails for it.
    std::optional<QStringList> lines = method != nullptr && method->i2v != nullptr
                                           ? ListedItems(method, extension)
                                           : PrintedLines(extension);
    // A failed decoding leaves entries in this thread's OpenSSL error queue; left there, they
    // could be reported as the cause of a later, unrelated failure.
    ERR_clear_error();
    if (!lines) {
        const QStringList dump = ValueDumpLines(X509_EXTENSION_get_data(extension));
        return multiline ? dump.join(QLatin1String("\r\n")) : dump.join(QLatin1Char(' '));
    }
    return multiline ? lines->join(QLatin1String("\r\n")) : OneLine(*lines);
}

}  // namespace certservice
