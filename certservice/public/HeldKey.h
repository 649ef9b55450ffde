#pragma once

// A command that signs many files with one certificate reaches its private
// key once: while a HeldKey lives, every signature with that certificate's
// key, on any thread, shares the key it holds, so the store key is read and
// the key unsealed once per command instead of once per file.
//
// Only a key sealed in the store is held. A key on a token is not: the
// token serves one operation at a time, and its login already lasts the
// whole command (TokenCommand), so the PIN is asked once without it.

#include <memory>

namespace certservice {

class ICertificate2;

class HeldKey {
public:
    // Reaches the certificate's key in the store, if it has one there. A
    // key that cannot be opened is not held: each use reaches it again and
    // reports why, as it would without the hold.
    explicit HeldKey(const std::shared_ptr<ICertificate2>& certificate);
    ~HeldKey();
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

    // Whether a key is held: files may then be signed with it on several
    // threads at once, each with a certificate of its own
    // (CertificateForThread). OpenSSL signs with one key through separate
    // contexts at once.
    bool Held() const noexcept;

    // The certificate as a new object, for one thread's work (an object of
    // the service stays on one thread at a time): the same bytes and what
    // its store knows of it; its signatures use the key held.
    std::shared_ptr<ICertificate2> CertificateForThread() const;

    struct Entry;

private:
    std::shared_ptr<const Entry> entry_;
};

}  // namespace certservice
