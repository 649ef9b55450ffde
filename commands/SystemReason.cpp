#include "CoreOnly.h"

#include "SystemReason.h"

#include <cerrno>
#include <cstring>

namespace commands {

QString SystemReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case ENOENT: return QStringLiteral("o arquivo ou a pasta não existe");
    case ENOTDIR: return QStringLiteral("uma parte do caminho não é uma pasta");
    case EISDIR: return QStringLiteral("é uma pasta");
    case EROFS: return QStringLiteral("o sistema de arquivos é somente leitura");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("o disco está cheio");
    case EWOULDBLOCK: return QStringLiteral("outro programa está usando o arquivo");
    case EMFILE:
    case ENFILE: return QStringLiteral("há arquivos abertos demais");
    case ENAMETOOLONG: return QStringLiteral("o nome é longo demais");
    case ELOOP: return QStringLiteral("há links simbólicos demais no caminho");
    case EIO: return QStringLiteral("erro de leitura ou gravação no dispositivo");
    case ETXTBSY: return QStringLiteral("o arquivo está em execução");
    case EFBIG: return QStringLiteral("o arquivo é grande demais");
    case ENOMEM: return QStringLiteral("não há memória suficiente");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString SystemDetail(const char* call, int error) {
    return QString::fromLatin1(call) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace commands
