/*
 * Answers the questions of a command and of the token service from one source of secrets. While a
 * Scope lives, the service's PIN hook leads through AskSecret to that source, and
 * CommandInteraction gives commands the same object. Prompts from several threads wait on one
 * mutex.
 */
#include "CoreOnly.h"

#include "ToolInteraction.h"

#include "Arguments.h"
#include "Terminal.h"

#include "Tokens.h"

namespace cli {
namespace {

ToolInteraction* current = nullptr;

bool IsYes(const QString& answer) {
    // " Sim " becomes "sim" and counts as yes; an empty answer is a no.
    const QString word = answer.trimmed().toLower();
    return word == QLatin1String("s") || word == QLatin1String("sim") || word == QLatin1String("y") ||
           word == QLatin1String("yes");
}

}  // namespace

ToolInteraction::ToolInteraction(const Arguments& arguments)
    : secrets_(arguments),
      yes_(arguments.Has(QStringLiteral("--yes"))),
      noInput_(arguments.Has(QStringLiteral("--no-input"))) {}

std::optional<QString> ToolInteraction::AskSecret(const commands::SecretRequest& request) {
    const std::lock_guard lock(secretsMutex_);
    return SecretFor(secrets_, request);
}

bool ToolInteraction::Confirm(const QString& question) {
    // Tested before noInput_, so with both options given the answer is yes.
    if (yes_) {
        return true;
    }
    if (noInput_) {
        return false;
    }
    const std::lock_guard lock(secretsMutex_);
    const std::optional<QByteArray> answer = AskOnTerminal(question + QStringLiteral("\n[s/N] "), false);
    return answer && IsYes(QString::fromUtf8(*answer));
}

void ToolInteraction::RunWork(const QString&, const std::function<void()>& work) {
    // In place: the command's interruption (or a batch thread's check) stops
    // it at its next chunk.
    work();
}

ToolInteraction::Scope::Scope(ToolInteraction& interaction) {
    current = &interaction;
    // The hook keeps a reference, so the interaction must outlive the Scope.
    certservice::SetPinHook([&interaction](const certservice::PinRequest& request) -> std::optional<QString> {
        return interaction.AskSecret(
            {commands::SecretKind::TokenPin, QStringLiteral("PIN do token"), request.Prompt(), request.tokenLabel});
    });
    const bool yes = interaction.yes_;
    certservice::SetLastTryHook([yes](const QString&) { return yes; });
}

ToolInteraction::Scope::~Scope() {
    certservice::SetPinHook({});
    certservice::SetLastTryHook({});
    current = nullptr;
}

ToolInteraction& CommandInteraction() {
    return *current;
}

std::optional<QString> WithPassword::AskSecret(const commands::SecretRequest& request) {
    if (request.kind != commands::SecretKind::Password) {
        // A token PIN asked during the batch still goes to the command's own source.
        return interaction_.AskSecret(request);
    }
    // A buffer of its own, which the use case wipes.
    return QString(password_.text().constData(), password_.text().size());
}

}  // namespace cli
