/*
 * Renders depth-marked lines as text, either one per row or joined into a single row, and supplies
 * the helpers that prepare their contents. Depth alone carries the structure: indentation and
 * separators are worked out from it at rendering time, so line texts need none of their own.
 */
#include "TextLines.h"

#include <algorithm>

namespace certservice {

QString MultiLineText(const TextLines& lines) {
    QString text;
    for (const TextLine& line : lines) {
        if (!text.isEmpty()) {
            text += QLatin1String("\r\n");
        }
        // Depth 2 gives four spaces before the text.
        text += QString(2 * line.depth, QLatin1Char(' ')) + line.text;
    }
    return text;
}

// The separator depends on the depth of a line and of the one before it. "A:" at 0, "b" and "c" at
// 1, then "D" at 0 give "A: b, c; D"; with every line at depth 0 the commas separate the items.
QString OneLineText(const TextLines& lines) {
    const bool nested = std::any_of(lines.cbegin(), lines.cend(),
                                    [](const TextLine& line) { return line.depth > 0; });
    const QLatin1String itemSeparator = nested ? QLatin1String("; ") : QLatin1String(", ");
    QString text;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const TextLine& line = lines.at(index);
        if (index > 0) {
            const TextLine& previous = lines.at(index - 1);
            if (line.depth > previous.depth) {
                text += QLatin1Char(' ');
            } else if (line.depth == 0) {
                text += itemSeparator;
            } else {
                text += QLatin1String(", ");
            }
        }
        text += line.text.trimmed();
    }
    return text;
}

void AppendIndented(TextLines& target, const TextLines& lines, int by) {
    for (const TextLine& line : lines) {
        target.append({line.depth + by, line.text});
    }
}

// Works on its own copy and swaps one code unit for one, so the length never changes. Tabs are
// control characters and are replaced too.
QString Printable(QString text) {
    for (QChar& character : text) {
        switch (character.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            character = QChar::ReplacementCharacter;
            break;
        default:
            break;
        }
    }
    return text;
}

QString SpacedHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString ColonHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(':').toUpper());
}

// 20 bytes give a line of 16 and one of 4, since mid() stops at the end of the data; empty input
// gives no lines.
QList<QString> HexDumpLines(const QByteArray& bytes) {
    constexpr qsizetype kBytesPerLine = 16;
    QList<QString> lines;
    for (qsizetype start = 0; start < bytes.size(); start += kBytesPerLine) {
        lines.append(SpacedHex(bytes.mid(start, kBytesPerLine)));
    }
    return lines;
}

}  // namespace certservice
