#pragma once

// What every creator does before it hands out an object: OpenSSL's providers
// loaded, and the pieces that a lower layer reaches only through a slot set
// from above (Certificate::Save, written with the store formats) put in place.

namespace certservice {

// Once is enough; again is harmless. Throws CertServiceError when OpenSSL's
// providers cannot be loaded.
void StartService();

}  // namespace certservice
