/*
 * Supplies passwords and PINs from a descriptor, an environment variable or the terminal, in that
 * order. The constructor only parses the options; the first request reads the given secret and
 * keeps it, and later requests get copies of it. The terminal is asked only when nothing was given
 * and --no-input is absent. SecretFor joins this to the command layer by turning its request into
 * a Password or Pin call. Buffers that held a secret are overwritten before they are let go.
 */
#include "CoreOnly.h"

#include "Secrets.h"

#include "Arguments.h"
#include "ExitCode.h"
#include "Output.h"
#include "Terminal.h"

#include "SystemError.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace cli {
namespace {

constexpr qsizetype kLongestSecret = 64 * 1024;

// A deep copy: the two owners wipe their own characters.
SecretText CopyOf(const SecretText& secret) {
    // SecretText cannot be copied, so the characters pass through UTF-8 into a new buffer, and
    // FromUtf8 wipes the bytes in between.
    QByteArray utf8 = secret.text().toUtf8();
    return SecretText::FromUtf8(std::move(utf8));
}

// The first line of what was given; the rest (a second line) is not part
// of the secret.
SecretText FirstLine(QByteArray&& bytes) {
    // "abc\r\nxyz" becomes "abc": the cut at the line end leaves "abc\r", then the carriage return
    // goes. Without a line end the whole input is kept, less a final carriage return.
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0) {
        // Overwritten before truncate, which only shortens the array and can leave the old bytes
        // in its memory.
        OPENSSL_cleanse(bytes.data() + end, static_cast<std::size_t>(bytes.size() - end));
        bytes.truncate(end);
    }
    if (bytes.endsWith('\r')) {
        bytes[bytes.size() - 1] = '\0';
        bytes.chop(1);
    }
    return SecretText::FromUtf8(std::move(bytes));
}

// --password-fd N and --password-env NAME, or --pin-fd and --pin-env; noun
// with its article for the messages ("a senha", "o PIN").
void ParseGiven(const Arguments& arguments, const QString& kind, const QString& noun, std::optional<int>& fd,
                QString& environmentName) {
    // kind "pin" gives "--pin-fd" and "--pin-env". With neither option, fd and environmentName
    // stay as they were, which later means asking at the terminal.
    const QString fdOption = QStringLiteral("--%1-fd").arg(kind);
    const QString envOption = QStringLiteral("--%1-env").arg(kind);
    const bool hasFd = arguments.Has(fdOption);
    const bool hasEnv = arguments.Has(envOption);
    if (hasFd && hasEnv) {
        throw UsageError(QStringLiteral("Dê %1 por %2 ou por %3, não pelos dois.").arg(noun, fdOption, envOption));
    }
    if (hasFd) {
        const QString text = arguments.Value(fdOption);
        bool ok = false;
        const int number = text.toInt(&ok);
        // Only the number's form is checked; a descriptor that is not open shows up when it is
        // read.
        if (!ok || number < 0) {
            throw UsageError(QStringLiteral("%1 espera o número de um descritor aberto, não \"%2\".").arg(fdOption, text));
        }
        fd = number;
    }
    if (hasEnv) {
        environmentName = arguments.Value(envOption);
        // An environment variable's name cannot contain "=", so NAME=value given by mistake is
        // refused here.
        if (environmentName.isEmpty() || environmentName.contains(QLatin1Char('='))) {
            throw UsageError(QStringLiteral("%1 espera o nome de uma variável de ambiente.").arg(envOption));
        }
    }
}

}  // namespace

// Takes ownership of fd: it is closed on success and on failure alike, so it can be read only
// once. SecretSource keeps the result for that reason.
SecretText ReadSecretFromDescriptor(int fd) {
    // One buffer of the largest size, so reading never reallocates and
    // leaves a copy behind.
    QByteArray bytes(kLongestSecret + 1, '\0');
    qsizetype filled = 0;
    int error = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved now, because close() below may change errno.
            error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        // Stops at the first line end instead of waiting for the end of input, so a writer that
        // keeps its pipe open does not block the command.
        const bool lineEnded = std::memchr(bytes.constData() + filled, '\n', static_cast<size_t>(got)) != nullptr;
        filled += got;
        if (lineEnded) {
            break;
        }
    }
    ::close(fd);
    if (error != 0) {
        Wipe(bytes);
        throw InputFailure(QStringLiteral("Não foi possível ler a senha do descritor %1: %2.")
                               .arg(fd)
                               .arg(certservice::SystemErrorPhrase(error)));
    }
    // The buffer has one byte more than the limit so that excess shows: 65536 bytes read are
    // accepted, 65537 are refused. The count covers everything read, a line end included.
    if (filled > kLongestSecret) {
        Wipe(bytes);
        throw InputFailure(QStringLiteral("O descritor %1 não traz uma senha: passa de 64 KiB.").arg(fd));
    }
    OPENSSL_cleanse(bytes.data() + filled, static_cast<std::size_t>(bytes.size() - filled));
    bytes.truncate(filled);
    return FirstLine(std::move(bytes));
}

// Both pairs of options are checked here, before a secret is read or asked for. A password and a
// PIN can each come from their own source.
SecretSource::SecretSource(const Arguments& arguments) : noInput_(arguments.Has(QStringLiteral("--no-input"))) {
    ParseGiven(arguments, QStringLiteral("password"), QStringLiteral("a senha"), password_.fd,
               password_.environmentName);
    ParseGiven(arguments, QStringLiteral("pin"), QStringLiteral("o PIN"), pin_.fd, pin_.environmentName);
}

// Returns a copy of the given secret, or nothing when no source was named. given.read must be kept
// after the first call: the descriptor is closed and the variable removed by then, so a second
// read would fail.
std::optional<SecretText> SecretSource::GivenSecret(Given& given, const QString& noun) {
    if (!given.read && given.fd) {
        given.read = ReadSecretFromDescriptor(*given.fd);
    }
    if (!given.read && !given.environmentName.isEmpty()) {
        const QByteArray name = given.environmentName.toLocal8Bit();
        char* value = std::getenv(name.constData());
        // A named variable that is not set is an error; the terminal is not tried in its place.
        if (value == nullptr) {
            throw InputFailure(QStringLiteral("A variável de ambiente %1 não está definida: não há %2.")
                                   .arg(given.environmentName, noun));
        }
        // Copied before the environment's own bytes are overwritten below. Unlike a descriptor's,
        // this value is taken whole, line ends included.
        QByteArray bytes(value, static_cast<qsizetype>(std::strlen(value)));
        // The process's own copy goes now: a child started later does not
        // inherit it, and no later read finds it in memory.
        OPENSSL_cleanse(value, std::strlen(value));
        ::unsetenv(name.constData());
        given.read = SecretText::FromUtf8(std::move(bytes));
    }
    if (!given.read) {
        return std::nullopt;
    }
    return CopyOf(*given.read);
}

// A given password is returned at once, without confirmation even when confirmTwice is set: only
// typing can go wrong unseen.
SecretText SecretSource::Password(const QString& prompt, bool confirmTwice) {
    if (std::optional<SecretText> given = GivenSecret(password_, QStringLiteral("senha"))) {
        return std::move(*given);
    }
    // Tested after the given sources, so --no-input still works with --password-fd or
    // --password-env.
    if (noInput_) {
        throw InputFailure(QStringLiteral("É preciso uma senha, mas --no-input não deixa pedi-la: use --password-fd N ou "
                                          "--password-env NOME."));
    }
    std::optional<QByteArray> typed = AskOnTerminal(prompt, true);
    if (!typed) {
        throw InputFailure(QStringLiteral("Não há terminal para pedir a senha: use --password-fd N ou --password-env NOME."));
    }
    SecretText first = SecretText::FromUtf8(std::move(*typed));
    if (confirmTwice) {
        std::optional<QByteArray> again = AskOnTerminal(QStringLiteral("Repita a senha: "), true);
        // A second prompt that gets no answer counts as an empty entry, so it does not match a
        // password that was typed.
        const SecretText second = again ? SecretText::FromUtf8(std::move(*again)) : SecretText();
        if (!(first == second)) {
            throw InputFailure(QStringLiteral("As duas senhas digitadas não são iguais."));
        }
    }
    return first;
}

// Same order of sources as Password, but typed once. tokenLabel serves the error messages only: a
// PIN given by option is returned for whichever token asks.
SecretText SecretSource::Pin(const QString& prompt, const QString& tokenLabel) {
    if (std::optional<SecretText> given = GivenSecret(pin_, QStringLiteral("PIN"))) {
        return std::move(*given);
    }
    if (noInput_) {
        throw InputFailure(QStringLiteral("É preciso o PIN do token \"%1\", mas --no-input não deixa pedi-lo: use "
                                          "--pin-fd N ou --pin-env NOME.")
                               .arg(tokenLabel));
    }
    std::optional<QByteArray> typed = AskOnTerminal(prompt, true);
    if (!typed) {
        throw InputFailure(QStringLiteral("Não há terminal para pedir o PIN do token \"%1\": use --pin-fd N ou "
                                          "--pin-env NOME.")
                               .arg(tokenLabel));
    }
    return SecretText::FromUtf8(std::move(*typed));
}

// For a PIN, owner is the token's label; for a password it is the file to name, and when empty the
// request's own prompt is used. newSecret becomes confirmTwice, so a new password is typed twice.
QString SecretFor(SecretSource& source, const commands::SecretRequest& request) {
    // The terminal's prompt is the window's label and a space; a file's
    // password names the file.
    // Names in a prompt are others' (a token's label, a file's name): one
    // line, whatever they hold.
    const SecretText secret =
        request.kind == commands::SecretKind::TokenPin
            ? source.Pin(Visible(request.prompt) + QLatin1Char(' '), request.owner)
            : source.Password(request.owner.isEmpty()
                                  ? Visible(request.prompt) + QLatin1Char(' ')
                                  : QStringLiteral("Senha do arquivo \"%1\": ").arg(Visible(request.owner)),
                              request.newSecret);
    // A buffer of its own, which the caller wipes.
    return QString(secret.text().constData(), secret.text().size());
}

}  // namespace cli
