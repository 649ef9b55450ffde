#pragma once

// The digests `hash --algorithm` takes, by the names the tool gives them:
// what the command parses and what the completion offers.

#include "CertService.h"

#include <QStringList>

#include <array>
#include <utility>

namespace cli {

inline constexpr std::array<std::pair<const char*, int>, 7> kHashNames{{
    {"sha1", certservice::HashAlgorithm::Sha1},
    {"sha256", certservice::HashAlgorithm::Sha256},
    {"sha384", certservice::HashAlgorithm::Sha384},
    {"sha512", certservice::HashAlgorithm::Sha512},
    {"md5", certservice::HashAlgorithm::Md5},
    {"md4", certservice::HashAlgorithm::Md4},
    {"md2", certservice::HashAlgorithm::Md2},
}};

inline QStringList HashNames() {
    QStringList names;
    for (const auto& entry : kHashNames) {
        names << QLatin1String(entry.first);
    }
    return names;
}

}  // namespace cli
