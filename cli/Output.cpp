#include "CoreOnly.h"

#include "Output.h"

#include "FileNames.h"

#include <QJsonDocument>

#include <cstdio>

namespace cli {
namespace {

void Write(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}
// UTF-8, but a file name's bytes that are none come out as they are, as
// sha256sum and ls write them (a terminal shows U+FFFD for each; JSON
// gives them as "\udcff", which Python reads back as the byte).
void Write(std::FILE* stream, const QString& text) { Write(stream, certservice::FileNameBytes(text)); }

}  // namespace

void Output::Result(const QString& line) {
    if (!json_) {
        Write(stdout, line + QLatin1Char('\n'));
    }
}

void Output::Message(const QString& text, const QString& detail) {
    Write(stderr, QStringLiteral("chancela-cli: %1\n").arg(text));
    if (verbose_ && !detail.isEmpty()) {
        Write(stderr, QStringLiteral("  (%1)\n").arg(detail));
    }
    std::fflush(stderr);
}

void Output::Append(const QString& key, const QJsonValue& value) {
    if (!json_) {
        return;
    }
    // Taken out, so that the array has one owner and grows in place: a copy
    // left in the document would be copied whole by each append, which
    // makes a batch of many files take time that grows with the square of
    // their number.
    QJsonArray array = document_.take(key).toArray();
    array.append(value);
    document_.insert(key, array);
}

void Output::Finish(int exitCode) {
    if (json_) {
        document_.insert(QStringLiteral("exitCode"), exitCode);
        Write(stdout, QJsonDocument(document_).toJson(QJsonDocument::Indented));
    }
    std::fflush(stdout);
}

}  // namespace cli
