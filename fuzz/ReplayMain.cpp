// Replays a fuzz target's committed corpus through the same entry function,
// built with the normal compiler, so the normal test run covers every seed
// (and every finding added to the corpus).

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main() {
    const QDir corpus(QStringLiteral(CHANCELA_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no corpus files in %s\n", CHANCELA_CORPUS_DIR);
        return 1;
    }
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        std::printf("replayed %s (%lld bytes)\n", qPrintable(name), static_cast<long long>(bytes.size()));
    }
    return 0;
}
