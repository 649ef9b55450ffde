#pragma once

// OpenSSL frees some buffers that held secrets without wiping them (its
// PKCS #12 key derivation leaves the password, as a BMPString repeated after
// the salt, and the derived bytes in freed heap). So every block OpenSSL
// allocates is wiped before it is freed or moved: OpenSSL's memory
// functions are replaced as the process starts, before OpenSSL allocates
// anything, by ones over the C library's malloc and free that wipe.

namespace certservice {

// Whether OpenSSL's allocations are the wiping ones in this process; false
// only when something allocated through OpenSSL before the replacement.
bool OpenSslFreesAreWiped();

}  // namespace certservice
