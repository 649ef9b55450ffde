/*
 * Runs one exchange per server, from a new query through the HTTP post to the checked answer,
 * behind two entry points. RequestTimestamp walks a list over the caller's bytes and stops at the
 * first good token; TryTimestampServer tests a single server over random bytes. Failures travel as
 * CertServiceError with a short reason, which both put into a sentence with the server's address.
 * The timeout is shared by the whole process and read afresh for each exchange.
 */
#include "TimestampServers.h"

#include "CertServiceError.h"
#include "certificate/Certificate.h"
#include "Timestamps.h"
#include "TimestampAnswer.h"
#include "TimestampPost.h"
#include "WorkStage.h"

#include <openssl/rand.h>

#include <atomic>

namespace certservice {

namespace {

// Atomic, so one thread may set it while another starts an exchange.
std::atomic<long long> timeoutMilliseconds{10000};

// One server's answer to a query over `stamped`, checked.
timestamp::GoodTimestamp AskOne(const QString& server, QByteArrayView stamped) {
    // Between servers too, a cancelled work stops before the next is asked.
    TellStage(QString());
    const timestamp::TimestampQuery query = timestamp::MakeTimestampQuery(stamped);
    // The timeout counts per server: with the initial 10000 ms, three silent ones cost about 30 s.
    const QByteArray answer = timestamp::PostTimestampQuery(server, query.der, TimestampTimeout());
    return timestamp::CheckTimestampAnswer(answer, query, stamped);
}

}  // namespace

void SetTimestampTimeout(std::chrono::milliseconds timeout) {
    timeoutMilliseconds = timeout.count();
}

std::chrono::milliseconds TimestampTimeout() {
    return std::chrono::milliseconds(timeoutMilliseconds.load());
}

TimestampServerAnswer TryTimestampServer(const QString& server) {
    unsigned char stamped[32];
    if (RAND_bytes(stamped, sizeof stamped) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível montar o pedido de carimbo do tempo."));
    }
    try {
        const timestamp::GoodTimestamp good =
            AskOne(server, QByteArrayView(reinterpret_cast<const char*>(stamped), sizeof stamped));
        return {good.facts.time, good.facts.authority->GetInfo(CertInfo::SubjectSimpleName)};
    } catch (const CertServiceError& error) {
        // One arg call fills both places, so a "%2" inside the address is not taken for a marker.
        throw CertServiceError(error.kind(),
            QStringLiteral("O servidor de carimbo do tempo %1 não deu um carimbo válido: %2.").arg(server, error.message()),
            error.detail());
    }
}

namespace timestamp {

QByteArray RequestTimestamp(const QStringList& servers, QByteArrayView stamped) {
    QStringList failures;
    QStringList details;
    for (const QString& server : servers) {
        try {
            return AskOne(server, stamped).token;
        } catch (const CertServiceError& error) {
            failures << QStringLiteral("%1: %2").arg(server, error.message());
            details << QStringLiteral("%1: %2").arg(server, error.detail());
        }
    }
    if (servers.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("Nenhum servidor de carimbo do tempo foi indicado."));
    }
    // The kind is Network whatever each failure's own kind was. With two servers the marker
    // becomes "a: conexão recusada; b: sem resposta em 10 s".
    throw CertServiceError(ErrorKind::Network, QStringLiteral("Nenhum servidor de carimbo do tempo deu um carimbo válido; nada foi "
                                          "gravado. %1.")
                               .arg(failures.join(QStringLiteral("; "))),
                           details.join(QStringLiteral("; ")));
}

}  // namespace timestamp

}  // namespace certservice
