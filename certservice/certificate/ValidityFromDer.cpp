/*
 * Walks the DER headers down to the validity field and decodes only the two times in it. Read
 * takes one element's header, bounded by the bytes left in its parent, and the walk moves on by
 * jumping to that element's end. Any mismatch in the layout gives nullopt with OpenSSL's error
 * queue emptied, so the caller can fall back to a full parse.
 */
#include "ValidityFromDer.h"

#include "Asn1Text.h"
#include "OpenSslPtr.h"

#include <openssl/asn1.h>
#include <openssl/err.h>

namespace certservice {

namespace {

// One DER element at p (of at most left bytes): its tag and where its
// content starts and ends. False when it is not one.
struct Element {
    int tag = 0;
    int tagClass = 0;
    // Points into the caller's buffer and owns nothing, so it must not outlive those bytes.
    const unsigned char* content = nullptr;
    long length = 0;
    const unsigned char* end() const { return content + length; }
};

bool Read(const unsigned char* p, long left, Element& element) {
    const unsigned char* content = p;
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const int flags = ASN1_get_object(&content, &length, &tag, &tagClass, left);
    // 0x80: an error; 0x21: indefinite length, which DER has none of.
    if ((flags & 0x80) != 0 || flags == 0x21 || length > left - (content - p)) {
        ERR_clear_error();
        return false;
    }
    element = {tag, tagClass, content, length};
    return true;
}

using Asn1TimePtr = OpenSslPtr<ASN1_TIME, ASN1_TIME_free>;

// On success d2i moves p past the time it read, which is how a second call finds notAfter; on
// failure the result is an invalid QDateTime.
QDateTime TimeAt(const unsigned char*& p, const unsigned char* end) {
    const unsigned char* start = p;
    Asn1TimePtr time(d2i_ASN1_TIME(nullptr, &p, end - start));
    if (!time) {
        ERR_clear_error();
        return {};
    }
    return UtcDateTimeOf(time.get());
}

}  // namespace

std::optional<Validity> ValidityFromDer(const QByteArray& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    const unsigned char* const end = p + der.size();
    Element certificate;
    Element tbs;
    if (!Read(p, end - p, certificate) || certificate.tag != V_ASN1_SEQUENCE ||
        !Read(certificate.content, certificate.length, tbs) || tbs.tag != V_ASN1_SEQUENCE) {
        return std::nullopt;
    }
    // TBSCertificate: [0] version (optional), serialNumber, signature,
    // issuer, validity.
    const unsigned char* at = tbs.content;
    Element field;
    if (!Read(at, tbs.end() - at, field)) {
        return std::nullopt;
    }
    // A v1 certificate omits the version, so its first field is already the serial number.
    if (field.tagClass == V_ASN1_CONTEXT_SPECIFIC && field.tag == 0) {
        at = field.end();
        if (!Read(at, tbs.end() - at, field)) {
            return std::nullopt;
        }
    }
    // Each pass checks the current field, then reads the next: after serialNumber, signature and
    // issuer, field holds validity.
    for (const int expected : {V_ASN1_INTEGER, V_ASN1_SEQUENCE, V_ASN1_SEQUENCE}) {
        if (field.tag != expected || field.tagClass != V_ASN1_UNIVERSAL) {
            return std::nullopt;
        }
        at = field.end();
        if (!Read(at, tbs.end() - at, field)) {
            return std::nullopt;
        }
    }
    if (field.tag != V_ASN1_SEQUENCE) {
        return std::nullopt;
    }
    const unsigned char* time = field.content;
    Validity validity;
    validity.notBefore = TimeAt(time, field.end());
    validity.notAfter = TimeAt(time, field.end());
    // The two times must fill the SEQUENCE exactly; leftover bytes mean another layout.
    if (!validity.notBefore.isValid() || !validity.notAfter.isValid() || time != field.end()) {
        return std::nullopt;
    }
    return validity;
}

}  // namespace certservice
