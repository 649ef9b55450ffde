#pragma once

// The questions the service asks before a trust decision (adding to or
// removing from "Root"), put to the user on the terminal, answered by
// --yes, or refused by --no-input.

namespace cli {

struct Arguments;

// Sets the service's confirmation hook for the rest of the run. With
// --yes every question is answered yes; with --no-input a question throws
// InputFailure before anything changes; otherwise it is asked on the
// terminal (no terminal is a refusal to guess: InputFailure too).
void InstallConfirmation(const Arguments& arguments);

// While one lives, a question that cannot be asked (--no-input, no
// terminal) is answered no instead of failing: for a change that has a
// place to go without the trust (a PFX's root kept in "CA").
class UnaskedIsNo {
public:
    UnaskedIsNo();
    ~UnaskedIsNo();
    UnaskedIsNo(const UnaskedIsNo&) = delete;
    UnaskedIsNo& operator=(const UnaskedIsNo&) = delete;
};

// Forgets the answers so far; then whether a question was answered no.
void ForgetAnswers();
bool AnsweredNo();

}  // namespace cli
