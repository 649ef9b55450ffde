#include "cms/PasswordRecipient.h"

#include "CertServiceError.h"

#include <openssl/asn1t.h>

#include <cstring>

namespace certservice::cms {

namespace {

// The field's place is taken from OpenSSL's own ASN.1 description of the
// structures, the templates its decoder fills them by, found by the names
// `openssl cms -print` shows; nothing here assumes a structure layout.
const ASN1_TEMPLATE* Field(const ASN1_ITEM* item, const char* name) {
    if (item == nullptr || (item->itype != ASN1_ITYPE_SEQUENCE && item->itype != ASN1_ITYPE_NDEF_SEQUENCE &&
                            item->itype != ASN1_ITYPE_CHOICE)) {
        return nullptr;
    }
    for (long i = 0; i < item->tcount; ++i) {
        const ASN1_TEMPLATE* field = &item->templates[i];
        if (field->field_name != nullptr && std::strcmp(field->field_name, name) == 0) {
            // A pointer to its own object, not one embedded in the parent.
            return (field->flags & ASN1_TFLG_EMBED) == 0 ? field : nullptr;
        }
    }
    return nullptr;
}

// The description of an EnvelopedData, the content of a ContentInfo whose
// type is pkcs7-envelopedData.
const ASN1_ITEM* EnvelopedDataItem() {
    const ASN1_ITEM* contentInfo = ASN1_ITEM_rptr(CMS_ContentInfo);
    for (long i = 0; i < contentInfo->tcount; ++i) {
        const ASN1_TEMPLATE* field = &contentInfo->templates[i];
        if ((field->flags & ASN1_TFLG_ADB_OID) == 0) {
            continue;
        }
        // For a field defined by an OID, the template's item is the table.
        const auto* table = reinterpret_cast<const ASN1_ADB*>(field->item());
        for (long j = 0; j < table->tblcount; ++j) {
            if (table->tbl[j].value == NID_pkcs7_enveloped) {
                return table->tbl[j].tt.item();
            }
        }
    }
    return nullptr;
}

struct Offsets {
    bool found = false;
    unsigned long passwordRecipient = 0;  // in CMS_RecipientInfo
    unsigned long keyDerivation = 0;      // in the password recipient
};

Offsets FindOffsets() {
    Offsets offsets;
    const ASN1_TEMPLATE* recipients = Field(EnvelopedDataItem(), "recipientInfos");
    if (recipients == nullptr || (recipients->flags & ASN1_TFLG_SK_MASK) == 0) {
        return offsets;
    }
    const ASN1_TEMPLATE* password = Field(recipients->item(), "d.pwri");
    if (password == nullptr) {
        return offsets;
    }
    const ASN1_TEMPLATE* derivation = Field(password->item(), "keyDerivationAlgorithm");
    if (derivation == nullptr || derivation->item() != ASN1_ITEM_rptr(X509_ALGOR)) {
        return offsets;
    }
    offsets.found = true;
    offsets.passwordRecipient = password->offset;
    offsets.keyDerivation = derivation->offset;
    return offsets;
}

}  // namespace

X509_ALGOR** KeyDerivationAlgorithm(CMS_RecipientInfo* recipient) {
    static const Offsets offsets = FindOffsets();
    if (!offsets.found) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Esta versão do OpenSSL não permite ler a derivação da chave da senha."),
                               QStringLiteral("no keyDerivationAlgorithm in OpenSSL's CMS templates"));
    }
    if (CMS_RecipientInfo_type(recipient) != CMS_RECIPINFO_PASS) {
        return nullptr;
    }
    char* const inRecipient = reinterpret_cast<char*>(recipient) + offsets.passwordRecipient;
    char* const passwordRecipient = *reinterpret_cast<char**>(inRecipient);
    return reinterpret_cast<X509_ALGOR**>(passwordRecipient + offsets.keyDerivation);
}

}  // namespace certservice::cms
