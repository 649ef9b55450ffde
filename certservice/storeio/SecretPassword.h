#pragma once

// A password as OpenSSL takes it: UTF-8, NUL-terminated, in a buffer that is
// wiped when it goes away.

#include "storage/SecretBytes.h"

#include <QString>

namespace certservice::storeio {

class SecretPassword {
public:
    explicit SecretPassword(const QString& password);

    const char* c_str() const noexcept { return reinterpret_cast<const char*>(bytes_.data()); }
    int length() const noexcept { return static_cast<int>(bytes_.size()) - 1; }
    bool empty() const noexcept { return length() == 0; }

private:
    storage::SecretBytes bytes_;
};

}  // namespace certservice::storeio
