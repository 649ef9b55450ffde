#pragma once

// Asking a list of time-stamp servers in turn: the first good answer is
// used, a bad one is the next server's turn.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace certservice::timestamp {

// The token of the first server whose answer passes every check, over
// `stamped` (a signature value). Throws CertServiceError naming each server
// and why it gave none; nothing has been changed then.
QByteArray RequestTimestamp(const QStringList& servers, QByteArrayView stamped);

}  // namespace certservice::timestamp
