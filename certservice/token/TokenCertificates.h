#pragma once

// The certificates of the tokens present now that have a private key on
// their token, as "My" lists them after its stored ones. A token's
// certificates without a key (its CA chain) are not among them.

#include "certificate/Certificate.h"
#include "keys/PrivateKey.h"
#include "storage/StoreRepository.h"
#include "LoadedModule.h"

#include <QByteArray>

#include <vector>

namespace certservice::token {

struct TokenCertificate {
    QByteArray der;
    TokenKeyFacts key;
};

// Whether a key object and a certificate share their CKA_ID (an empty one
// ties nothing).
bool SameKeyId(const PKCS11_KEY& key, const PKCS11_CERT& certificate);

// Whether a certificate of the token in slot has its key there: a private
// or public key object with its CKA_ID; or, while the token hides its
// private objects until a login, an end-entity certificate, whose key the
// login then shows. The caller holds the token lock.
bool HasKeyOnToken(PKCS11_SLOT* slot, const PKCS11_CERT& certificate, bool hidesPrivateObjects);

// Module by module, slot by slot as the modules give them, and on each
// token in the order of the key ids. A token that cannot be read is logged
// and left out.
std::vector<TokenCertificate> CertificatesWithKeys();

// The store facts of a token's certificate listed in "My" at position:
// a private key, its place, and the properties a stored one has, the
// token's name first.
StoreFacts FactsOfTokenCertificate(const TokenCertificate& certificate, int position);

// The other certificates on the token of a certificate listed from it (its
// CA chain, as tokens carry it), for building its chain; none for any other
// certificate, or when the token is gone.
std::vector<X509Ptr> TokenCompanions(const Certificate& certificate);

// The text of the KeyProviderInfo property: "LABEL" (SLOT DESCRIPTION).
using keys::TokenPlaceText;

// The certificates with a key on a token, after the stored rows of "My".
// One that is stored too keeps its stored place and gets its key from the
// token.
void AddTokenCertificates(std::vector<storage::StoredCertificate>& rows);

}  // namespace certservice::token
