// Writes an unsigned PE image of about the given size in MiB, for the
// command-line benchmark's code-signing rows.

#include "CodeFiles.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("uso: bench_make_pe ARQUIVO MIB\n", stderr);
        return 2;
    }
    const qsizetype mebibytes = std::atoll(argv[2]);
    const QByteArray image = codefiles::WritePeImage(codefiles::PeBits::Pe32, mebibytes * 1024 * 1024);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(image) != image.size()) {
        std::fputs("bench_make_pe: não foi possível gravar\n", stderr);
        return 3;
    }
    return 0;
}
