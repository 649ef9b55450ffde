#pragma once

// The message of the service failure a call ends with, for comparing with
// the exact Portuguese text a user would see.

#include "CertServiceError.h"

#include <QString>
#include <QTest>

#include <functional>

inline const QString kNoServiceError = QStringLiteral("(nenhum erro)");

// The CertServiceError message the call throws; kNoServiceError when it
// returns normally, so a call that should fail and did not shows as a
// mismatch in the comparison.
inline QString ServiceErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const certservice::CertServiceError& error) {
        return error.message();
    }
    return kNoServiceError;
}

// Fails the running test, at the caller's line, unless the call ends with
// exactly this message.
#define QCOMPARE_SERVICE_ERROR(call, message) QCOMPARE(ServiceErrorOf(call), message)
