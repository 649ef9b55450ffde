/*
 * Packs the RC2 version and IV into an ASN1_TYPE and unpacks them again, through OpenSSL's
 * integer-and-octet-string helpers.
 */
#include "cms/Rc2Parameters.h"

namespace certservice::cms {

bool WriteRc2Parameters(ASN1_TYPE* type, long version, const unsigned char (&iv)[kRc2IvLength]) {
    return ASN1_TYPE_set_int_octetstring(type, version, const_cast<unsigned char*>(iv), kRc2IvLength) == 1;
}

bool ReadRc2Parameters(const ASN1_TYPE* type, long expectedVersion, unsigned char (&iv)[kRc2IvLength]) {
    if (type == nullptr) {
        return false;
    }
    long version = 0;
    const int length = ASN1_TYPE_get_int_octetstring(type, &version, iv, kRc2IvLength);
    // The helper returns the stored string's full length, or -1 on failure, so iv may be written
    // even when this is false.
    return length == kRc2IvLength && version == expectedVersion;
}

}  // namespace certservice::cms
