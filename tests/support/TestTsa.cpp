/*
 * Answers RFC 3161 time-stamp queries over a minimal HTTP server on a thread of its own. Each
 * complete request is recorded under a mutex, matched to the answer chosen at that moment, and
 * either given a canned body or signed through OpenSSL's TS API. Wrong answers come from altering
 * the query before signing, from signing under another root, or from signing the finished token
 * again. Starting, stopping and deleting the server are posted to its thread with blocking calls,
 * so the caller resumes once they are done.
 */
#include "TestTsa.h"

#include "OpenSslPtr.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace testtsa {

namespace {

using certservice::OpenSslPtr;
using TsReqPtr = OpenSslPtr<TS_REQ, TS_REQ_free>;
using TsRespPtr = OpenSslPtr<TS_RESP, TS_RESP_free>;
using TsRespCtxPtr = OpenSslPtr<TS_RESP_CTX, TS_RESP_CTX_free>;

// The policy of granted tokens. The other one is never given to the signing context, so a query
// that names it is rejected.
const char kPolicy[] = "1.3.6.1.4.1.99999.1.1";
const char kOtherPolicy[] = "1.3.6.1.4.1.99999.1.2";

[[noreturn]] void Fail(const char* what) {
    testpki::FailWithOpenSslErrors("testtsa", what);
}

template <class T>
T* Checked(T* object, const char* what) {
    if (object == nullptr) {
        Fail(what);
    }
    return object;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        Fail(what);
    }
}

// d2i_X509 moves the pointer it is given past what it reads, hence the local copy. The result is a
// new object, owned by the returned pointer.
certservice::X509Ptr X509Of(const testpki::Issued& issued) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(issued.certificateDer.constData());
    return certservice::X509Ptr(Checked(d2i_X509(nullptr, &bytes, issued.certificateDer.size()), "certificate"));
}

certservice::EvpPkeyPtr KeyOf(const testpki::Issued& issued) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(issued.privateKeyDer.constData());
    return certservice::EvpPkeyPtr(
        Checked(d2i_AutoPrivateKey(nullptr, &bytes, issued.privateKeyDer.size()), "private key"));
}

// With a null output pointer the i2d functions allocate the buffer themselves, so it is copied and
// then freed with OPENSSL_free.
template <class T>
QByteArray Der(const T* object, int (*encode)(const T*, unsigned char**)) {
    unsigned char* der = nullptr;
    const int length = encode(object, &der);
    Check(length > 0, "encoding");
    const QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

// A DER length in front of the contents of a SEQUENCE.
QByteArray Sequence(const QByteArray& contents) {
    QByteArray length;
    qsizetype size = contents.size();
    // Sizes up to 127 take one byte. Larger ones take 0x80 plus the number of size bytes, then
    // those bytes, highest first: 300 bytes of contents give 30 82 01 2c.
    if (size < 0x80) {
        length.append(static_cast<char>(size));
    } else {
        QByteArray digits;
        while (size > 0) {
            digits.prepend(static_cast<char>(size & 0xff));
            size >>= 8;
        }
        length.append(static_cast<char>(0x80 | digits.size()));
        length.append(digits);
    }
    return QByteArray(1, '\x30') + length + contents;
}

// Atomic because a test may set the time while the server's thread is signing. One Clock serves
// all the answers of a TestTsa, so their serial numbers keep rising.
struct Clock {
    std::atomic<qint64> seconds{0};
    std::atomic<long> serial{1};
};

int TimeOfClock(TS_RESP_CTX*, void* data, long* seconds, long* microseconds) {
    *seconds = static_cast<long>(static_cast<Clock*>(data)->seconds.load());
    *microseconds = 0;
    return 1;
}

// OpenSSL takes over the returned integer. A null makes it fail the answer. fetch_add returns the
// value before the addition, so the first token gets 1 and the next 2.
ASN1_INTEGER* NextSerial(TS_RESP_CTX*, void* data) {
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    if (serial != nullptr) {
        ASN1_INTEGER_set(serial, static_cast<Clock*>(data)->serial.fetch_add(1));
    }
    return serial;
}

// What a client would have asked to make the authority answer as `answer`
// wants: the same request, with its digest, nonce or policy changed.
QByteArray AlteredQuery(const QByteArray& query, Answer answer) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(query.constData());
    TsReqPtr request(d2i_TS_REQ(nullptr, &bytes, query.size()));
    if (!request) {
        ERR_clear_error();
        return query;  // the authority's own "bad request" answer follows
    }
    if (answer == Answer::WrongImprint) {
        TS_MSG_IMPRINT* imprint = TS_REQ_get_msg_imprint(request.get());
        const ASN1_OCTET_STRING* digest = TS_MSG_IMPRINT_get_msg(imprint);
        QByteArray changed(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)), ASN1_STRING_length(digest));
        Check(!changed.isEmpty(), "imprint");
        // Flips one bit, so 0x3a becomes 0x3b. The length stays that of the digest algorithm,
        // which OpenSSL checks before it grants a token.
        changed[0] = static_cast<char>(changed.at(0) ^ 0x01);
        Check(TS_MSG_IMPRINT_set_msg(imprint, reinterpret_cast<unsigned char*>(changed.data()),
                                     static_cast<int>(changed.size())) == 1,
              "imprint");
    } else if (answer == Answer::WrongNonce) {
        // A nonce of 41 becomes 42. A query without one counts as zero, so its token carries a
        // nonce of 1 that nobody sent.
        const certservice::BignumPtr nonce(
            TS_REQ_get_nonce(request.get()) != nullptr ? ASN1_INTEGER_to_BN(TS_REQ_get_nonce(request.get()), nullptr)
                                                       : BN_new());
        Check(nonce && BN_add_word(nonce.get(), 1) == 1, "nonce");
        const certservice::Asn1IntegerPtr changed(Checked(BN_to_ASN1_INTEGER(nonce.get(), nullptr), "nonce"));
        Check(TS_REQ_set_nonce(request.get(), changed.get()) == 1, "nonce");
    } else if (answer == Answer::Rejection) {
        const certservice::Asn1ObjectPtr policy(Checked(OBJ_txt2obj(kOtherPolicy, 1), "policy"));
        Check(TS_REQ_set_policy_id(request.get(), policy.get()) == 1, "policy");
    }
    return Der(request.get(), i2d_TS_REQ);
}

// The granted answer's token signed again, as CMS with the ESS
// signing-certificate-v2 OpenSSL's TS code would add, by a certificate
// TS_RESP_CTX refuses to sign with.
QByteArray ResignedAnswer(const QByteArray& granted, const testpki::Issued& signer, const testpki::Issued& issuer) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(granted.constData());
    const TsRespPtr response(Checked(d2i_TS_RESP(nullptr, &bytes, granted.size()), "answer"));
    // Needs a granted answer: a rejection carries no token info to encode.
    const QByteArray tstInfo = Der(TS_RESP_get_tst_info(response.get()), i2d_TS_TST_INFO);
    const certservice::X509Ptr certificate = X509Of(signer);
    const certservice::X509Ptr issuerCertificate = X509Of(issuer);
    const certservice::EvpPkeyPtr key = KeyOf(signer);
    certservice::BioPtr content(
        Checked(BIO_new_mem_buf(tstInfo.constData(), static_cast<int>(tstInfo.size())), "content"));
    // CMS_PARTIAL keeps the structure open until CMS_final, so that the content type, signer and
    // issuer can still be added. CMS_BINARY keeps the DER content from being converted as text,
    // which would change the signed bytes.
    certservice::CmsContentInfoPtr token(
        Checked(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL), "token"));
    Check(CMS_set1_eContentType(token.get(), OBJ_nid2obj(NID_id_smime_ct_TSTInfo)) == 1, "token");
    Check(CMS_add1_signer(token.get(), certificate.get(), key.get(), EVP_sha256(),
                          CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | CMS_CADES) != nullptr,
          "token");
    Check(CMS_add1_cert(token.get(), issuerCertificate.get()) == 1, "token");
    // The digest and signature are made here, so whatever they cover must be set before this call.
    Check(CMS_final(token.get(), content.get(), nullptr, CMS_BINARY) == 1, "token");
    // TimeStampResp: status granted (PKIStatusInfo { 0 }), then the token.
    return Sequence(QByteArray::fromHex("3003020100") + Der(token.get(), i2d_CMS_ContentInfo));
}

QByteArray HttpAnswer(const QByteArray& status, const QByteArray& contentType, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

QDateTime DefaultTime() {
    return QDateTime(QDate(2031, 3, 14), QTime(12, 0, 0), Qt::UTC);
}

// The certificates are written before the thread starts and only read afterwards. The mutex guards
// the fields from answer to lastContentType, which the test's thread and the server's thread
// share. The port is written on the server's thread while the caller waits in a blocking call.
struct TestTsa::Impl {
    testpki::Issued issuer;
    testpki::Issued authority;
    testpki::Issued untrustedRoot;
    testpki::Issued untrustedAuthority;
    testpki::Issued unusableAuthority;  // timeStamping not critical

    QThread thread;
    QObject* context = nullptr;  // lives on thread, owns the server and its sockets
    QTcpServer* server = nullptr;
    quint16 port = 0;

    mutable QMutex mutex;
    Answer answer = Answer::Good;
    int slowDelay = 3000;
    int requests = 0;
    QByteArray lastQuery;
    QByteArray lastContentType;
    // Read by OpenSSL's callbacks on whichever thread answers.
    std::unique_ptr<Clock> clock = std::make_unique<Clock>();

    QByteArray Respond(const QByteArray& query, Answer answer) const;

    // On the server's thread.
    void Listen();
    void Accept();
    void Read(QTcpSocket* socket, QByteArray& received, bool& answered);
};

// Builds a new signing context for each call, so a direct call from a test and one on the server's
// thread share nothing that changes except the Clock.
QByteArray TestTsa::Impl::Respond(const QByteArray& query, Answer wanted) const {
    const bool untrusted = wanted == Answer::UntrustedAuthority;
    const testpki::Issued& signer = untrusted ? untrustedAuthority : authority;
    const testpki::Issued& signerIssuer = untrusted ? untrustedRoot : issuer;
    const certservice::X509Ptr certificate = X509Of(signer);
    const certservice::EvpPkeyPtr key = KeyOf(signer);
    certservice::X509StackPtr chain(Checked(sk_X509_new_null(), "chain"));
    certservice::X509Ptr issuerCertificate = X509Of(signerIssuer);
    Check(sk_X509_push(chain.get(), issuerCertificate.get()) > 0, "chain");
    // sk_X509_push stores the pointer without taking a reference, so the stack must become its
    // only holder. The release comes after the check, so a failed push leaves the certificate with
    // its first owner.
    issuerCertificate.release();
    const certservice::Asn1ObjectPtr policy(Checked(OBJ_txt2obj(kPolicy, 1), "policy"));

    TsRespCtxPtr signing(Checked(TS_RESP_CTX_new(), "context"));
    // OpenSSL refuses a certificate here unless its timeStamping usage is critical. That is why
    // NoTimeStampingUsage is first signed by the ordinary authority and signed again at the end.
    Check(TS_RESP_CTX_set_signer_cert(signing.get(), certificate.get()) == 1, "signer certificate");
    Check(TS_RESP_CTX_set_signer_key(signing.get(), key.get()) == 1, "signer key");
    Check(TS_RESP_CTX_set_signer_digest(signing.get(), EVP_sha256()) == 1, "signer digest");
    Check(TS_RESP_CTX_set_ess_cert_id_digest(signing.get(), EVP_sha256()) == 1, "ESS digest");
    // OpenSSL puts the signer's certificate and this chain into the token only when the query asks
    // for certificates.
    Check(TS_RESP_CTX_set_certs(signing.get(), chain.get()) == 1, "certificates");
    Check(TS_RESP_CTX_set_def_policy(signing.get(), policy.get()) == 1, "policy");
    // A query whose digest uses another algorithm, such as SHA-224, is rejected.
    for (const EVP_MD* md : {EVP_sha1(), EVP_sha256(), EVP_sha384(), EVP_sha512()}) {
        Check(TS_RESP_CTX_add_md(signing.get(), md) == 1, "digests");
    }
    Check(TS_RESP_CTX_set_accuracy(signing.get(), 1, 0, 0) == 1, "accuracy");
    TS_RESP_CTX_add_flags(signing.get(), TS_TSA_NAME);
    TS_RESP_CTX_set_time_cb(signing.get(), &TimeOfClock, clock.get());
    TS_RESP_CTX_set_serial_cb(signing.get(), &NextSerial, clock.get());

    const QByteArray asked = AlteredQuery(query, wanted);
    // The BIO reads from the array without copying it, so the altered query must outlive it.
    certservice::BioPtr request(Checked(BIO_new_mem_buf(asked.constData(), static_cast<int>(asked.size())), "query"));
    const TsRespPtr response(Checked(TS_RESP_create_response(signing.get(), request.get()), "answer"));
    const QByteArray der = Der(response.get(), i2d_TS_RESP);
    // A rejection can leave entries in this thread's OpenSSL error queue, where a later failure
    // would report them as its own.
    ERR_clear_error();
    return wanted == Answer::NoTimeStampingUsage ? ResignedAnswer(der, unusableAuthority, issuer) : der;
}

// Port 0 lets the system choose at first. The chosen port is then kept, so listening again after
// ClosedPort uses the same one and Url stays valid.
void TestTsa::Impl::Listen() {
    if (!server->listen(QHostAddress::LocalHost, port)) {
        qFatal("testtsa: cannot listen on 127.0.0.1:%u: %s", port, qPrintable(server->errorString()));
    }
    port = server->serverPort();
}

void TestTsa::Impl::Accept() {
    // One signal may stand for several waiting connections, so all are taken. The lambda shares
    // ownership of each connection's buffer and flag, which therefore last as long as the
    // connection to readyRead.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, received, answered] { Read(socket, *received, *answered); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// A minimal HTTP/1.1 server: one POST per connection, its body by
// Content-Length, the answer and then the connection closed.
void TestTsa::Impl::Read(QTcpSocket* socket, QByteArray& received, bool& answered) {
    // A request can arrive in pieces, so this runs on every readyRead and gathers bytes until the
    // headers and the whole body are there.
    received.append(socket->readAll());
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (answered || headerEnd < 0) {
        return;
    }
    // Without a Content-Length the body counts as empty, and the answer goes out as soon as the
    // headers end.
    qsizetype length = 0;
    QByteArray contentType;
    for (const QByteArray& line : received.left(headerEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            length = value.toLongLong();
        } else if (name == "content-type") {
            contentType = value;
        }
    }
    // With the blank line found at 150 and a length of 60, the request is complete at 214 bytes.
    if (received.size() < headerEnd + 4 + length) {
        return;
    }
    answered = true;
    const QByteArray query = received.mid(headerEnd + 4, length);
    Answer now = Answer::Good;
    int delay = 0;
    {
        // The settings are copied so that signing happens outside the lock. A later SetAnswer
        // affects the next request, not this one.
        QMutexLocker lock(&mutex);
        ++requests;
        lastQuery = query;
        lastContentType = contentType;
        now = answer;
        delay = slowDelay;
    }
    QByteArray reply;
    if (now == Answer::HttpError) {
        reply = HttpAnswer("500 Internal Server Error", "text/html", "<html><body>Erro interno</body></html>");
    } else if (now == Answer::Huge) {
        reply = HttpAnswer("200 OK", "application/timestamp-reply", QByteArray(8 << 20, '\x30'));
    } else if (now == Answer::HugeUnsized) {
        reply = "HTTP/1.1 200 OK\r\nContent-Type: application/timestamp-reply\r\nConnection: close\r\n\r\n" +
                QByteArray(8 << 20, '\x30');
    } else if (now == Answer::NotATimestamp) {
        reply = HttpAnswer("200 OK", "application/timestamp-reply", "<html>portal de acesso</html>");
    } else {
        reply = HttpAnswer("200 OK", "application/timestamp-reply", Respond(query, now));
    }
    // The socket may be gone by the time a delayed answer is due. disconnectFromHost closes after
    // the written bytes have been sent.
    const QPointer<QTcpSocket> guarded(socket);
    const auto send = [guarded, reply] {
        if (guarded) {
            guarded->write(reply);
            guarded->disconnectFromHost();
        }
    };
    if (now == Answer::Slow) {
        // A timer rather than a sleep, so the thread goes on serving other connections meanwhile.
        QTimer::singleShot(delay, socket, send);
    } else {
        send();
    }
}

TestTsa::TestTsa(const testpki::Issued& issuer) : impl_(std::make_unique<Impl>()) {
    impl_->issuer = issuer;
    impl_->authority = testpki::MakeTimeStampingAuthority(QStringLiteral("Carimbadora Teste"), issuer);
    impl_->untrustedRoot = testpki::MakeRoot(QStringLiteral("Raiz Desconhecida"));
    impl_->untrustedAuthority =
        testpki::MakeTimeStampingAuthority(QStringLiteral("Carimbadora Desconhecida"), impl_->untrustedRoot);
    testpki::CertificateProfile unusable;
    unusable.subject = {{QStringLiteral("CN"), QStringLiteral("Carimbadora Sem Uso Crítico")}};
    unusable.key = testpki::KeyKind::Rsa2048;
    unusable.issuer = &issuer;
    unusable.isCa = false;
    unusable.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    unusable.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.8")};
    // This flag is what makes the certificate unfit: the timeStamping usage is present but not
    // critical.
    unusable.extendedKeyUsageCritical = false;
    impl_->unusableAuthority = testpki::Make(unusable);
    SetTime(DefaultTime());

    impl_->thread.start();
    impl_->context = new QObject;
    impl_->context->moveToThread(&impl_->thread);
    Impl* impl = impl_.get();
    // The server must be created on the thread where its parent lives. Blocking until it listens
    // means the port is known when the constructor returns.
    QMetaObject::invokeMethod(
        impl_->context,
        [impl] {
            impl->server = new QTcpServer(impl->context);
            QObject::connect(impl->server, &QTcpServer::newConnection, impl->context, [impl] { impl->Accept(); });
            impl->Listen();
        },
        Qt::BlockingQueuedConnection);
}

// The context is deleted on its own thread while the event loop still runs, taking the server, its
// sockets and any delayed answers with it. The thread must have ended before Impl is destroyed.
TestTsa::~TestTsa() {
    QObject* context = impl_->context;
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    impl_->thread.quit();
    impl_->thread.wait();
}

QString TestTsa::Url() const {
    return QStringLiteral("http://127.0.0.1:%1/carimbo").arg(impl_->port);
}

void TestTsa::SetAnswer(Answer answer) {
    Answer before = Answer::Good;
    {
        QMutexLocker lock(&impl_->mutex);
        before = impl_->answer;
        impl_->answer = answer;
    }
    // Only entering or leaving ClosedPort touches the server: Good to Slow returns here, Good to
    // ClosedPort closes it, ClosedPort to HttpError listens again. The mutex is already released,
    // because Read takes it on the server's thread and the blocking call below would otherwise
    // deadlock.
    if ((before == Answer::ClosedPort) == (answer == Answer::ClosedPort)) {
        return;
    }
    Impl* impl = impl_.get();
    const bool close = answer == Answer::ClosedPort;
    QMetaObject::invokeMethod(
        impl_->context,
        [impl, close] {
            if (close) {
                impl->server->close();
            } else {
                impl->Listen();
            }
        },
        Qt::BlockingQueuedConnection);
}

// Fractions of a second are dropped. The new time holds from the next token signed.
void TestTsa::SetTime(const QDateTime& time) {
    impl_->clock->seconds = time.toSecsSinceEpoch();
}

// The delay is read when a request arrives, so an answer already waiting keeps its old one.
void TestTsa::SetSlowDelay(int milliseconds) {
    QMutexLocker lock(&impl_->mutex);
    impl_->slowDelay = milliseconds;
}

// Counts requests received in full, whatever their answer. Direct calls to Respond are not
// counted.
int TestTsa::RequestCount() const {
    QMutexLocker lock(&impl_->mutex);
    return impl_->requests;
}

QByteArray TestTsa::LastQuery() const {
    QMutexLocker lock(&impl_->mutex);
    return impl_->lastQuery;
}

QByteArray TestTsa::LastContentType() const {
    QMutexLocker lock(&impl_->mutex);
    return impl_->lastContentType;
}

// The reference lasts as long as this TestTsa and needs no lock, as the certificates do not change
// after construction.
const testpki::Issued& TestTsa::Authority() const {
    return impl_->authority;
}

const testpki::Issued& TestTsa::UntrustedRoot() const {
    return impl_->untrustedRoot;
}

// Runs on the caller's thread and returns without any delay, even for Slow. It uses up serial
// numbers just as an HTTP request does.
QByteArray TestTsa::Respond(const QByteArray& query, Answer answer) const {
    return impl_->Respond(query, answer);
}

}  // namespace testtsa
