/*
 * Walks the loaded modules, slots and tokens through libp11, picks out the certificates that have
 * a key there and merges them into the rows of "My". CertificatesWithKeys collects DER bytes and
 * key location under the token lock, FactsOfTokenCertificate turns each one into store facts, and
 * AddTokenCertificates joins them to the stored rows by SHA-1. TokenCompanions goes the other way,
 * from a listed certificate back to its token, to fetch the others held there. The arrays that
 * libp11 hands out are only read while the lock is held.
 */
#include "TokenCertificates.h"

#include "certificate/CertificateDer.h"
#include "CertService.h"
#include "ServiceLog.h"
#include "StoreNames.h"
#include "TokenRegistry.h"
#include "storage/CertificateFacts.h"
#include "storage/StoreRepository.h"

#include <openssl/err.h>

#include <algorithm>
#include <cstring>

namespace certservice::token {

bool SameKeyId(const PKCS11_KEY& key, const PKCS11_CERT& certificate) {
    // The lengths are compared first, so memcmp stays within both ids. Without the test for zero,
    // any two objects lacking an id would match.
    return key.id_len == certificate.id_len && key.id_len > 0 && std::memcmp(key.id, certificate.id, key.id_len) == 0;
}

bool HasKeyOnToken(PKCS11_SLOT* slot, const PKCS11_CERT& certificate, bool hidesPrivateObjects) {
    PKCS11_KEY* keys = nullptr;
    unsigned int count = 0;
    // Private keys first, then public ones, which a token may show before a login. If one kind
    // cannot be listed, the other still decides.
    for (const bool publicKeys : {false, true}) {
        const int listed = publicKeys ? PKCS11_enumerate_public_keys(slot->token, &keys, &count)
                                      : PKCS11_enumerate_keys(slot->token, &keys, &count);
        if (listed != 0) {
            ERR_clear_error();
            continue;
        }
        for (unsigned int i = 0; i < count; ++i) {
            if (SameKeyId(keys[i], certificate)) {
                return true;
            }
        }
    }
    // X509_check_ca gives 0 only for a certificate that is not a CA. This is a presumption made
    // while private keys may be hidden; after a login only a key object counts.
    return hidesPrivateObjects && certificate.x509 != nullptr && X509_check_ca(certificate.x509) == 0;
}

std::vector<TokenCertificate> CertificatesWithKeys() {
    const auto lock = LockTokens();
    std::vector<TokenCertificate> found;
    for (LoadedModule* module : CurrentModules()) {
        for (unsigned int s = 0; s < module->slotCount(); ++s) {
            PKCS11_SLOT* slot = module->slotAt(s);
            if (slot->token == nullptr || !slot->token->initialized) {
                continue;
            }
            const unsigned long slotId = PKCS11_get_slotid_from_slot(slot);
            int loggedIn = 0;
            // If the state cannot be read, the token counts as not logged in, so its end-entity
            // certificates stay listed.
            if (PKCS11_is_logged_in(slot, 0, &loggedIn) != 0) {
                loggedIn = 0;
            }
            const bool hidesPrivateObjects = slot->token->loginRequired && !loggedIn;
            PKCS11_CERT* certificates = nullptr;
            unsigned int count = 0;
            if (PKCS11_enumerate_certs(slot->token, &certificates, &count) != 0) {
                qCWarning(chancelaLog).noquote()
                    << QStringLiteral("Os certificados do token \"%1\" não puderam ser lidos: %2")
                           .arg(Pkcs11Text(slot->token->label), DrainOpenSslErrors());
                continue;
            }
            // In the order of their key ids, which the token keeps, not in
            // the order its objects happen to come out in.
            std::vector<const PKCS11_CERT*> ordered;
            for (unsigned int c = 0; c < count; ++c) {
                ordered.push_back(&certificates[c]);
            }
            // Ids are compared byte by byte and a prefix comes first: 01, then 01 02, then 02. The
            // stable sort leaves certificates with equal ids in the token's order.
            std::stable_sort(ordered.begin(), ordered.end(), [](const PKCS11_CERT* one, const PKCS11_CERT* other) {
                return std::lexicographical_compare(one->id, one->id + one->id_len, other->id, other->id + other->id_len);
            });
            for (const PKCS11_CERT* next : ordered) {
                const PKCS11_CERT& certificate = *next;
                if (certificate.x509 == nullptr || !HasKeyOnToken(slot, certificate, hidesPrivateObjects)) {
                    continue;
                }
                TokenCertificate& listed = found.emplace_back();
                listed.der = CertificateDer(certificate.x509);
                listed.key.modulePath = module->entry().path;
                listed.key.slotId = slotId;
                listed.key.tokenLabel = Pkcs11Text(slot->token->label);
                listed.key.tokenSerial = Pkcs11Text(slot->token->serialnr);
                listed.key.slotDescription = Pkcs11Text(slot->description);
                // A copy of the bytes, since the id belongs to libp11 and the result outlives the
                // lock.
                listed.key.keyId = QByteArray(reinterpret_cast<const char*>(certificate.id),
                                              static_cast<qsizetype>(certificate.id_len));
                // A certificate that could not be encoded is taken out again, as the DER is what
                // later steps hash and compare.
                if (listed.der.isEmpty()) {
                    found.pop_back();
                }
            }
        }
    }
    ERR_clear_error();
    return found;
}

StoreFacts FactsOfTokenCertificate(const TokenCertificate& certificate, int position) {
    const storage::PreparedCertificate prepared = storage::PrepareCertificate(certificate.der);
    StoreFacts facts;
    facts.hasPrivateKey = true;
    facts.token = certificate.key;
    facts.subjectSimpleName = prepared.subjectSimpleName;
    facts.properties.append(
        {PropId::KeyProviderInfo, TokenPlaceText(certificate.key.tokenLabel, certificate.key.slotDescription).toUtf8()});
    facts.properties.append(prepared.properties);
    facts.storedSha1 = prepared.sha1;
    facts.storeName = storage::kMyStore.toString();
    facts.position = position;
    return facts;
}

std::vector<X509Ptr> TokenCompanions(const Certificate& certificate) {
    std::vector<X509Ptr> companions;
    const std::optional<TokenKeyFacts>& facts = certificate.facts().token;
    if (!facts) {
        return companions;
    }
    const auto lock = LockTokens();
    for (LoadedModule* module : CurrentModules()) {
        // Compared by key and not by text, so a module reached through a link still matches its
        // target.
        if (SameModuleKey(module->entry().path) != SameModuleKey(facts->modulePath)) {
            continue;
        }
        PKCS11_SLOT* slot = module->SlotWithId(facts->slotId);
        PKCS11_CERT* certificates = nullptr;
        unsigned int count = 0;
        // The serial number shows whether the same token is still in the slot, as another may have
        // been inserted since the listing. The null checks must stay ahead of it, and the
        // enumeration runs last, only on the right token.
        if (slot == nullptr || slot->token == nullptr || Pkcs11Text(slot->token->serialnr) != facts->tokenSerial ||
            PKCS11_enumerate_certs(slot->token, &certificates, &count) != 0) {
            break;
        }
        for (unsigned int i = 0; i < count; ++i) {
            // The certificates belong to libp11's list. The extra reference is the one X509Ptr
            // releases, so a companion stays valid after the lock is gone.
            if (certificates[i].x509 != nullptr && X509_up_ref(certificates[i].x509) == 1) {
                companions.emplace_back(certificates[i].x509);
            }
        }
        break;
    }
    ERR_clear_error();
    return companions;
}

// The certificates with a key on a token, after the stored ones. One that
// is stored too keeps its stored place and gets its key from the token.
void AddTokenCertificates(std::vector<storage::StoredCertificate>& rows) {
    for (const TokenCertificate& certificate : CertificatesWithKeys()) {
        // Positions count from 1 and go on after the rows present: with three rows the next one
        // added gets 4. A certificate merged into an existing row uses up no position.
        StoreFacts facts = FactsOfTokenCertificate(certificate, static_cast<int>(rows.size()) + 1);
        // The search also covers rows added earlier in this loop, so a certificate found on two
        // tokens appears once, with the first token's key.
        const auto stored = std::find_if(rows.begin(), rows.end(), [&](const storage::StoredCertificate& row) {
            return row.facts.storedSha1 == facts.storedSha1;
        });
        if (stored != rows.end()) {
            // A row that already has a private key keeps it; the token's key only fills a gap.
            if (!stored->facts.hasPrivateKey) {
                stored->facts.hasPrivateKey = true;
                stored->facts.token = facts.token;
            }
            continue;
        }
        rows.push_back({certificate.der, std::move(facts)});
    }
}


}  // namespace certservice::token
