#include "StoreIndex.h"

#include "CertServiceError.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <algorithm>
#include <optional>

namespace certservice {

namespace {

// One DER element read with OpenSSL's reader: where its contents start and
// how long they are. Definite lengths only, within what is left.
struct Element {
    const unsigned char* contents;
    long length;
    int tag;
    int tagClass;
};

std::optional<Element> ReadElement(const unsigned char* at, const unsigned char* end) {
    const unsigned char* contents = at;
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const int flags = ASN1_get_object(&contents, &length, &tag, &tagClass, end - at);
    if ((flags & 0x80) != 0 || (flags & 0x01) != 0) {  // malformed, or indefinite length
        return std::nullopt;
    }
    return Element{contents, length, tag, tagClass};
}

// The subject Name of a DER certificate, decoded alone: Certificate is a
// SEQUENCE whose first element, TBSCertificate, holds an optional [0]
// version, then serial number, signature algorithm, issuer, validity and
// subject. Null when the bytes are not laid out so.
X509NamePtr SubjectOf(const QByteArray& der) {
    const auto* at = reinterpret_cast<const unsigned char*>(der.constData());
    const unsigned char* const end = at + der.size();
    const auto certificate = ReadElement(at, end);
    if (!certificate || certificate->tag != V_ASN1_SEQUENCE) {
        return nullptr;
    }
    const auto tbs = ReadElement(certificate->contents, end);
    if (!tbs || tbs->tag != V_ASN1_SEQUENCE) {
        return nullptr;
    }
    const unsigned char* const tbsEnd = tbs->contents + tbs->length;
    at = tbs->contents;
    auto field = ReadElement(at, tbsEnd);
    if (field && field->tagClass == V_ASN1_CONTEXT_SPECIFIC && field->tag == 0) {
        at = field->contents + field->length;
        field = ReadElement(at, tbsEnd);
    }
    for (int skipped = 0; skipped < 4; ++skipped) {  // serial, signature, issuer, validity
        if (!field) {
            return nullptr;
        }
        at = field->contents + field->length;
        field = ReadElement(at, tbsEnd);
    }
    if (!field || field->tag != V_ASN1_SEQUENCE) {
        return nullptr;
    }
    const unsigned char* name = at;
    return X509NamePtr(d2i_X509_NAME(nullptr, &name, field->contents + field->length - at));
}

unsigned long NameHash(const X509_NAME* name) {
    int ok = 0;
    const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
    return ok == 1 ? hash : 0;
}

}  // namespace

StoreIndex::StoreIndex(const QList<QByteArray>& ders) {
    entries_.reserve(static_cast<std::size_t>(ders.size()));
    for (const QByteArray& der : ders) {
        X509NamePtr subject = SubjectOf(der);
        if (!subject) {
            continue;  // not a certificate: never anyone's issuer
        }
        const unsigned long hash = NameHash(subject.get());
        entries_.push_back(Entry{der, std::move(subject), nullptr, false});
        bySubjectHash_.emplace(hash, entries_.size() - 1);
    }
    // A damaged entry leaves OpenSSL's reasons queued; they are about no call
    // of the caller's.
    DrainOpenSslErrors();
}

std::vector<std::size_t> StoreIndex::Matching(const X509_NAME* name) const {
    std::vector<std::size_t> matching;
    const auto [first, last] = bySubjectHash_.equal_range(NameHash(name));
    for (auto it = first; it != last; ++it) {
        if (X509_NAME_cmp(entries_[it->second].subject.get(), name) == 0) {
            matching.push_back(it->second);
        }
    }
    std::sort(matching.begin(), matching.end());
    return matching;
}

std::vector<X509*> StoreIndex::WithSubject(const X509_NAME* name) const {
    std::vector<X509*> certificates;
    const std::vector<std::size_t> matching = Matching(name);
    if (matching.empty()) {
        return certificates;
    }
    std::lock_guard lock(parsing_);
    for (const std::size_t index : matching) {
        const Entry& entry = entries_[index];
        if (!entry.parsed && !entry.unparsable) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(entry.der.constData());
            entry.parsed.reset(d2i_X509(nullptr, &bytes, entry.der.size()));
            if (!entry.parsed) {
                entry.unparsable = true;
                DrainOpenSslErrors();
            }
        }
        if (entry.parsed) {
            certificates.push_back(entry.parsed.get());
        }
    }
    return certificates;
}

bool StoreIndex::Contains(const QByteArray& der, const X509_NAME* subject) const {
    const std::vector<std::size_t> matching = Matching(subject);
    return std::any_of(matching.begin(), matching.end(),
                       [&](std::size_t index) { return entries_[index].der == der; });
}

int StoreIndex::ParsedCount() const {
    std::lock_guard lock(parsing_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const Entry& entry) { return entry.parsed != nullptr; }));
}

}  // namespace certservice
