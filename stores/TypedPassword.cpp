/*
 * Moves the answer out, then empties the caller's optional; destruction wipes the text.
 */
#include "TypedPassword.h"

#include "PasswordText.h"

TypedPassword::TypedPassword(std::optional<QString>&& answer) {
    if (answer) {
        text_ = std::move(*answer);
        answer.reset();
    }
}

TypedPassword::~TypedPassword() {
    commands::WipeText(text_);
    text_.clear();
}
