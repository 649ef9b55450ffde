/*
 * Turns the time-stamp options into a list of servers, empty when no time stamp is asked for.
 */
#include "CoreOnly.h"

#include "TimestampOptions.h"

#include "ExitCode.h"
#include "TimestampSettings.h"

namespace cli {

QStringList TimestampServers(const Arguments& arguments) {
    const QStringList given = arguments.Values(QStringLiteral("--tsa"));
    const bool configured = arguments.Has(QStringLiteral("--timestamp"));
    if (!given.isEmpty() && configured) {
        throw UsageError(QStringLiteral("Use --tsa URL ou --timestamp, não os dois."));
    }
    // Here given is either the --tsa list or empty. The stored configuration is read only after
    // this point, so a call without --timestamp never depends on it.
    if (!configured) {
        return given;
    }
    const QStringList servers = commands::ReadTimestampChoice().servers;
    if (servers.isEmpty()) {
        throw UsageError(QStringLiteral("--timestamp: nenhum servidor de carimbo do tempo está configurado "
                                        "(carimboDoTempo/servidores em chancela.conf); indique um com --tsa URL."));
    }
    return servers;
}

}  // namespace cli
