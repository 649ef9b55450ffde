/*
 * Opens a PKCS #12 file with a password and returns its certificates, each with the private key
 * that matches it. ReadPkcs12 parses the file, has its derivation costs checked, finds which form
 * of the password verifies the MAC, and then lets TakeContents and TakeBags collect certificates
 * and keys into a Contents. Pair joins the two lists at the end. The walk reports failures as a
 * WalkFailure and does not throw for them, so that ReadPkcs12 can decide between a wrong password
 * and a damaged file.
 */
#include "Pkcs12Reader.h"

#include "certificate/CertificateDer.h"
#include "CertServiceError.h"
#include "Pkcs12DerivationCost.h"
#include "SecretPassword.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>

#include <optional>

namespace certservice::storeio {

namespace {

// A password as PKCS #12 passes it: none at all (zero-length) differs from
// the empty text (two zero bytes once in BMPString) for the legacy
// algorithms and the MAC.
struct Pass {
    const char* text;
    int length;
};

QString WrongPassword() { return QStringLiteral("A senha está incorreta."); }

QString DamagedFile(const QString& fileName) {
    return QStringLiteral("O arquivo PFX \"%1\" está danificado ou incompleto.").arg(fileName);
}

// Certificates and keys are gathered apart, in the order of the bags, because a key may come
// before its certificate or sit in another part.
struct Contents {
    std::vector<X509Ptr> certificates;
    std::vector<EvpPkeyPtr> keys;
};

// Why a walk over the bags stopped: a part that does not decrypt points to
// the password, anything else to the file.
enum class WalkFailure { None, Decryption, Structure };

// Adds what one level of bags holds to contents and stops at the first failure. Contents may then
// be partly filled, so a caller must discard it unless the result is None.
WalkFailure TakeBags(const STACK_OF(PKCS12_SAFEBAG) * bags, Pass pass, Contents& contents, int depth) {
    if (depth > 4) {
        return WalkFailure::Structure;
    }
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_keyBag: {
            // This key is not encrypted, so a failure cannot come from the password and counts as
            // damage.
            EvpPkeyPtr key(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag)));
            if (!key) {
                return WalkFailure::Structure;
            }
            contents.keys.push_back(std::move(key));
            break;
        }
        case NID_pkcs8ShroudedKeyBag: {
            Pkcs8PrivKeyInfoPtr info(PKCS12_decrypt_skey(bag, pass.text, pass.length));
            if (!info) {
                return WalkFailure::Decryption;
            }
            EvpPkeyPtr key(EVP_PKCS82PKEY(info.get()));
            if (!key) {
                // A wrong password can by chance give bytes that parse as a key container but hold
                // no usable key, so this too points to the password.
                return WalkFailure::Decryption;
            }
            contents.keys.push_back(std::move(key));
            break;
        }
        case NID_certBag: {
            if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) {
                break;  // SDSI certificates: nothing a store keeps
            }
            X509Ptr certificate(PKCS12_SAFEBAG_get1_cert(bag));
            if (!certificate) {
                return WalkFailure::Structure;
            }
            contents.certificates.push_back(std::move(certificate));
            break;
        }
        case NID_safeContentsBag: {
            const WalkFailure nested = TakeBags(PKCS12_SAFEBAG_get0_safes(bag), pass, contents, depth + 1);
            if (nested != WalkFailure::None) {
                return nested;
            }
            break;
        }
        default:
            break;  // CRL and secret bags are not kept
        }
    }
    return WalkFailure::None;
}

// Opens each part of the file with one password and passes its bags to TakeBags. The budget may
// throw from here, between opening an encrypted part and decrypting the keys inside it.
WalkFailure TakeContents(const PKCS12* p12, Pass pass, Contents& contents, DerivationBudget& budget) {
    Pkcs7StackPtr safes(PKCS12_unpack_authsafes(p12));
    if (!safes) {
        return WalkFailure::Structure;
    }
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        SafeBagStackPtr bags;
        const int nid = OBJ_obj2nid(safe->type);
        if (nid == NID_pkcs7_data) {
            bags.reset(PKCS12_unpack_p7data(safe));
            if (!bags) {
                return WalkFailure::Structure;
            }
        } else if (nid == NID_pkcs7_encrypted) {
            bags.reset(PKCS12_unpack_p7encdata(safe, pass.text, pass.length));
            if (!bags) {
                return WalkFailure::Decryption;
            }
            // Keys inside an encrypted part show their counts only now.
            budget.SpendKeys(bags.get());
        } else {
            continue;  // public-key protected parts: no key to open them with
        }
        const WalkFailure failure = TakeBags(bags.get(), pass, contents, 0);
        if (failure != WalkFailure::None) {
            return failure;
        }
    }
    return WalkFailure::None;
}

// Takes contents by value because keys are moved out of it as they find their certificate. With an
// end certificate, two CA certificates and one key, the entry the key matches receives it and the
// others keep a null key.
FoundCertificates Pair(Contents contents, const QString& fileName) {
    FoundCertificates found;
    found.reserve(contents.certificates.size());
    for (X509Ptr& certificate : contents.certificates) {
        FoundCertificate& entry = found.emplace_back();
        entry.der = CertificateDer(certificate.get());
        if (entry.der.isEmpty()) {
            ThrowOpenSslError(ErrorKind::Damaged, DamagedFile(fileName));
        }
        for (EvpPkeyPtr& key : contents.keys) {
            // A key already handed out is null and is skipped. If two certificates share a key,
            // the first in file order gets it.
            if (key && X509_check_private_key(certificate.get(), key.get()) == 1) {
                entry.privateKey = std::move(key);
                break;
            }
        }
    }
    ERR_clear_error();  // the failed matches above leave reasons behind
    // A key still present here matched no certificate, and the whole file is refused rather than
    // the key being dropped silently.
    for (const EvpPkeyPtr& key : contents.keys) {
        if (key) {
            throw CertServiceError(ErrorKind::Damaged,
                QStringLiteral("O arquivo PFX \"%1\" tem uma chave privada sem o certificado dela.").arg(fileName));
        }
    }
    return found;
}

}  // namespace

FoundCertificates ReadPkcs12(QByteArrayView der, const QString& fileName, const QString& password) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &cursor, static_cast<long>(der.size())));
    // The cursor must end exactly at the last byte; bytes after the structure count as damage.
    if (!p12 || cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        ThrowOpenSslError(ErrorKind::Damaged, DamagedFile(fileName));
    }
    DerivationBudget budget(fileName);
    // Comes before the first use of the password, since verifying the MAC already runs a
    // derivation.
    RefuseCostlyPkcs12(p12.get(), budget);
    // The candidates hold bare pointers into this object, so it must outlive them.
    const SecretPassword secret(password);
    std::vector<Pass> candidates;
    if (!secret.empty()) {
        candidates.push_back({secret.c_str(), secret.length()});
    } else {
        // An empty password has two forms, and both are tried, starting with no password at all.
        candidates.push_back({nullptr, 0});
        candidates.push_back({"", 0});
    }

    if (PKCS12_mac_present(p12.get())) {
        std::optional<Pass> verified;
        for (const Pass& pass : candidates) {
            if (PKCS12_verify_mac(p12.get(), pass.text, pass.length) == 1) {
                verified = pass;
                break;
            }
        }
        if (!verified) {
            // A MAC that fails is most often a wrong password; when the parts
            // decrypt with it all the same, the file itself was changed.
            Contents probe;
            // An empty result is not taken as proof of the password, because a file without bags
            // opens with any. The probe's contents are used for this test and then dropped.
            const bool opens = TakeContents(p12.get(), candidates.front(), probe, budget) == WalkFailure::None &&
                               (!probe.keys.empty() || !probe.certificates.empty());
            // Drained after the probe, so the detail also carries the errors that the probe left.
            const QString detail = DrainOpenSslErrors();
            if (opens) {
                throw CertServiceError(ErrorKind::Damaged,
                    QStringLiteral("O arquivo PFX \"%1\" está danificado: a verificação de integridade falhou.")
                        .arg(fileName),
                    detail);
            }
            if (secret.empty()) {
                throw CertServiceError(ErrorKind::WrongPassword,
                    QStringLiteral("O arquivo PFX \"%1\" é protegido por senha: digite a senha dele.").arg(fileName),
                    detail);
            }
            throw CertServiceError(ErrorKind::WrongPassword, WrongPassword(), detail);
        }
        // From here on only the form that verified the MAC is used, so the loop below runs once.
        candidates = {*verified};
    }

    WalkFailure failure = WalkFailure::None;
    for (const Pass& pass : candidates) {
        // A fresh Contents for each attempt keeps what a failed one collected out of the result.
        Contents contents;
        failure = TakeContents(p12.get(), pass, contents, budget);
        if (failure == WalkFailure::None) {
            // An earlier candidate may have failed before this one succeeded, and its errors must
            // not remain queued.
            ERR_clear_error();
            return Pair(std::move(contents), fileName);
        }
    }
    // With a verified MAC the password is right, so a part that does not
    // decrypt was damaged; without one it is the password that is wrong.
    if (failure == WalkFailure::Decryption && !PKCS12_mac_present(p12.get())) {
        if (secret.empty()) {
            throw CertServiceError(ErrorKind::WrongPassword,
                QStringLiteral("O arquivo PFX \"%1\" é protegido por senha: digite a senha dele.").arg(fileName),
                DrainOpenSslErrors());
        }
        throw CertServiceError(ErrorKind::WrongPassword, WrongPassword(), DrainOpenSslErrors());
    }
    // Reached for a broken structure, and for a part that does not decrypt although the MAC was
    // verified.
    ThrowOpenSslError(ErrorKind::Damaged, DamagedFile(fileName));
}

}  // namespace certservice::storeio
