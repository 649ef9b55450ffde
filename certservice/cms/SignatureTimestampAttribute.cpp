/*
 * Puts a timestamp token over a SignerInfo's signature value into its unsigned attributes, and
 * later checks such a token and hands the result to the Signer that describes the signature. The
 * token is requested over the signature's own bytes, so the SignerInfo must be signed first.
 * SignedData therefore signs, fetches the SignerInfo just appended, adds the token, and only then
 * encodes the message.
 */
#include "SignatureTimestampAttribute.h"

#include "certificate/Certificate.h"
#include "CertServiceError.h"
#include "Signer.h"
#include "timestamp/SignatureTimestamp.h"
#include "timestamp/TimestampServers.h"

#include <openssl/err.h>

namespace certservice {

namespace {

// A view into the SignerInfo's own buffer, valid only while that SignerInfo lives and is not
// signed again.
QByteArrayView SignatureValue(CMS_SignerInfo* signerInfo) {
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signerInfo);
    return QByteArrayView(ASN1_STRING_get0_data(signature), ASN1_STRING_length(signature));
}

}  // namespace

void AddSignatureTimestamp(CMS_SignerInfo* signerInfo, const QStringList& servers) {
    if (servers.isEmpty()) {
        return;
    }
    const QByteArray token = timestamp::RequestTimestamp(servers, SignatureValue(signerInfo));
    // The token's complete DER is the attribute value, and OpenSSL copies it.
    if (CMS_unsigned_add1_attr_by_NID(signerInfo, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                      token.constData(), static_cast<int>(token.size())) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível guardar o carimbo do tempo na assinatura."));
    }
}

CMS_SignerInfo* LastSignerInfo(CMS_ContentInfo* message) {
    STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(message);
    const int count = sk_CMS_SignerInfo_num(signerInfos);
    // A missing stack counts as -1 and an empty one as 0; both must stop here, before count - 1
    // becomes an index.
    if (count <= 0) {
        throw CertServiceError(ErrorKind::NotSigned, QStringLiteral("A mensagem assinada não tem nenhuma assinatura."));
    }
    return sk_CMS_SignerInfo_value(signerInfos, count - 1);
}

void DescribeSignatureTimestamp(CMS_SignerInfo* signerInfo, Signer& signer, const QString& signerName) {
    const int at = CMS_unsigned_get_attr_by_NID(signerInfo, NID_id_smime_aa_timeStampToken, -1);
    if (at < 0) {
        return;
    }
    // One attribute with one token: which of several would count is not
    // for this program to guess.
    X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(signerInfo, at);
    const ASN1_TYPE* value = X509_ATTRIBUTE_count(attribute) == 1 ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    // Searching again from at finds a second attribute, if there is one.
    if (CMS_unsigned_get_attr_by_NID(signerInfo, NID_id_smime_aa_timeStampToken, at) >= 0 || value == nullptr ||
        value->type != V_ASN1_SEQUENCE) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("O carimbo do tempo da assinatura de \"%1\" está malformado.").arg(signerName));
    }
    const ASN1_STRING* token = value->value.sequence;
    const auto timestamp = timestamp::VerifiedTimestamp(
        QByteArrayView(ASN1_STRING_get0_data(token), ASN1_STRING_length(token)), SignatureValue(signerInfo),
        signerName);
    // Without a Certificate there is nothing to date, but the signer still gets the timestamp.
    if (const auto certificate = std::dynamic_pointer_cast<Certificate>(signer.Certificate())) {
        timestamp::JudgeAtTimestamp(*certificate, *timestamp);
    }
    signer.SetTimestamp(timestamp);
}

}  // namespace certservice
