/*
 * Keeps two process-wide callbacks, one that gives a PIN and one that agrees to a last try, and
 * calls them for the login code. With no callback set there is no PIN and no consent.
 */
#include "PinHooks.h"

#include "TokenRegistry.h"

namespace certservice {

namespace {

PinHook pinHook;
LastTryHook lastTryHook;

}  // namespace

void SetPinHook(PinHook hook) {
    pinHook = std::move(hook);
}

void SetLastTryHook(LastTryHook hook) {
    lastTryHook = std::move(hook);
}

TokenCommand::TokenCommand() {
    token::HoldTokens();
}

TokenCommand::~TokenCommand() {
    token::ReleaseTokens();
}

namespace token {

std::optional<QString> AskPin(const PinRequest& request) {
    if (!pinHook) {
        return std::nullopt;
    }
    return pinHook(request);
}

bool ConfirmLastTry() {
    return lastTryHook && lastTryHook(LastTryQuestion());
}

}  // namespace token

}  // namespace certservice
