#pragma once

#include <QByteArray>
#include <QString>

namespace certservice {

// A file's bytes widened one byte to one character (U+0000..U+00FF). It holds
// the bytes themselves: the same characters as the widened form at half the
// memory, and turning it back into bytes is exact, so what the service hashes,
// signs or encrypts is the file as it is on disk.
class ContentString {
public:
    ContentString() = default;
    static ContentString FromBytes(QByteArray bytes) { return ContentString(std::move(bytes)); }

    // The widened text; every character is one byte of the content.
    QString ToQString() const { return QString::fromLatin1(bytes_); }
    // Narrowing is the exact inverse of widening. A character above U+00FF
    // has no byte and becomes '?', as any single-byte code page would do.
    static ContentString FromQString(const QString& text) { return ContentString(text.toLatin1()); }

    const QByteArray& Bytes() const noexcept { return bytes_; }
    qsizetype Size() const noexcept { return bytes_.size(); }
    bool IsEmpty() const noexcept { return bytes_.isEmpty(); }

    friend bool operator==(const ContentString&, const ContentString&) = default;

private:
    explicit ContentString(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QByteArray bytes_;
};

}  // namespace certservice
