#pragma once

// Whether signatures get a timestamp, and from which servers: the choice of
// the window's "Carimbo do tempo" submenu, kept in chancela.conf
// (carimboDoTempo/ligado and carimboDoTempo/servidores) beside the other
// settings, and the list chancela-cli uses with --timestamp.

#include <QStringList>

namespace commands {

struct TimestampChoice {
    bool enabled = false;  // off unless the user turned it on
    QStringList servers;   // in the order they are tried
};

// What chancela.conf holds now; the defaults when it holds nothing.
TimestampChoice ReadTimestampChoice();
// Writes both settings. Throws CertServiceError naming the file when it
// cannot be written.
void WriteTimestampChoice(const TimestampChoice& choice);

// The servers a signature asks: none when timestamps are off; the list when
// on. On with no server is refused (CertServiceError): the user asked for a
// timestamp, and a signature without one would not be what was asked.
QStringList ServersToSign(const TimestampChoice& choice);

// Whether the text is an address a time-stamp server can be asked at: http
// or https, with a host.
bool IsServerAddress(const QString& text);

// Asks one server for a timestamp as a signature would; what to tell the
// user when its answer is good. Throws CertServiceError naming the server
// and why not.
QString TestTimestampServer(const QString& server);

}  // namespace commands
