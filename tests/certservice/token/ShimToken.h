#pragma once

// A token behind the tests' PKCS #11 shim (tests/support/Pkcs11Shim.cpp),
// registered through chancela.conf: a SoftHSM of its own whose logins are
// counted, whose PIN locks after three wrong tries, and which can be given a
// PIN pad or taken out. The state file is what the shim counts in.

#include "SoftHsm.h"

#include <QMap>
#include <QString>

namespace tokentest {

inline const QString kShimToken = QStringLiteral("Token Contado");
inline const QString kShimPin = QStringLiteral("2468");
inline constexpr int kShimTries = 3;

struct ShimToken {
    softhsm::Instance instance;
    QString stateFile;
};

// Sets the shim's environment (inherited by child processes), makes the
// token and puts the objects on it, before any module is loaded.
ShimToken MakeShimToken(const QList<softhsm::Object>& objects);

// The shim's counters ("logins", "context", "wrong", "refused", "pinpad",
// "signs").
QMap<QString, long> ShimCounters(const ShimToken& token);
void ResetShimCounters(const ShimToken& token);

}  // namespace tokentest
