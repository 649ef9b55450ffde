#pragma once

// A password typed by the user, from the prompt to the service and no
// further.

#include <QString>

namespace commands {

// Overwrites every character of the text with zero bytes, in its own
// buffer; the length stays. The caller keeps the text's one owner: a copy
// shared with another QString would be detached here and the other left
// as it was.
void WipeText(QString& text) noexcept;

// Wipes the text when it goes out of scope, on every way out.
class WipeOnExit {
public:
    explicit WipeOnExit(QString& text) : text_(text) {}
    ~WipeOnExit() { WipeText(text_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    QString& text_;
};

}  // namespace commands
