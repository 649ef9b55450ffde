/*
 * Finds the private key for a certificate by asking the key sources in a fixed order, and words
 * where a key lives for messages. ListedPlace decides the route first: a certificate with token
 * facts goes to the token source alone, while others try the held key, the store and then the
 * tokens. The token source is a shared atomic pointer that is not owned here, so it must outlive
 * the searches that use it.
 */
#include "PrivateKey.h"

#include "HeldKeys.h"
#include "StoredKeys.h"
#include "certificate/Certificate.h"

#include <atomic>

namespace certservice::keys {
namespace {

// The keys on tokens live a layer above; the service sets them at start.
std::atomic<const KeySource*> tokenKeys{nullptr};

}  // namespace

void SetTokenKeySource(const KeySource* source) {
    tokenKeys.store(source);
}

std::unique_ptr<PrivateKey> FindPrivateKey(const Certificate& certificate) {
    static const StoredKeys stored;
    const KeySource* const tokens = tokenKeys.load();
    // With no token source set, a token's certificate gets nullptr here; the held keys and the
    // store are not tried.
    if (ListedPlace(certificate)) {
        return tokens != nullptr ? tokens->KeyFor(certificate) : nullptr;
    }
    // A command signing many files unsealed it once for all of them.
    if (std::unique_ptr<PrivateKey> key = HeldKeyFor(certificate)) {
        return key;
    }
    // An exception from the store ends the search, so the tokens are asked only when the store
    // answers nullptr.
    for (const KeySource* source : {static_cast<const KeySource*>(&stored), tokens}) {
        if (source == nullptr) {
            continue;
        }
        if (std::unique_ptr<PrivateKey> key = source->KeyFor(certificate)) {
            return key;
        }
    }
    return nullptr;
}

std::optional<KeyPlace> ListedPlace(const Certificate& certificate) {
    const std::optional<TokenKeyFacts>& facts = certificate.facts().token;
    if (!facts) {
        return std::nullopt;
    }
    return KeyPlace{KeyPlace::Kind::Token, facts->tokenLabel, facts->slotDescription};
}

QString TokenPlaceText(const QString& tokenLabel, const QString& slotDescription) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside a label stays as
    // text.
    return slotDescription.isEmpty() ? QStringLiteral("\"%1\"").arg(tokenLabel)
                                     : QStringLiteral("\"%1\" (%2)").arg(tokenLabel, slotDescription);
}

QString PlaceText(const KeyPlace& place) {
    if (place.kind == KeyPlace::Kind::Token) {
        return QStringLiteral("token ") + TokenPlaceText(place.tokenLabel, place.slotDescription);
    }
    return QStringLiteral("repositório");
}

}  // namespace certservice::keys
