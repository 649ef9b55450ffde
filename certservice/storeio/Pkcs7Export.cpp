#include "Pkcs7Export.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"

#include <openssl/asn1t.h>
#include <openssl/objects.h>

// A certificates-only SignedData (RFC 2315 9.1, "degenerate"), declared with
// OpenSSL's templates so each certificate goes in as the DER the store holds:
// parsing ten thousand certificates only to write their bytes back would
// cost far more than the export itself. The store checked every row against
// its thumbprint before it gets here.
//
// ContentInfo ::= SEQUENCE { contentType OID (signedData), content [0] EXPLICIT SignedData }
// SignedData  ::= SEQUENCE { version INTEGER (1), digestAlgorithms SET OF (empty),
//                            contentInfo SEQUENCE { contentType OID (data) },
//                            certificates [0] IMPLICIT SEQUENCE OF Certificate (in order),
//                            signerInfos SET OF (empty) }

namespace {

struct BundleInnerContent {
    ASN1_OBJECT* type;
};

struct BundleSignedData {
    ASN1_INTEGER* version;
    STACK_OF(ASN1_TYPE) * digestAlgorithms;
    BundleInnerContent* content;
    STACK_OF(ASN1_TYPE) * certificates;
    STACK_OF(ASN1_TYPE) * signerInfos;
};

struct BundleContentInfo {
    ASN1_OBJECT* type;
    BundleSignedData* signedData;
};

DECLARE_ASN1_ITEM(BundleInnerContent)
DECLARE_ASN1_ITEM(BundleSignedData)
DECLARE_ASN1_ITEM(BundleContentInfo)
DECLARE_ASN1_ALLOC_FUNCTIONS(BundleContentInfo)

ASN1_SEQUENCE(BundleInnerContent) = {
    ASN1_SIMPLE(BundleInnerContent, type, ASN1_OBJECT),
} ASN1_SEQUENCE_END(BundleInnerContent)

ASN1_SEQUENCE(BundleSignedData) = {
    ASN1_SIMPLE(BundleSignedData, version, ASN1_INTEGER),
    ASN1_SET_OF(BundleSignedData, digestAlgorithms, ASN1_ANY),
    ASN1_SIMPLE(BundleSignedData, content, BundleInnerContent),
    // SEQUENCE OF, as OpenSSL declares it, so the store's order is kept.
    ASN1_IMP_SEQUENCE_OF_OPT(BundleSignedData, certificates, ASN1_ANY, 0),
    ASN1_SET_OF(BundleSignedData, signerInfos, ASN1_ANY),
} ASN1_SEQUENCE_END(BundleSignedData)

ASN1_SEQUENCE(BundleContentInfo) = {
    ASN1_SIMPLE(BundleContentInfo, type, ASN1_OBJECT),
    ASN1_EXP(BundleContentInfo, signedData, BundleSignedData, 0),
} ASN1_SEQUENCE_END(BundleContentInfo)

// new() makes the inner structures too: the SignedData and its content.
// The bundle is only written, so there is no d2i to go unused.
IMPLEMENT_ASN1_ALLOC_FUNCTIONS(BundleContentInfo)

using BundlePtr = certservice::OpenSslPtr<BundleContentInfo, BundleContentInfo_free>;

}  // namespace

namespace certservice::storeio {

QByteArray WritePkcs7Bundle(const QList<QByteArray>& certificatesDer) {
    const QString failure = QStringLiteral("Não foi possível montar o pacote PKCS #7 dos certificados.");
    BundlePtr bundle(BundleContentInfo_new());
    if (!bundle) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    BundleSignedData* signedData = bundle->signedData;
    bundle->type = OBJ_nid2obj(NID_pkcs7_signed);
    signedData->content->type = OBJ_nid2obj(NID_pkcs7_data);
    signedData->certificates = sk_ASN1_TYPE_new_reserve(nullptr, static_cast<int>(certificatesDer.size()));
    if (signedData->certificates == nullptr || ASN1_INTEGER_set(signedData->version, 1) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    for (const QByteArray& der : certificatesDer) {
        // A SEQUENCE held in an ANY is written as the bytes it holds.
        OpenSslPtr<ASN1_TYPE, ASN1_TYPE_free> element(ASN1_TYPE_new());
        Asn1OctetStringPtr encoding(ASN1_STRING_type_new(V_ASN1_SEQUENCE));
        if (!element || !encoding ||
            ASN1_STRING_set(encoding.get(), der.constData(), static_cast<int>(der.size())) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
        ASN1_TYPE_set(element.get(), V_ASN1_SEQUENCE, encoding.release());
        if (sk_ASN1_TYPE_push(signedData->certificates, element.get()) <= 0) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
        element.release();
    }
    unsigned char* out = nullptr;
    const int length = ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(bundle.get()), &out,
                                     ASN1_ITEM_rptr(BundleContentInfo));
    const OpenSslBufferPtr<unsigned char> owned(out);
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    return QByteArray(reinterpret_cast<const char*>(out), length);
}

}  // namespace certservice::storeio
