#pragma once

// A password the tool read: one owner, its characters overwritten when it
// goes, so no copy of it outlives the command.

#include <QByteArray>
#include <QString>

namespace cli {

// Overwrites the bytes or characters of a buffer that only this owner holds
// (detached first, so a shared copy is not left as it was) and clears it.
void Wipe(QByteArray& bytes);
void Wipe(QString& text);

class SecretText {
public:
    SecretText() = default;
    // Takes the UTF-8 bytes over and wipes them once decoded.
    static SecretText FromUtf8(QByteArray&& utf8);
    ~SecretText() { Wipe(text_); }
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.text_ = QString(); }
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const QString& text() const noexcept { return text_; }
    bool operator==(const SecretText& other) const { return text_ == other.text_; }

private:
    QString text_;
};

}  // namespace cli
