#include "TimestampPost.h"

#include "CertServiceError.h"
#include "WorkStage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <mutex>

namespace certservice::timestamp {

namespace {

// Far more than any answer (a token with a chain is a few KiB): a server
// that sends more is not a time-stamp server.
constexpr qint64 kLargestAnswer = 1024 * 1024;

[[noreturn]] void Refuse(const QString& reason, const QString& detail = {}) {
    throw CertServiceError(ErrorKind::Network, reason, detail);
}

// Surrounding spaces are forgiven, but strict parsing refuses other malformed input instead of
// repairing it. A host is required as well.
QUrl CheckedUrl(const QString& server) {
    const QUrl url(server.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Refuse(QStringLiteral("o endereço não é um endereço http ou https válido"));
    }
    return url;
}

// Whole seconds are shown without decimals and others with one, after a decimal comma: 15000 ms
// gives "15" and 2500 ms gives "2,5".
QString WaitedText(std::chrono::milliseconds timeout) {
    const qint64 milliseconds = timeout.count();
    const QString seconds = milliseconds % 1000 == 0
                                ? QString::number(milliseconds / 1000)
                                : QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1)
                                      .replace(QLatin1Char('.'), QLatin1Char(','));
    return QStringLiteral("sem resposta em %1 s").arg(seconds);
}

// Connection failures are named first. Other errors fall through to the HTTP status, so a 404
// reads as "HTTP 404"; without a status, which toInt makes 0, only a general text is left.
QString ReasonOf(QNetworkReply& reply, std::chrono::milliseconds timeout) {
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("conexão recusada");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("servidor não encontrado");
    case QNetworkReply::TimeoutError:
        return WaitedText(timeout);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("o servidor fechou a conexão");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("a conexão segura (TLS) falhou");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("o proxy não deixou passar o pedido");
    default:
        break;
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0) {
        return QStringLiteral("o servidor respondeu HTTP %1").arg(status);
    }
    return QStringLiteral("falha de rede");
}

}  // namespace

QByteArray PostTimestampQuery(const QString& server, const QByteArray& query, std::chrono::milliseconds timeout) {
    const QUrl url = CheckedUrl(server);
    if (QCoreApplication::instance() == nullptr) {
        Refuse(QStringLiteral("o programa não pode usar a rede agora"), QStringLiteral("no QCoreApplication"));
    }
    static std::once_flag systemProxies;
    std::call_once(systemProxies, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });

    // Qt asks the loopback directly, whatever the settings say.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/timestamp-query"));
    request.setRawHeader("Accept", "application/timestamp-reply");
    // An https address is not followed to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);

    std::unique_ptr<QNetworkReply> reply(network.post(request, query));
    // Asks Qt's network thread to stop reading once the buffer holds more
    // than an answer can be. Qt 6.4 applies it late, if at all: a reply
    // without a length may still be read some 100 MiB ahead on a fast link
    // before the abort below lands; one with a length is refused at once.
    reply->setReadBufferSize(kLargestAnswer + 1);
    QEventLoop waiting;
    QObject::connect(reply.get(), &QNetworkReply::finished, &waiting, &QEventLoop::quit);
    bool tooLarge = false;
    // A length announced beyond the cap is refused before its body comes.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &waiting, [&reply, &tooLarge] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > kLargestAnswer && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &waiting,
                     [&reply, &tooLarge](qint64 received, qint64) {
                         if (received > kLargestAnswer && !tooLarge) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    // The loop wakes often enough for the work's stage observer to show the
    // wait and to stop it when the user cancels: the observer throws, and
    // the reply, deleted on the way out, aborts the exchange.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &waiting, &QEventLoop::quit);
    tick.start(kStagePollInterval);
    const QString waitingFor = QStringLiteral("Aguardando o servidor de carimbo do tempo %1…").arg(server);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const struct StageReset {
        ~StageReset() {
            try {
                TellStage(QString());
            } catch (...) {
                // Cancelled meanwhile: the next step sees it.
            }
        }
    } stageReset;
    while (!reply->isFinished() && std::chrono::steady_clock::now() < deadline) {
        TellStage(waitingFor);
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!reply->isFinished()) {
        reply->abort();
        Refuse(WaitedText(timeout));
    }
    if (tooLarge || reply->bytesAvailable() > kLargestAnswer) {
        Refuse(QStringLiteral("a resposta é grande demais para ser um carimbo do tempo"));
    }
    if (reply->error() != QNetworkReply::NoError) {
        Refuse(ReasonOf(*reply, timeout), reply->errorString());
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        Refuse(QStringLiteral("o servidor respondeu HTTP %1").arg(status));
    }
    return reply->readAll();
}

}  // namespace certservice::timestamp
