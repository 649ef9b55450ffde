#pragma once

// The message of the service failure a call ends with, for comparing with
// the exact Portuguese text a user would see, and its kind, which callers
// act on.

#include "CertServiceError.h"

#include <QString>
#include <QTest>

#include <functional>
#include <optional>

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

// The name of a failure's kind, so that a mismatch prints readably.
inline QString ErrorKindName(std::optional<certservice::ErrorKind> kind) {
    using certservice::ErrorKind;
    if (!kind) {
        return kNoServiceError;
    }
    switch (*kind) {
    case ErrorKind::Input: return QStringLiteral("Input");
    case ErrorKind::Output: return QStringLiteral("Output");
    case ErrorKind::Damaged: return QStringLiteral("Damaged");
    case ErrorKind::WrongPassword: return QStringLiteral("WrongPassword");
    case ErrorKind::NotSigned: return QStringLiteral("NotSigned");
    case ErrorKind::DetachedWithoutDocument: return QStringLiteral("DetachedWithoutDocument");
    case ErrorKind::InvalidSignature: return QStringLiteral("InvalidSignature");
    case ErrorKind::RefusedByPolicy: return QStringLiteral("RefusedByPolicy");
    case ErrorKind::UnsupportedChoice: return QStringLiteral("UnsupportedChoice");
    case ErrorKind::NotFound: return QStringLiteral("NotFound");
    case ErrorKind::Store: return QStringLiteral("Store");
    case ErrorKind::Network: return QStringLiteral("Network");
    case ErrorKind::Internal: return QStringLiteral("Internal");
    }
    return QStringLiteral("(tipo %1)").arg(static_cast<int>(*kind));
}

// The kind of the CertServiceError the call throws, by name;
// kNoServiceError when it returns normally.
inline QString ServiceErrorKindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const certservice::CertServiceError& error) {
        return ErrorKindName(error.kind());
    }
    return kNoServiceError;
}

// Fails the running test, at the caller's line, unless the call ends with
// exactly this message.
#define QCOMPARE_SERVICE_ERROR(call, message) QCOMPARE(ServiceErrorOf(call), message)

// The same for the failure's kind.
#define QCOMPARE_SERVICE_ERROR_KIND(call, kind) QCOMPARE(ServiceErrorKindOf(call), ErrorKindName(kind))
