/*
 * Turns a caught exception of unknown type into a message for the user and a reason for the log.
 */
#include "CoreOnly.h"

#include "FailureDescription.h"

#include "CertServiceError.h"

#include <new>

namespace commands {

FailureDescription DescribeFailure(std::exception_ptr failure) {
    try {
        // Rethrowing lets the catch clauses sort the failure by type, so the pointer must not be
        // null. bad_alloc derives from std::exception and must be caught before it.
        std::rethrow_exception(std::move(failure));
    } catch (const certservice::CertServiceError& error) {
        return {error.message(), error.detail()};
    } catch (const std::bad_alloc& error) {
        return {QStringLiteral("Não há memória suficiente para concluir a operação."),
                QString::fromUtf8(error.what())};
    } catch (const std::exception& error) {
        return {QStringLiteral("Ocorreu um erro interno e a operação não foi concluída."),
                QString::fromUtf8(error.what())};
    } catch (...) {
        return {QStringLiteral("Ocorreu um erro inesperado."), {}};
    }
}

}  // namespace commands
