#include "CoreOnly.h"

#include "ExitCode.h"

#include "Interruption.h"

#include "FailureDescription.h"

namespace cli {

ExitCode ExitCodeOf(certservice::ErrorKind kind) {
    using certservice::ErrorKind;
    // No default: a new kind does not compile until it is given a status.
    switch (kind) {
    case ErrorKind::UnsupportedChoice:
        return kWrongUsage;
    case ErrorKind::Input:
    case ErrorKind::Output:
    case ErrorKind::Damaged:
    case ErrorKind::WrongPassword:
    case ErrorKind::NotSigned:
    case ErrorKind::DetachedWithoutDocument:
    case ErrorKind::InvalidSignature:
    case ErrorKind::RefusedByPolicy:
    case ErrorKind::NotFound:
    case ErrorKind::Store:
    case ErrorKind::Network:
    case ErrorKind::Internal:
        return kInputOutput;
    }
    return kInputOutput;
}

CommandFailure DescribeCommandFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& own) {
        return {own.message(), QString(), own.code()};
    } catch (const certservice::CertServiceError& error) {
        return {error.message(), error.detail(), ExitCodeOf(error.kind())};
    } catch (const Interrupted&) {
        return {QStringLiteral("Interrompido: o arquivo em andamento não foi gravado."), QString(), kInterrupted};
    } catch (...) {
        const commands::FailureDescription description = commands::DescribeFailure(std::current_exception());
        return {description.message, description.reason, kInputOutput};
    }
}

}  // namespace cli
