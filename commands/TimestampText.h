#pragma once

// A signature's timestamp as the user reads it: the time in the user's own
// time zone, with its offset, and the authority that vouched for it.

#include "CertService.h"
#include "DocumentSignatures.h"

#include <QDateTime>
#include <QString>

namespace commands {

// "14/03/2031 09:00:00 (UTC-03:00)": the local time and its offset from UTC.
QString LocalTime(const QDateTime& time);

// "14/03/2031 09:00:00 (UTC-03:00), por Carimbadora Teste"; for an
// authority not trusted here, the reason after it.
QString TimestampText(const certservice::ISignatureTimestamp& timestamp);

// What a good verification tells the user about the time of each signature:
// one line per signer, its timestamp or that it has none. Empty when no
// signer has a timestamp (a verification then says nothing, as before).
QString SignatureTimestampsText(const QList<SignerChain>& chains);

}  // namespace commands
