#pragma once

// Portuguese texts of the chain status flags (TrustStatus), as the window
// reports a chain problem and as the certificate dialog lists them, and
// their machine names (the flag's name, "notTimeValid"), which do not change
// with the texts: what scripts read.

#include <QString>
#include <QStringList>

namespace certservice {

// The text of one status value. Only 0 and the single known flags have a text
// of their own; a value with several flags set is not split and, like any
// value not known, gives "Problema desconhecido".
QString TrustStatusText(int status);

// One text per flag set in a combined status, lowest flag first; empty for 0.
// A flag without a text of its own gives "Problema desconhecido".
QStringList TrustStatusTexts(int combined);

// The machine name of one status value ("noError", "untrustedRoot"...);
// "unknown" where TrustStatusText gives "Problema desconhecido".
QString TrustStatusCode(int status);
// One name per flag set, lowest flag first, as TrustStatusTexts.
QStringList TrustStatusCodes(int combined);

}  // namespace certservice
