#pragma once

// A buffer for key material and plaintext keys: one owner, no copies, wiped
// with OPENSSL_cleanse when it goes away.

#include <openssl/crypto.h>

#include <cstddef>
#include <vector>

namespace certservice::storage {

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    ~SecretBytes() { Wipe(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        Wipe();
        bytes_ = std::move(other.bytes_);
        return *this;
    }

    unsigned char* data() noexcept { return bytes_.data(); }
    const unsigned char* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    // Shrinks without reallocating, wiping the dropped tail.
    void Truncate(std::size_t size) noexcept {
        if (size < bytes_.size()) {
            OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
            bytes_.resize(size);
        }
    }

private:
    void Wipe() noexcept {
        if (!bytes_.empty()) {
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
        }
    }
    std::vector<unsigned char> bytes_;
};

}  // namespace certservice::storage
