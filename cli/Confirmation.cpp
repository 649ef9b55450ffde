/*
 * Answers the service's confirmation questions through a hook and remembers refusals. The hook and
 * the functions share two flags: an UnaskedIsNo object sets how an unaskable question ends, and
 * the hook notes each no. A caller runs ForgetAnswers, then the operation, then AnsweredNo.
 */
#include "CoreOnly.h"

#include "Confirmation.h"

#include "Arguments.h"
#include "ExitCode.h"
#include "Terminal.h"

#include "ServiceEnvironment.h"

namespace cli {
namespace {

bool answeredNo = false;
bool unaskedIsNo = false;

bool IsYes(const QString& answer) {
    const QString word = answer.trimmed().toLower();
    return word == QLatin1String("s") || word == QLatin1String("sim") || word == QLatin1String("y") ||
           word == QLatin1String("yes");
}

}  // namespace

void InstallConfirmation(const Arguments& arguments) {
    const bool yes = arguments.Has(QStringLiteral("--yes"));
    const bool noInput = arguments.Has(QStringLiteral("--no-input"));
    // Captures two plain bools by value, since the hook may run after arguments is gone. --yes is
    // tested first and so wins over --no-input.
    certservice::SetConfirmHook([yes, noInput](const QString& question) {
        if (yes) {
            return true;
        }
        if (noInput && unaskedIsNo) {
            answeredNo = true;
            return false;
        }
        if (noInput) {
            throw InputFailure(QStringLiteral("É preciso confirmar uma alteração do repositório \"Root\", mas --no-input "
                                              "não deixa perguntar: nada foi alterado (use --yes para confirmar)."));
        }
        const std::optional<QByteArray> answer =
            AskOnTerminal(question + QStringLiteral("\n[s/N] "), false);
        if (!answer && unaskedIsNo) {
            answeredNo = true;
            return false;
        }
        if (!answer) {
            throw InputFailure(QStringLiteral("Não há terminal para confirmar a alteração do repositório \"Root\": nada "
                                              "foi alterado (use --yes para confirmar)."));
        }
        // Anything but the four accepted words is a no, including just pressing Enter.
        const bool confirmed = IsYes(QString::fromUtf8(*answer));
        // A later yes does not wipe out an earlier no; ForgetAnswers does that.
        answeredNo = answeredNo || !confirmed;
        return confirmed;
    });
}

UnaskedIsNo::UnaskedIsNo() {
    unaskedIsNo = true;
}

UnaskedIsNo::~UnaskedIsNo() {
    unaskedIsNo = false;
}

void ForgetAnswers() {
    answeredNo = false;
}

bool AnsweredNo() {
    return answeredNo;
}

}  // namespace cli
