/*
 * Describes the modules, slots and tokens for display, and tells which token a certificate's key
 * is on. DescribeTokens first copies names and flags into plain state objects, then goes over
 * CertificatesWithKeys to count the certificates on each token. TokenOf needs no token access: it
 * reads the facts the certificate already carries.
 */
#include "Tokens.h"

#include "certificate/Certificate.h"
#include "TokenCertificates.h"
#include "TokenRegistry.h"

namespace certservice {

std::vector<ModuleState> DescribeTokens() {
    // Held over both passes, so other threads' token work cannot come between the description and
    // the count. CertificatesWithKeys locks again, which the recursive mutex allows.
    const auto lock = token::LockTokens();
    std::vector<ModuleState> states;
    for (token::LoadedModule* module : token::CurrentModules()) {
        // Added before anything is known to work, so a module that failed to load is still shown,
        // with its failure.
        ModuleState& state = states.emplace_back();
        state.name = module->entry().name;
        state.path = module->entry().path;
        state.origin = module->entry().origin;
        state.failure = module->failure();
        for (unsigned int s = 0; s < module->slotCount(); ++s) {
            PKCS11_SLOT* slot = module->slotAt(s);
            SlotState& slotState = state.slotList.emplace_back();
            slotState.id = PKCS11_get_slotid_from_slot(slot);
            slotState.description = token::Pkcs11Text(slot->description);
            slotState.manufacturer = token::Pkcs11Text(slot->manufacturer);
            slotState.removable = slot->removable != 0;
            // An empty slot stays in the list with its token unset, which the count below relies
            // on.
            if (slot->token == nullptr) {
                continue;
            }
            const token::TokenFlags flags = module->FlagsOf(slotState.id);
            TokenState tokenState;
            tokenState.label = token::Pkcs11Text(slot->token->label);
            tokenState.manufacturer = token::Pkcs11Text(slot->token->manufacturer);
            tokenState.model = token::Pkcs11Text(slot->token->model);
            tokenState.serial = token::Pkcs11Text(slot->token->serialnr);
            tokenState.initialized = flags.initialized;
            tokenState.loginRequired = flags.loginRequired;
            tokenState.protectedPath = flags.protectedPath;
            tokenState.countLow = flags.countLow;
            tokenState.finalTry = flags.finalTry;
            tokenState.locked = flags.locked;
            slotState.token = tokenState;
        }
    }
    // Counted from the one list "My" shows.
    for (const token::TokenCertificate& certificate : token::CertificatesWithKeys()) {
        for (ModuleState& state : states) {
            for (SlotState& slot : state.slotList) {
                // Slot ids are unique only within one module, as two modules may both have a slot
                // 0, so the path must match too. The token is tested last and guards the
                // increment.
                if (state.path == certificate.key.modulePath && slot.id == certificate.key.slotId && slot.token) {
                    ++slot.token->certificatesWithKey;
                }
            }
        }
    }
    return states;
}

std::optional<KeyOnToken> TokenOf(const ICertificate2& certificate) {
    const auto* own = dynamic_cast<const Certificate*>(&certificate);
    // The cast gives null for another implementation of the interface, which has no facts to read;
    // a certificate without a token key gets the same empty answer.
    if (own == nullptr || !own->facts().token) {
        return std::nullopt;
    }
    const TokenKeyFacts& facts = *own->facts().token;
    return KeyOnToken{facts.tokenLabel, facts.tokenSerial, facts.slotDescription, facts.modulePath};
}

}  // namespace certservice
