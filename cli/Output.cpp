#include "CoreOnly.h"

#include "Output.h"

#include "FileNames.h"

#include <QJsonDocument>

#include <algorithm>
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

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

}  // namespace

QString Visible(QStringView text, Keep keep) {
    const auto shownAsIs = [keep](char16_t c) {
        return !IsControl(c) || (keep == Keep::kLayout && (c == u'\n' || c == u'\t'));
    };
    if (std::all_of(text.begin(), text.end(), [&](QChar c) { return shownAsIs(c.unicode()); })) {
        return text.toString();
    }
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (shownAsIs(u)) {
            shown += c;
        } else if (u == u'\r') {
            shown += QLatin1String("\\r");
        } else if (u == u'\n') {
            shown += QLatin1String("\\n");
        } else if (u == u'\t') {
            shown += QLatin1String("\\t");
        } else {
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

void Output::Result(const QString& line) {
    if (!json_) {
        Write(stdout, Visible(line, Keep::kLayout) + QLatin1Char('\n'));
    }
}

void Output::Message(const QString& text, const QString& detail) {
    Write(stderr, QStringLiteral("chancela-cli: %1\n").arg(Visible(text, Keep::kLayout)));
    if (verbose_ && !detail.isEmpty()) {
        Write(stderr, QStringLiteral("  (%1)\n").arg(Visible(detail, Keep::kLayout)));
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
