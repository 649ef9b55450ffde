#pragma once

// One RFC 3161 exchange over HTTP or HTTPS (RFC 3161, 3.4): the query posted
// as application/timestamp-query, the answer's body read back. Qt Network
// does the HTTP, TLS and proxies (the system's settings); this is the only
// place the program reaches the network.

#include <QByteArray>
#include <QString>

#include <chrono>

namespace certservice::timestamp {

// The body of a 200 answer. Throws CertServiceError whose message is why
// there is none, in a few words ("conexão recusada", "sem resposta em 10 s"),
// for the caller to put after the server's address.
QByteArray PostTimestampQuery(const QString& server, const QByteArray& query, std::chrono::milliseconds timeout);

}  // namespace certservice::timestamp
