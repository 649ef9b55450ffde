/*
 * Hashes the given bytes, draws a nonce and encodes both into a DER TimeStampReq with OpenSSL's TS
 * objects. The digest and nonce are returned beside the DER, so that an answer can be compared
 * with what was asked. A failing OpenSSL step ends in one internal error, and no half-filled query
 * comes back.
 */
#include "TimestampQuery.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"

#include <openssl/rand.h>
#include <openssl/ts.h>

namespace certservice::timestamp {

namespace {

using TsReqPtr = OpenSslPtr<TS_REQ, TS_REQ_free>;
using TsMsgImprintPtr = OpenSslPtr<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free>;
using X509AlgorPtr = OpenSslPtr<X509_ALGOR, X509_ALGOR_free>;

[[noreturn]] void QueryFailed() {
    ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível montar o pedido de carimbo do tempo."));
}

}  // namespace

TimestampQuery MakeTimestampQuery(QByteArrayView stamped) {
    TimestampQuery query;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(stamped.data(), static_cast<size_t>(stamped.size()), digest, &length, EVP_sha256(), nullptr) !=
        1) {
        QueryFailed();
    }
    query.digest = QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));

    // 64 random bits: an answer made for another request, or replayed,
    // carries another nonce.
    unsigned char random[8];
    if (RAND_bytes(random, sizeof random) != 1) {
        QueryFailed();
    }
    // Clearing the top bit keeps DER from putting a zero byte in front, and setting the next bit
    // keeps the first byte from being zero: 0xff becomes 0x7f, 0x00 becomes 0x40.
    random[0] = static_cast<unsigned char>((random[0] & 0x7f) | 0x40);  // eight bytes, positive
    const BignumPtr nonceValue(BN_bin2bn(random, sizeof random, nullptr));
    const Asn1IntegerPtr nonce(nonceValue ? BN_to_ASN1_INTEGER(nonceValue.get(), nullptr) : nullptr);
    query.nonce = QByteArray(reinterpret_cast<const char*>(random), sizeof random);

    TsReqPtr request(TS_REQ_new());
    TsMsgImprintPtr imprint(TS_MSG_IMPRINT_new());
    X509AlgorPtr algorithm(X509_ALGOR_new());
    // The null checks come first because the setters use these pointers. The imprint is filled
    // before it goes into the request, which stores a copy of it.
    if (!nonce || !request || !imprint || !algorithm ||
        X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) != 1 ||
        TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(imprint.get(), digest, static_cast<int>(length)) != 1 ||
        TS_REQ_set_version(request.get(), 1) != 1 || TS_REQ_set_msg_imprint(request.get(), imprint.get()) != 1 ||
        TS_REQ_set_nonce(request.get(), nonce.get()) != 1 || TS_REQ_set_cert_req(request.get(), 1) != 1) {
        QueryFailed();
    }
    unsigned char* der = nullptr;
    const int size = i2d_TS_REQ(request.get(), &der);
    // i2d_TS_REQ allocated this buffer because der was null; the owner frees it on the error path
    // too.
    const OpenSslBytesPtr owned(der);
    if (size <= 0) {
        QueryFailed();
    }
    query.der = QByteArray(reinterpret_cast<const char*>(der), size);
    return query;
}

}  // namespace certservice::timestamp
