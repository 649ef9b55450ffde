#pragma once

// Private stores for a fuzz target that opens them: a folder of its own
// (under the test's scratch folder in a replay, under the temporary folder
// in a fuzz run), never the user's.

#include "ServiceEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzstores {

inline void UsePrivateStores() {
    const QString scratch = qEnvironmentVariable("CHANCELA_TEST_SCRATCH", QDir::tempPath());
    static QTemporaryDir folder(scratch + QStringLiteral("/fuzz-stores-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "no private folder for the stores\n");
        std::abort();
    }
    certservice::SetPaths({folder.filePath(QStringLiteral("data")), folder.filePath(QStringLiteral("config"))});
}

}  // namespace fuzzstores
