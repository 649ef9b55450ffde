#include "PrivateKey.h"

#include "StoredKeys.h"
#include "token/TokenCertificates.h"
#include "token/TokenKeys.h"

namespace certservice::keys {

std::unique_ptr<PrivateKey> FindPrivateKey(const Certificate& certificate) {
    static const StoredKeys stored;
    static const token::TokenKeys tokens;
    if (ListedPlace(certificate)) {
        return tokens.KeyFor(certificate);
    }
    static const KeySource* const sources[] = {&stored, &tokens};
    for (const KeySource* source : sources) {
        if (std::unique_ptr<PrivateKey> key = source->KeyFor(certificate)) {
            return key;
        }
    }
    return nullptr;
}

std::optional<KeyPlace> ListedPlace(const Certificate& certificate) {
    return token::ListedTokenPlace(certificate);
}

QString PlaceText(const KeyPlace& place) {
    if (place.kind == KeyPlace::Kind::Token) {
        return QStringLiteral("token ") + token::TokenPlaceText(place.tokenLabel, place.slotDescription);
    }
    return QStringLiteral("repositório");
}

}  // namespace certservice::keys
