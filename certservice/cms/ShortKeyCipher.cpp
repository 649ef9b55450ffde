// The cipher-method functions are deprecated in OpenSSL 3 but remain the
// only way to give CMS a cipher whose key length OpenSSL does not offer.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "cms/ShortKeyCipher.h"

#include "CertService.h"
#include "OpenSslPtr.h"
#include "cms/Rc2Parameters.h"

#include <openssl/crypto.h>
#include <openssl/obj_mac.h>
#include <openssl/provider.h>

#include <cstring>
#include <mutex>

namespace certservice::cms {

namespace {

constexpr int kShortKeyBytes = 7;
constexpr int kShortKeyBits = 56;

// The cipher data of one context: OpenSSL's own cipher doing the work, and
// the IV (RC2), which our methods keep themselves.
struct State {
    EVP_CIPHER_CTX* inner;
    unsigned char iv[kRc2IvLength];
};

State* StateOf(EVP_CIPHER_CTX* ctx) {
    return static_cast<State*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
}

// OpenSSL's RC2 and RC4 from the process's own library context, where the
// legacy provider is loaded.
const EVP_CIPHER* Real(bool rc2) {
    static const EvpCipherPtr kRc2(EVP_CIPHER_fetch(nullptr, "RC2-CBC", nullptr));
    static const EvpCipherPtr kRc4(EVP_CIPHER_fetch(nullptr, "RC4", nullptr));
    return rc2 ? kRc2.get() : kRc4.get();
}

template <bool Rc2>
int Init(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int enc) {
    State* state = StateOf(ctx);
    if (Rc2 && iv != nullptr) {
        std::memcpy(state->iv, iv, kRc2IvLength);
    }
    if (key == nullptr) {
        return 1;
    }
    if (state->inner == nullptr && (state->inner = EVP_CIPHER_CTX_new()) == nullptr) {
        return 0;
    }
    const EVP_CIPHER* real = Real(Rc2);
    // The key length is the context's: 7 bytes when we made the key, else
    // what the recipient's wrapped key holds.
    if (real == nullptr || EVP_CipherInit_ex2(state->inner, real, nullptr, nullptr, enc, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(state->inner, EVP_CIPHER_CTX_get_key_length(ctx)) != 1) {
        return 0;
    }
    if (Rc2 && EVP_CIPHER_CTX_ctrl(state->inner, EVP_CTRL_SET_RC2_KEY_BITS, kShortKeyBits, nullptr) != 1) {
        return 0;
    }
    // The outer context pads; the inner one only runs the cipher.
    EVP_CIPHER_CTX_set_padding(state->inner, 0);
    return EVP_CipherInit_ex2(state->inner, nullptr, key, Rc2 ? state->iv : nullptr, enc, nullptr);
}

int DoCipher(EVP_CIPHER_CTX* ctx, unsigned char* out, const unsigned char* in, size_t length) {
    State* state = StateOf(ctx);
    if (state->inner == nullptr || length > static_cast<size_t>(INT_MAX)) {
        return 0;
    }
    int written = 0;
    return EVP_CipherUpdate(state->inner, out, &written, in, static_cast<int>(length)) == 1 &&
           static_cast<size_t>(written) == length;
}

int Cleanup(EVP_CIPHER_CTX* ctx) {
    if (State* state = StateOf(ctx); state != nullptr) {
        EVP_CIPHER_CTX_free(state->inner);
        state->inner = nullptr;
    }
    return 1;
}

int WriteRc2(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) {
    return WriteRc2Parameters(type, kRc2Version56Bits, StateOf(ctx)->iv) ? 1 : -1;
}

int ReadRc2(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) {
    return ReadRc2Parameters(type, kRc2Version56Bits, StateOf(ctx)->iv) ? 1 : -1;
}

// RC4 has no parameters; OpenSSL writes, and expects, an empty OCTET STRING.
int WriteRc4(EVP_CIPHER_CTX*, ASN1_TYPE* type) {
    unsigned char none = 0;
    return ASN1_TYPE_set_octetstring(type, &none, 0) == 1 ? 1 : -1;
}

EVP_CIPHER* MakeMethod(bool rc2) {
    EVP_CIPHER* method = EVP_CIPHER_meth_new(rc2 ? NID_rc2_cbc : NID_rc4, rc2 ? 8 : 1, kShortKeyBytes);
    if (method == nullptr) {
        return nullptr;
    }
    const unsigned long flags = EVP_CIPH_VARIABLE_LENGTH |
                                (rc2 ? EVP_CIPH_CBC_MODE | EVP_CIPH_CUSTOM_IV : EVP_CIPH_STREAM_CIPHER);
    const bool made = EVP_CIPHER_meth_set_iv_length(method, rc2 ? kRc2IvLength : 0) == 1 &&
                      EVP_CIPHER_meth_set_flags(method, flags) == 1 &&
                      EVP_CIPHER_meth_set_init(method, rc2 ? Init<true> : Init<false>) == 1 &&
                      EVP_CIPHER_meth_set_do_cipher(method, DoCipher) == 1 &&
                      EVP_CIPHER_meth_set_cleanup(method, Cleanup) == 1 &&
                      EVP_CIPHER_meth_set_impl_ctx_size(method, sizeof(State)) == 1 &&
                      EVP_CIPHER_meth_set_set_asn1_params(method, rc2 ? WriteRc2 : WriteRc4) == 1 &&
                      (!rc2 || EVP_CIPHER_meth_set_get_asn1_params(method, ReadRc2) == 1);
    if (!made) {
        EVP_CIPHER_meth_free(method);
        return nullptr;
    }
    return method;
}

struct Methods {
    EVP_CIPHER* rc2 = nullptr;
    EVP_CIPHER* rc4 = nullptr;
    OSSL_LIB_CTX* context = nullptr;
};

// Made once and kept for the process: OpenSSL's name table holds the RC2
// method from then on.
const Methods& TheMethods() {
    static const Methods methods = [] {
        Methods made;
        made.rc2 = MakeMethod(true);
        made.rc4 = MakeMethod(false);
        made.context = OSSL_LIB_CTX_new();
        if (made.context != nullptr && OSSL_PROVIDER_load(made.context, "default") == nullptr) {
            OSSL_LIB_CTX_free(made.context);
            made.context = nullptr;
        }
        // Reading: CMS looks the content cipher up by its OID in OpenSSL's
        // name table, and only then fetches by name. Registering our RC2
        // there changes nothing in the process's own context (the fetch
        // still finds the legacy provider's RC2, as before), and in ours it
        // is the RC2 that CMS uses. The built-in table is filled first so
        // that ours is the entry that stays.
        if (made.rc2 != nullptr) {
            OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
            EVP_add_cipher(made.rc2);
        }
        return made;
    }();
    if (methods.rc2 == nullptr || methods.rc4 == nullptr || methods.context == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar as cifras RC2 e RC4 de 56 bits."));
    }
    return methods;
}

}  // namespace

const EVP_CIPHER* ShortKeyCipher(int algorithm) {
    const Methods& methods = TheMethods();
    return algorithm == EncryptionAlgorithm::Rc2 ? methods.rc2 : methods.rc4;
}

OSSL_LIB_CTX* ShortKeyLibraryContext() {
    return TheMethods().context;
}

}  // namespace certservice::cms
