#pragma once

// How the window asks for a token's PIN: a masked prompt naming the token
// ("PIN do token "…":"), and a Yes/No question before the final try. The
// service may ask from a worker thread; the dialogs bring the question to
// the GUI thread.

class Dialogs;

void InstallTokenPinPrompt(Dialogs& dialogs);
