#pragma once

// RC2 and RC4 with 56-bit (7-byte) keys. OpenSSL has no cipher of that key
// length, and CMS takes the content key's length from the cipher, so these
// are small cipher methods of our own whose work is done by OpenSSL's RC2 and
// RC4 (legacy provider): only the key length and, for RC2, the parameter
// encoding (effective key bits 56, RFC 2268 version 52) are ours.
//
// CMS fetches a cipher by name before it uses the one it was given, which
// would replace ours by OpenSSL's 128-bit one. Messages with these ciphers
// are therefore made and read in a library context of their own that holds
// only the default provider: there the fetch finds no RC2 or RC4, and CMS
// uses our method.

#include <openssl/evp.h>
#include <openssl/types.h>

namespace certservice::cms {

// The 56-bit cipher method of EncryptionAlgorithm Rc2 or Rc4; lives for the
// whole process.
const EVP_CIPHER* ShortKeyCipher(int algorithm);

// The library context (default provider only) in which messages with a
// short-key cipher are made and read.
OSSL_LIB_CTX* ShortKeyLibraryContext();

}  // namespace certservice::cms
