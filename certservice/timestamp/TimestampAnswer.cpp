/*
 * Decides whether a timestamp server's answer can be used and, if so, returns the token with the
 * facts read from it. The answer is decoded twice: by OpenSSL for the status, and by a small
 * splitter that finds the token's own bytes. The checks run from the outer form to the status, the
 * token, its tie to the request and finally the authority, and the first failure throws.
 */
#include "TimestampAnswer.h"

#include "CertServiceError.h"
#include "ServiceEnvironment.h"

#include <openssl/err.h>
#include <openssl/ts.h>

namespace certservice::timestamp {

namespace {

using TsRespPtr = OpenSslPtr<TS_RESP, TS_RESP_free>;

// Takes whatever OpenSSL has queued as the detail of the exception, which also leaves the queue
// empty for the next operation.
[[noreturn]] void Refuse(const QString& reason) {
    throw CertServiceError(ErrorKind::Network, reason, DrainOpenSslErrors());
}

// The elements of a DER SEQUENCE, each whole (tag, length and value), as
// they are in the bytes.
QList<QByteArrayView> Elements(QByteArrayView sequence) {
    QList<QByteArrayView> elements;
    const auto* start = reinterpret_cast<const unsigned char*>(sequence.data());
    const unsigned char* cursor = start;
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    // ASN1_get_object sets bit 0x80 on a bad header or a length beyond the bytes given.
    if ((ASN1_get_object(&cursor, &length, &tag, &tagClass, static_cast<long>(sequence.size())) & 0x80) != 0) {
        ERR_clear_error();
        return {};
    }
    const unsigned char* end = cursor + length;
    while (cursor < end) {
        // The cursor moves past the tag and length, so the start is kept to return the whole
        // element. From 30 05 02 01 00 05 00 come two views: 02 01 00 and 05 00.
        const unsigned char* element = cursor;
        if ((ASN1_get_object(&cursor, &length, &tag, &tagClass, end - cursor) & 0x80) != 0) {
            ERR_clear_error();
            return {};
        }
        cursor += length;
        // Views into the caller's bytes, valid only as long as those are.
        elements.append(QByteArrayView(element, cursor - element));
    }
    return elements;
}

QString StatusName(long status) {
    switch (status) {
    case 2:
        return QStringLiteral("recusado");
    case 3:
        return QStringLiteral("em espera");
    case 4:
        return QStringLiteral("aviso de revogação");
    case 5:
        return QStringLiteral("certificado revogado");
    default:
        return QStringLiteral("status %1").arg(status);
    }
}

// What the server said beside its status (PKIFreeText), as it said it.
QString StatusText(const TS_STATUS_INFO* status) {
    QStringList parts;
    // The text is optional; for a null stack the count is -1 and the loop does not run.
    const STACK_OF(ASN1_UTF8STRING)* text = TS_STATUS_INFO_get0_text(status);
    for (int i = 0; i < sk_ASN1_UTF8STRING_num(text); ++i) {
        const ASN1_UTF8STRING* part = sk_ASN1_UTF8STRING_value(text, i);
        parts << QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(part)),
                                   ASN1_STRING_length(part));
    }
    // One line, whatever the server sent: its words end in a message.
    return parts.join(QLatin1Char(' ')).simplified();
}

}  // namespace

GoodTimestamp CheckTimestampAnswer(const QByteArray& answer, const TimestampQuery& query, QByteArrayView stamped) {
    const QString notAnAnswer = QStringLiteral("a resposta não é de um servidor de carimbo do tempo");
    const auto* start = reinterpret_cast<const unsigned char*>(answer.constData());
    const unsigned char* cursor = start;
    const TsRespPtr response(d2i_TS_RESP(nullptr, &cursor, answer.size()));
    const QList<QByteArrayView> elements = Elements(answer);
    // The cursor must have reached the end, or bytes follow the response. One element is the
    // status alone, two are the status and the token; a malformed sequence gives an empty list and
    // is refused too.
    if (!response || cursor != start + answer.size() || elements.isEmpty() || elements.size() > 2) {
        Refuse(notAnAnswer);
    }
    const TS_STATUS_INFO* statusInfo = TS_RESP_get_status_info(response.get());
    const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(statusInfo));
    // 0 granted, 1 granted with modifications.
    if (status != 0 && status != 1) {
        const QString text = StatusText(statusInfo);
        Refuse(text.isEmpty() ? QStringLiteral("o servidor recusou o pedido (%1)").arg(StatusName(status))
                              : QStringLiteral("o servidor recusou o pedido (%1: \"%2\")").arg(StatusName(status), text));
    }
    if (elements.size() != 2) {
        Refuse(QStringLiteral("a resposta não traz o carimbo"));
    }
    GoodTimestamp good;
    // The bytes as the server sent them, not encoded again, copied so that the result does not
    // depend on the answer's lifetime.
    good.token = elements.at(1).toByteArray();
    good.facts = ReadTimestampToken(good.token, stamped);
    // The nonce ties the token to this request: an earlier answer for the same data would carry
    // another one.
    if (good.facts.nonce != query.nonce) {
        Refuse(QStringLiteral("o nonce da resposta não é o do pedido"));
    }
    if (!good.facts.authorityInToken) {
        Refuse(QStringLiteral("a resposta não traz o certificado do servidor, que foi pedido"));
    }
    // The chain as a verifier will judge it, at the token's own time (a time
    // outside the server certificate's validity is never trusted), and as
    // it stands now.
    QString problem = AuthorityProblem(good.facts.authority, good.facts.time);
    // The second judgement runs only when the first finds nothing, so the problem at the token's
    // time is the one reported.
    if (problem.isEmpty()) {
        problem = AuthorityProblem(good.facts.authority, Now());
    }
    if (!problem.isEmpty()) {
        Refuse(problem);
    }
    return good;
}

}  // namespace certservice::timestamp
