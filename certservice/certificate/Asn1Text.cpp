/*
 * Converts OpenSSL strings, times and object identifiers to Qt values, turning a failed conversion
 * into an empty or invalid result instead of an exception.
 */
#include "Asn1Text.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <ctime>

namespace certservice {

QString TextOf(const ASN1_STRING* value) {
    if (value == nullptr) {
        return {};
    }
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        // A leftover entry in OpenSSL's error queue could be reported later as the cause of an
        // unrelated failure.
        ERR_clear_error();
        return {};
    }
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

QDateTime UtcDateTimeOf(const ASN1_TIME* time) {
    std::tm parts{};
    // The null check matters: ASN1_TIME_to_tm takes a null time to mean the current time.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        ERR_clear_error();
        return {};
    }
    // tm_year counts from 1900 and tm_mon from 0.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

QString DottedOid(const ASN1_OBJECT* object) {
    const int length = OBJ_obj2txt(nullptr, 0, object, 1);
    if (length <= 0) {
        return {};
    }
    QByteArray text(length + 1, '\0');
    OBJ_obj2txt(text.data(), static_cast<int>(text.size()), object, 1);
    text.truncate(length);
    return QString::fromLatin1(text);
}

}  // namespace certservice
