#pragma once

// The certificates of one store, found by subject name for chain building.
// Making the index decodes only each certificate's subject name; a
// certificate is parsed whole when a lookup first offers it as a candidate,
// and kept for later lookups.

#include "OpenSslPtr.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace certservice {

class StoreIndex {
public:
    // The DER certificates of the store, in its order.
    explicit StoreIndex(const QList<QByteArray>& ders);

    StoreIndex(const StoreIndex&) = delete;
    StoreIndex& operator=(const StoreIndex&) = delete;

    // The certificates whose subject is this name, as OpenSSL compares names
    // (X509_NAME_cmp), in store order. One that does not parse cannot be
    // anyone's issuer and is passed over. The index owns them: they live as
    // long as it does.
    std::vector<X509*> WithSubject(const X509_NAME* name) const;

    // Whether these very bytes are a certificate of the store.
    bool Contains(const QByteArray& der, const X509_NAME* subject) const;

    // How many certificates have been parsed whole so far.
    int ParsedCount() const;

private:
    struct Entry {
        QByteArray der;
        X509NamePtr subject;
        // Filled in on first offer, under parsing_: the index is shared by
        // every Build of the process.
        mutable X509Ptr parsed;
        mutable bool unparsable = false;
    };

    // The entries whose subject is this name, in store order.
    std::vector<std::size_t> Matching(const X509_NAME* name) const;

    std::vector<Entry> entries_;
    std::unordered_multimap<unsigned long, std::size_t> bySubjectHash_;
    mutable std::mutex parsing_;
};

}  // namespace certservice
