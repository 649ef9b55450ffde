#pragma once

// The time-stamp servers a signing command asks (sign, cosign, sign-code).

#include "Arguments.h"

#include <QStringList>

namespace cli {

// Those of --tsa, in the order given; with --timestamp the ones configured
// for the window (a UsageError when there is none); none without either.
QStringList TimestampServers(const Arguments& arguments);

}  // namespace cli
