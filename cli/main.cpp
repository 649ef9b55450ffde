// chancela-cli: the window's operations from a shell, over the same
// service, stores, keys and settings.

#include "CoreOnly.h"

#include "Arguments.h"
#include "CommandTable.h"
#include "Completion.h"
#include "Confirmation.h"
#include "ExitCode.h"
#include "Interruption.h"
#include "Output.h"
#include "ToolInteraction.h"

#include "FileNames.h"
#include "ServiceEnvironment.h"
#include "Tokens.h"

#include <QCoreApplication>

#include <cstdio>
#include <sys/prctl.h>

using namespace cli;

namespace {

// --json and --verbose shape even the report of a usage error, so they are
// looked for before the words are parsed.
bool Mentions(const QStringList& words, const QString& option) {
    for (const QString& word : words) {
        // Words after "--" are operands: in "x -- --json" the last word could be a file name, so
        // the answer is false.
        if (word == QLatin1String("--")) {
            return false;
        }
        if (word == option) {
            return true;
        }
    }
    return false;
}

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The length is counted in UTF-8 bytes, not characters: "é" is one QChar but two bytes.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void RequireOperandCount(const CommandSpec& command, const Arguments& arguments) {
    const qsizetype count = arguments.operands.size();
    // A negative maxOperands means no upper limit: with 1 and -1, five operands pass and none is
    // refused.
    if (count < command.minOperands || (command.maxOperands >= 0 && count > command.maxOperands)) {
        throw UsageError(QStringLiteral("Argumentos errados para %1. Uso: chancela-cli %1 %2 (veja chancela-cli %1 --help).")
                             .arg(command.name, command.synopsis));
    }
}

int Run(const QStringList& words, Output& output) {
    // Hidden, for the build: the completion it installs.
    if (words == QStringList{QStringLiteral("completion"), QStringLiteral("bash")}) {
        Print(stdout, BashCompletion());
        return kSuccess;
    }
    // Answered before the command is looked up, so it works without a command or with an unknown
    // one. With --json the plain line is left out, and the two fields set on output hold the
    // answer.
    if (Mentions(words, QStringLiteral("--version"))) {
        output.Set(QStringLiteral("program"), QStringLiteral("chancela-cli"));
        output.Set(QStringLiteral("version"), QStringLiteral(CHANCELA_VERSION));
        if (!Mentions(words, QStringLiteral("--json"))) {
            Print(stdout, QStringLiteral("chancela-cli %1\n").arg(QStringLiteral(CHANCELA_VERSION)));
        }
        return kSuccess;
    }
    const QString name = CommandName(words);
    const bool help = Mentions(words, QStringLiteral("--help")) || Mentions(words, QStringLiteral("-h"));
    if (name.isEmpty()) {
        if (help) {
            Print(stdout, GeneralHelp());
            return kSuccess;
        }
        // The help goes to stderr here because the call is an error; stdout stays free for
        // results.
        Print(stderr, GeneralHelp());
        throw UsageError(QStringLiteral("Falta o comando."));
    }
    const CommandSpec* command = FindCommand(name);
    if (command == nullptr) {
        throw UsageError(QStringLiteral("Comando desconhecido: %1 (veja chancela-cli --help).").arg(name));
    }
    const Arguments arguments = Parse(words, command->options);
    // Must come before the operand count, or asking a command for help without operands would end
    // as a usage error.
    if (arguments.Has(QStringLiteral("--help"))) {
        Print(stdout, HelpOf(*command));
        return kSuccess;
    }
    RequireOperandCount(*command, arguments);
    certservice::InitialiseOpenSsl();
    InstallConfirmation(arguments);
    // The objects from here on are destroyed in reverse order, also when the command throws. The
    // interaction comes first because the Scope's hooks refer to it, and the hooks are still set
    // when the TokenCommand ends.
    ToolInteraction interaction(arguments);
    const ToolInteraction::Scope interactionScope(interaction);
    // The whole batch is one command for the tokens: one PIN, one login.
    const certservice::TokenCommand tokens;
    const CommandInterruption interruption(Mentions(words, QStringLiteral("--json")));
    return command->run(arguments, output);
}

}  // namespace

int main(int argc, char** argv) {
    // No core file and no other user's debugger: the process holds passwords
    // and private keys in memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chancela"));
    QStringList words = certservice::ProgramArguments(argc, argv);
    words.removeFirst();

    // Made outside the try, so that the handler can still report through it when Run throws.
    Output output(Mentions(words, QStringLiteral("--json")), Mentions(words, QStringLiteral("--verbose")));
    int code = kSuccess;
    try {
        code = Run(words, output);
    } catch (...) {
        // By now Run's locals are gone: the PIN hooks are cleared and the interruption has ended
        // before the failure is described.
        const CommandFailure failure = DescribeCommandFailure(std::current_exception());
        output.Message(failure.message, failure.detail);
        output.Set(QStringLiteral("error"), failure.message);
        output.Set(QStringLiteral("errorCode"), failure.errorCode);
        code = failure.code;
    }
    // Reached after success and failure alike, once the final code is known.
    output.Finish(code);
    return code;
}
