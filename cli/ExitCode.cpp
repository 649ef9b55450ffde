/*
 * Turns whatever ended a command, or one file of a batch, into a message, an exit status and a
 * stable machine name. DescribeCommandFailure rethrows the stored exception and sorts it by type;
 * service errors go on to OutcomeOf, which maps their kind, while the tool's own failures already
 * carry both values. Nothing here keeps state.
 */
#include "CoreOnly.h"

#include "ExitCode.h"

#include "Interruption.h"

#include "FailureDescription.h"

#include <new>

namespace cli {

FailureOutcome OutcomeOf(certservice::ErrorKind kind) {
    using certservice::ErrorKind;
    // No default: a new kind does not compile until it is given a status
    // and a name.
    switch (kind) {
    case ErrorKind::UnsupportedChoice: return {kWrongUsage, "unsupportedChoice"};
    case ErrorKind::Input: return {kInputOutput, "input"};
    case ErrorKind::Output: return {kInputOutput, "output"};
    case ErrorKind::Damaged: return {kInputOutput, "damaged"};
    case ErrorKind::WrongPassword: return {kInputOutput, "wrongPassword"};
    case ErrorKind::NotSigned: return {kInputOutput, "notSigned"};
    case ErrorKind::DetachedWithoutDocument: return {kInputOutput, "detachedWithoutDocument"};
    case ErrorKind::InvalidSignature: return {kInputOutput, "invalidSignature"};
    case ErrorKind::RefusedByPolicy: return {kInputOutput, "refusedByPolicy"};
    case ErrorKind::NotFound: return {kInputOutput, "notFound"};
    case ErrorKind::Store: return {kInputOutput, "store"};
    case ErrorKind::Network: return {kInputOutput, "network"};
    case ErrorKind::Internal: return {kInputOutput, "internal"};
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {kInputOutput, "internal"};
}

ExitCode ExitCodeOf(certservice::ErrorKind kind) {
    return OutcomeOf(kind).exitCode;
}

// The default name when a Failure is built without one. kSuccess and kInputOutput share "input",
// so InputFailure reports that.
const char* Failure::CodeName(ExitCode code) {
    switch (code) {
    case kCheckFailed: return "checkFailed";
    case kWrongUsage: return "wrongUsage";
    case kInterrupted: return "interrupted";
    case kSuccess:
    case kInputOutput: break;
    }
    return "input";
}

CommandFailure DescribeCommandFailure(std::exception_ptr failure) {
    try {
        // failure must hold an exception: rethrowing a null pointer is undefined behaviour.
        std::rethrow_exception(failure);
    } catch (const Failure& own) {
        return {own.message(), QString(), own.code(), QString::fromLatin1(own.codeName())};
    } catch (const certservice::CertServiceError& error) {
        const FailureOutcome outcome = OutcomeOf(error.kind());
        return {error.message(), error.detail(), outcome.exitCode, QString::fromLatin1(outcome.code)};
    } catch (const Interrupted&) {
        return {QStringLiteral("Interrompido: o arquivo em andamento não foi gravado."), QString(), kInterrupted,
                QString::fromLatin1(Failure::CodeName(kInterrupted))};
    } catch (const std::bad_alloc&) {
        // Caught ahead of the catch-all so that it gets its own machine name; the status is the
        // same. current_exception() passes on the exception being handled here.
        const commands::FailureDescription description = commands::DescribeFailure(std::current_exception());
        return {description.message, description.reason, kInputOutput, QStringLiteral("outOfMemory")};
    } catch (...) {
        const commands::FailureDescription description = commands::DescribeFailure(std::current_exception());
        return {description.message, description.reason, kInputOutput, QStringLiteral("internal")};
    }
}

}  // namespace cli
