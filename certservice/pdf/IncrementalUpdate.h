#pragma once

// The bytes appended to a PDF to change it without touching an earlier byte:
// objects, new ones and new versions of existing ones, then a
// cross-reference section of the file's own kind with /Prev to the last one,
// the trailer and the end-of-file marker. The objects' values are PDF text
// made by the caller (qpdf's unparse() or literal dictionaries).

#include "PdfFile.h"

#include <QByteArray>

#include <map>

namespace certservice::pdf {

class IncrementalUpdate {
public:
    // baseSize: the length of the file it is appended to; lastByte: that
    // file's last byte, so the update starts on a line of its own.
    IncrementalUpdate(const PdfFile& file, char lastByte);

    int NewObjectNumber() { return nextNumber_++; }
    // Appends "n g obj value endobj"; returns the offset in Bytes() where
    // value starts.
    qsizetype AddObject(QPDFObjGen object, const QByteArray& value);
    // Ends the update with its cross-reference section and trailer.
    void Finish();

    const QByteArray& Bytes() const { return bytes_; }
    QByteArray& Bytes() { return bytes_; }
    // Where a byte of the update lies in the whole file.
    qint64 FileOffset(qsizetype inUpdate) const { return baseSize_ + inUpdate; }

private:
    QByteArray TrailerKeys() const;
    QByteArray Table(const std::map<int, std::pair<int, qint64>>& entries) const;
    QByteArray StreamObject(int number, const std::map<int, std::pair<int, qint64>>& entries, bool withPrev) const;

    qint64 baseSize_;
    qint64 previous_;
    CrossReferenceKind kind_;
    mutable QPDFObjectHandle trailer_;  // qpdf's handles have no const reads
    int nextNumber_;
    QByteArray bytes_;
    std::map<int, std::pair<int, qint64>> entries_;  // number → generation, file offset
};

// A PDF name or string literal for text the program writes.
QByteArray LiteralString(const QString& text);

}  // namespace certservice::pdf
