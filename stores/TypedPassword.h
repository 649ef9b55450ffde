#pragma once

// A password the user typed into the prompt: one owner, its characters
// overwritten and the text cleared when the command is done with it,
// whether the service call succeeded or failed.

#include <QString>

#include <optional>

class TypedPassword {
public:
    // Takes the prompt's answer over without sharing it; a cancelled prompt
    // gives the empty password.
    explicit TypedPassword(std::optional<QString>&& answer);
    ~TypedPassword();
    TypedPassword(const TypedPassword&) = delete;
    TypedPassword& operator=(const TypedPassword&) = delete;

    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};
