#pragma once

// Tokens and smart cards, reached through PKCS #11 (the modules registered
// with p11-kit and those named in chancela.conf under tokens/modulos). Their
// certificates that have a key on them are listed in "My" after the stored
// ones; signing and opening envelopes with them logs in to the token, once
// per command, with the PIN asked through the hooks below.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace certservice {

// What the service needs to ask for a token's PIN.
struct PinRequest {
    QString tokenLabel;
    QString slotDescription;
    bool countLow = false;  // the token says few tries remain
    // The prompt the user sees: PIN do token "LABEL":
    QString Prompt() const { return QStringLiteral("PIN do token \"%1\":").arg(tokenLabel); }
};

// Asks for the PIN, masked; nullopt when the user cancels. The service
// wipes the text it gets once it has logged in; the hook keeps no copy.
using PinHook = std::function<std::optional<QString>(const PinRequest& request)>;
void SetPinHook(PinHook hook);

// Asks before a login that a wrong PIN would turn into a locked token
// ("Esta é a última tentativa antes de o PIN ser bloqueado. Continuar?");
// true to go on. Without a hook that try is not made.
using LastTryHook = std::function<bool(const QString& question)>;
void SetLastTryHook(LastTryHook hook);

inline QString LastTryQuestion() {
    return QStringLiteral("Esta é a última tentativa antes de o PIN ser bloqueado. Continuar?");
}

// One command's use of tokens, from its start to its end: a token logged in
// to stays logged in, so a batch of documents asks the PIN once and logs in
// once per token. When the last scope (and the last key in use) goes, every
// token is logged out and its PIN wiped. Scopes nest; any thread may hold
// one. Without a scope each key operation is a command of its own.
class TokenCommand {
public:
    TokenCommand();
    ~TokenCommand();
    TokenCommand(const TokenCommand&) = delete;
    TokenCommand& operator=(const TokenCommand&) = delete;
};

// The state of the modules, slots and tokens, for the tool's "tokens".
struct TokenState {
    QString label;
    QString manufacturer;
    QString model;
    QString serial;
    bool initialized = false;
    bool loginRequired = false;
    bool protectedPath = false;
    bool countLow = false;
    bool finalTry = false;
    bool locked = false;
    int certificatesWithKey = 0;
};

struct SlotState {
    unsigned long id = 0;
    QString description;
    QString manufacturer;
    bool removable = false;
    std::optional<TokenState> token;  // none in the slot
};

struct ModuleState {
    QString name;
    QString path;
    QString origin;   // the file that registered it
    QString failure;  // why it did not load; empty when it did
    std::vector<SlotState> slotList;
};

std::vector<ModuleState> DescribeTokens();

class ICertificate2;

// Where the key of a certificate listed from a token is; nullopt for a
// certificate that did not come from a token.
struct KeyOnToken {
    QString tokenLabel;
    QString tokenSerial;
    QString slotDescription;
    QString modulePath;
};
std::optional<KeyOnToken> TokenOf(const ICertificate2& certificate);

// Logs in to the token of a certificate listed from one, for the current
// TokenCommand, asking the PIN (and the last try) through the hooks on the
// calling thread: a command calls it before its long work, so that nothing
// is asked once the work runs. Nothing for a certificate not on a token, or
// a token already logged in to. Throws CertServiceError as a signature with
// the key would (token absent, PIN refused, locked, not given).
void LogInToTokenOf(const ICertificate2& certificate);

}  // namespace certservice
