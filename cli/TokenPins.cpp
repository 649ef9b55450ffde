/*
 * Supplies PINs to the service through a hook backed by one PinSource, which lives as long as the
 * hook holds it. Options are checked when the source is built, but a descriptor or variable is
 * read only at the first PIN request. That PIN is kept and answers later requests, while a typed
 * PIN is handed over without being kept.
 */
#include "CoreOnly.h"

#include "TokenPins.h"

#include "Arguments.h"
#include "ExitCode.h"
#include "Passwords.h"
#include "Terminal.h"

#include "Tokens.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace cli {
namespace {

class PinSource {
public:
    explicit PinSource(const Arguments& arguments) : noInput_(arguments.Has(QStringLiteral("--no-input"))) {
        const bool hasFd = arguments.Has(QStringLiteral("--pin-fd"));
        const bool hasEnv = arguments.Has(QStringLiteral("--pin-env"));
        if (hasFd && hasEnv) {
            throw UsageError(QStringLiteral("Dê o PIN por --pin-fd ou por --pin-env, não pelos dois."));
        }
        if (hasFd) {
            const QString text = arguments.Value(QStringLiteral("--pin-fd"));
            bool ok = false;
            const int fd = text.toInt(&ok);
            // A failed toInt returns 0, which is also a valid descriptor, so the ok flag is what
            // tells "abc" from "0".
            if (!ok || fd < 0) {
                throw UsageError(QStringLiteral("--pin-fd espera o número de um descritor aberto, não \"%1\".").arg(text));
            }
            fd_ = fd;
        }
        if (hasEnv) {
            environmentName_ = arguments.Value(QStringLiteral("--pin-env"));
            // An environment variable's name cannot contain '=', since that character separates
            // name from value.
            if (environmentName_.isEmpty() || environmentName_.contains(QLatin1Char('='))) {
                throw UsageError(QStringLiteral("--pin-env espera o nome de uma variável de ambiente."));
            }
        }
    }

    // A copy the service wipes once it has logged in.
    QString PinFor(const certservice::PinRequest& request) {
        // Read once and kept: a pipe, for example, would have nothing left for a second token.
        if (!given_ && fd_) {
            given_ = ReadPasswordFromDescriptor(*fd_);
        }
        if (!given_ && !environmentName_.isEmpty()) {
            const QByteArray name = environmentName_.toLocal8Bit();
            char* value = std::getenv(name.constData());
            if (value == nullptr) {
                throw InputFailure(
                    QStringLiteral("A variável de ambiente %1 não está definida: não há PIN.").arg(environmentName_));
            }
            // getenv points into the environment itself, so the value is copied first, then
            // overwritten in place, and only then is the variable removed. Later requests rely on
            // given_, as the variable is gone by then.
            QByteArray bytes(value, static_cast<qsizetype>(std::strlen(value)));
            OPENSSL_cleanse(value, std::strlen(value));
            ::unsetenv(name.constData());
            given_ = SecretText::FromUtf8(std::move(bytes));
        }
        if (given_) {
            // Building from pointer and length makes a separate buffer; sharing one would let a
            // wipe of the returned string destroy the PIN kept for the next token.
            QString copy(given_->text().constData(), given_->text().size());
            return copy;
        }
        // Checked only here, so --no-input still allows a PIN from a descriptor or variable and
        // rules out just the prompt.
        if (noInput_) {
            throw InputFailure(QStringLiteral("É preciso o PIN do token \"%1\", mas --no-input não deixa pedi-lo: use "
                                              "--pin-fd N ou --pin-env NOME.")
                                   .arg(request.tokenLabel));
        }
        std::optional<QByteArray> typed = AskOnTerminal(request.Prompt() + QLatin1Char(' '), true);
        if (!typed) {
            throw InputFailure(QStringLiteral("Não há terminal para pedir o PIN do token \"%1\": use --pin-fd N ou "
                                              "--pin-env NOME.")
                                   .arg(request.tokenLabel));
        }
        // Not stored in given_: another token may have a different PIN, so the next request
        // prompts again.
        SecretText pin = SecretText::FromUtf8(std::move(*typed));
        return QString(pin.text().constData(), pin.text().size());
    }

private:
    std::optional<int> fd_;
    QString environmentName_;
    bool noInput_ = false;
    std::optional<SecretText> given_;  // wiped when the command ends
};

}  // namespace

void InstallTokenPins(const Arguments& arguments) {
    // Shared ownership keeps the source alive after this function returns, and copies of the hook
    // all use the same kept PIN.
    auto source = std::make_shared<PinSource>(arguments);
    certservice::SetPinHook([source](const certservice::PinRequest& request) -> std::optional<QString> {
        return source->PinFor(request);
    });
    const bool yes = arguments.Has(QStringLiteral("--yes"));
    // The answer is fixed now and is the same for whichever token asks.
    certservice::SetLastTryHook([yes](const QString&) { return yes; });
}

}  // namespace cli
