#pragma once

// The readable value of an extension as indented lines, and its two
// renderings: one item a line, or everything on one line.

#include <QList>
#include <QString>

namespace certservice {

struct TextLine {
    int depth = 0;  // 0: an item; 1 and more: a detail of the line above
    QString text;
};
using TextLines = QList<TextLine>;

// Lines separated by CR LF (none after the last), two spaces of indentation
// per depth.
QString MultiLineText(const TextLines& lines);

// Items joined by ", "; a line ending in ":" is followed by its details after
// a space. When any item has details the items are joined by "; ", so a
// detail cannot be read as an item of its own.
QString OneLineText(const TextLines& lines);

// Appends lines one level deeper than they are.
void AppendIndented(TextLines& target, const TextLines& lines, int by = 1);

// Text taken from a certificate, with each control or formatting character
// (a line break, a direction override) replaced by U+FFFD, so a value cannot
// forge lines or reorder the text around it.
QString Printable(QString text);

// Upper-case hex: "30 03 01 01 FF" and "9F:E7:DD".
QString SpacedHex(const QByteArray& bytes);
QString ColonHex(const QByteArray& bytes);
// 16 bytes a line, as SpacedHex.
QList<QString> HexDumpLines(const QByteArray& bytes);

}  // namespace certservice
