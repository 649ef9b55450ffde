/*
 * Finds a command's password and hands each caller its own copy. The PasswordSource constructor
 * checks only the form of the options; nothing is read before the first call of PasswordFor. That
 * call tries the password already kept, then the descriptor, then the environment variable, then
 * the terminal. Reading uses up the first two sources (the descriptor is closed, the variable
 * unset), so their password stays in given_ for later calls. A typed password is not kept, and the
 * next call asks again.
 */
#include "CoreOnly.h"

#include "Passwords.h"

#include "Arguments.h"
#include "ExitCode.h"
#include "Terminal.h"

#include "SystemError.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace cli {
namespace {

// Counts every byte taken in, the line end included. The read buffer has one byte more: 65536
// bytes are accepted, and a 65537th shows that the input is too long.
constexpr qsizetype kLongestPassword = 64 * 1024;

// A deep copy: the two owners wipe their own characters.
SecretText CopyOf(const SecretText& secret) {
    // SecretText cannot be copied, so the text goes through a temporary UTF-8 buffer, which
    // FromUtf8 wipes.
    QByteArray utf8 = secret.text().toUtf8();
    return SecretText::FromUtf8(std::move(utf8));
}

// The first line of what was given; the rest (a second line) is not part
// of the password.
SecretText FirstLine(QByteArray&& bytes) {
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0) {
        // Overwritten before the cut, since truncate only shortens the size and a later Wipe
        // reaches no further than that. For "abc\r\nxyz", end is 4: the bytes from 4 on are
        // cleared, then the '\r' goes, and "abc" is left.
        OPENSSL_cleanse(bytes.data() + end, static_cast<std::size_t>(bytes.size() - end));
        bytes.truncate(end);
    }
    if (bytes.endsWith('\r')) {
        bytes[bytes.size() - 1] = '\0';
        bytes.chop(1);
    }
    return SecretText::FromUtf8(std::move(bytes));
}

}  // namespace

SecretText ReadPasswordFromDescriptor(int fd) {
    // One buffer of the largest size, so reading never reallocates and
    // leaves a copy behind.
    QByteArray bytes(kLongestPassword + 1, '\0');
    qsizetype filled = 0;
    int error = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        // A signal came before any data: nothing was lost, so the same read is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Kept at once, because the close after the loop can change errno.
            error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        // Searches the new bytes only; an earlier line end would have ended the loop. Stopping
        // here keeps a pipe whose writer stays open from blocking the command.
        const bool lineEnded = std::memchr(bytes.constData() + filled, '\n', static_cast<size_t>(got)) != nullptr;
        filled += got;
        if (lineEnded) {
            break;
        }
    }
    ::close(fd);
    // A failed read drops what came before it, so part of a password is never used as the whole.
    if (error != 0) {
        Wipe(bytes);
        throw InputFailure(QStringLiteral("Não foi possível ler a senha do descritor %1: %2.")
                               .arg(fd)
                               .arg(certservice::SystemErrorPhrase(error)));
    }
    if (filled > kLongestPassword) {
        Wipe(bytes);
        throw InputFailure(QStringLiteral("O descritor %1 não traz uma senha: passa de 64 KiB.").arg(fd));
    }
    OPENSSL_cleanse(bytes.data() + filled, static_cast<std::size_t>(bytes.size() - filled));
    bytes.truncate(filled);
    return FirstLine(std::move(bytes));
}

PasswordSource::PasswordSource(const Arguments& arguments) : noInput_(arguments.Has(QStringLiteral("--no-input"))) {
    const bool hasFd = arguments.Has(QStringLiteral("--password-fd"));
    const bool hasEnv = arguments.Has(QStringLiteral("--password-env"));
    if (hasFd && hasEnv) {
        throw UsageError(QStringLiteral("Dê a senha por --password-fd ou por --password-env, não pelos dois."));
    }
    if (hasFd) {
        const QString text = arguments.Value(QStringLiteral("--password-fd"));
        bool ok = false;
        const int fd = text.toInt(&ok);
        // "abc" and "-1" are refused here, while 0 (standard input) passes. Whether the descriptor
        // is open shows only when it is read.
        if (!ok || fd < 0) {
            throw UsageError(QStringLiteral("--password-fd espera o número de um descritor aberto, não \"%1\".").arg(text));
        }
        fd_ = fd;
    }
    if (hasEnv) {
        environmentName_ = arguments.Value(QStringLiteral("--password-env"));
        // An empty name must stop here: PasswordFor takes an empty environmentName_ to mean that
        // the option was not given.
        if (environmentName_.isEmpty() || environmentName_.contains(QLatin1Char('='))) {
            throw UsageError(QStringLiteral("--password-env espera o nome de uma variável de ambiente."));
        }
    }
}

SecretText PasswordSource::PasswordFor(const QString& prompt, bool confirmTwice) {
    if (given_) {
        return CopyOf(*given_);
    }
    if (fd_) {
        given_ = ReadPasswordFromDescriptor(*fd_);
        return CopyOf(*given_);
    }
    if (!environmentName_.isEmpty()) {
        const QByteArray name = environmentName_.toLocal8Bit();
        char* value = std::getenv(name.constData());
        // Only an unset variable fails; one set to nothing gives an empty password.
        if (value == nullptr) {
            throw InputFailure(QStringLiteral("A variável de ambiente %1 não está definida: não há senha.")
                                   .arg(environmentName_));
        }
        // Copied before the cleanse below, since value points into the environment itself.
        QByteArray bytes(value, static_cast<qsizetype>(std::strlen(value)));
        // The process's own copy goes now: a child started later does not
        // inherit it, and no later read finds it in memory.
        OPENSSL_cleanse(value, std::strlen(value));
        ::unsetenv(name.constData());
        given_ = SecretText::FromUtf8(std::move(bytes));
        return CopyOf(*given_);
    }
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
        // With no second answer an empty secret is compared, which does not match a first one that
        // has text.
        const SecretText second = again ? SecretText::FromUtf8(std::move(*again)) : SecretText();
        if (!(first == second)) {
            throw InputFailure(QStringLiteral("As duas senhas digitadas não são iguais."));
        }
    }
    return first;
}

}  // namespace cli
