#pragma once

// A time-stamp authority (RFC 3161) on 127.0.0.1 for the tests: a small HTTP
// server on a thread of its own and an ephemeral port, answering with
// OpenSSL's TS API (TS_RESP_CTX) as an authority of the test PKI, and
// answering badly on demand. Its own thread keeps it answering while the
// test's thread is blocked in a service call or waits for a child process
// (chancela-cli, osslsigncode).

#include "TestPki.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace testtsa {

enum class Answer {
    Good,                 // a granted timestamp of what was asked
    WrongImprint,         // a granted timestamp of another digest
    WrongNonce,           // a granted timestamp with another nonce
    Rejection,            // status rejection (a policy it does not accept), no token
    UntrustedAuthority,   // a good timestamp by an authority under a root of its own
    NoTimeStampingUsage,  // a good timestamp signed by a certificate whose timeStamping usage is not critical
    Slow,                 // a good timestamp, sent only after SetSlowDelay's delay
    ClosedPort,           // nothing listens on the port: the connection is refused
    HttpError,            // HTTP 500 with a page of text
    NotATimestamp,        // HTTP 200 with bytes that are no answer at all
    Huge,                 // HTTP 200 with 8 MiB, its Content-Length said
    HugeUnsized,          // HTTP 200 with 8 MiB and no Content-Length: the end is the close
};

// The time the authority puts in its tokens unless told otherwise: fixed,
// inside the test PKI's usual validity.
QDateTime DefaultTime();

class TestTsa {
public:
    // The authority's certificate is issued by `issuer` (a root the test
    // trusts, or an intermediate under one, which then goes with every token).
    explicit TestTsa(const testpki::Issued& issuer);
    ~TestTsa();
    TestTsa(const TestTsa&) = delete;
    TestTsa& operator=(const TestTsa&) = delete;

    // http://127.0.0.1:PORT/carimbo
    QString Url() const;

    void SetAnswer(Answer answer);
    void SetTime(const QDateTime& time);
    void SetSlowDelay(int milliseconds);

    // What reached it: the requests answered (or refused) so far, and the
    // last one's body and content type.
    int RequestCount() const;
    QByteArray LastQuery() const;
    QByteArray LastContentType() const;

    // The authority's certificate and key, and the root of the untrusted one.
    const testpki::Issued& Authority() const;
    const testpki::Issued& UntrustedRoot() const;

    // The DER answer to a DER query, as it would go over HTTP with `answer`
    // (for the answers that have a body).
    QByteArray Respond(const QByteArray& query, Answer answer) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testtsa
