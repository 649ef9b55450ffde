/*
 * Turns errno values into text for people and for diagnostics. The phrase prefers a Portuguese
 * reason written here and falls back to the C library's wording, while the detail names the failed
 * call and uses the library's wording throughout.
 */
#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace certservice {

// Returns an empty string for values without a wording here, which SystemErrorPhrase takes as its
// cue to fall back.
QString SystemErrorReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case ENOENT: return QStringLiteral("o arquivo ou a pasta não existe");
    case ENOTDIR: return QStringLiteral("uma parte do caminho não é uma pasta");
    case EISDIR: return QStringLiteral("é uma pasta, não um arquivo");
    case EROFS: return QStringLiteral("o sistema de arquivos é somente leitura");
    case ENOSPC: return QStringLiteral("o disco está cheio");
    case EDQUOT: return QStringLiteral("a cota de disco do usuário se esgotou");
    // On Linux this is the same number as EAGAIN, so a separate case for that would not compile.
    case EWOULDBLOCK: return QStringLiteral("outro programa está usando o arquivo");
    case EMFILE:
    case ENFILE: return QStringLiteral("há arquivos abertos demais");
    case ENAMETOOLONG: return QStringLiteral("o nome é longo demais");
    // Files of the program are opened without following links, and that is
    // what this value then means.
    case ELOOP: return QStringLiteral("é um link simbólico");
    case EIO: return QStringLiteral("o disco falhou ao ler ou gravar");
    case ETXTBSY: return QStringLiteral("o arquivo está em execução");
    case EFBIG: return QStringLiteral("o arquivo passou do tamanho permitido");
    case ENOMEM: return QStringLiteral("não há memória suficiente");
    default: return {};
    }
}

QString SystemErrorText(int error) {
    // strerror may reuse its buffer, so the text is copied into a QString at once.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString SystemErrorPhrase(int error) {
    const QString reason = SystemErrorReason(error);
    return reason.isEmpty() ? SystemErrorText(error) : reason;
}

QString SystemErrorDetail(const char* call, int error) {
    return QString::fromLatin1(call) + QStringLiteral(": ") + SystemErrorText(error);
}

}  // namespace certservice
