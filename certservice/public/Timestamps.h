#pragma once

// RFC 3161 timestamps of signatures, beside the signers' TimestampServers
// (CertService.h): how long each server may take, and one server tried on
// its own, as a user checks a server before relying on it.

#include <QDateTime>
#include <QString>

#include <chrono>

namespace certservice {

// How long each time-stamp server may take to answer, from the connection
// to the last byte, before the next server's turn: 10 s unless set.
void SetTimestampTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds TimestampTimeout();

struct TimestampServerAnswer {
    QDateTime time;         // the authority's time, UTC
    QString authorityName;  // the simple name of its certificate
};

// Asks one server for a timestamp of random bytes and checks its answer as
// a signature's timestamp is checked. Throws CertServiceError naming the
// server and why its answer is not good.
TimestampServerAnswer TryTimestampServer(const QString& server);

}  // namespace certservice
