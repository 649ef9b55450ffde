#include "ServiceEnvironment.h"

#include "CertServiceError.h"
#include "PathsScope.h"

#include <QDir>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace certservice {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
QString XdgFolder(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

// The one lock of the service's environment. Nothing is called with it
// held that could take another lock of the service.
std::mutex pathsMutex;
std::optional<ServicePaths> currentPaths;
std::uint64_t pathsGeneration = 1;  // one more on every SetPaths
bool defaultPathsRefused = false;
std::vector<void (*)()> pathsListeners;

// This thread's view of the paths while a PathsScope lives.
struct PinnedPaths {
    ServicePaths paths;
    std::uint64_t generation = 0;
    int depth = 0;
};
thread_local PinnedPaths pinned;

// The paths in force; the caller holds pathsMutex.
const ServicePaths& PathsInForce() {
    if (!currentPaths) {
        if (defaultPathsRefused) {
            throw CertServiceError(ErrorKind::Internal, QStringLiteral("Este processo não pode usar os repositórios do usuário: "
                                                  "escolha as pastas com SetPaths antes."));
        }
        currentPaths = DefaultPaths();
    }
    return *currentPaths;
}

DisplayHook displayHook;
ConfirmHook confirmHook;
ClockHook clockHook;

// Without a window there is nobody to show a certificate to or to ask.
void NoDisplay(const std::shared_ptr<const ICertificate2>&) {
    throw CertServiceError(ErrorKind::Internal, QStringLiteral("Não há como exibir o certificado."));
}

bool NoConfirmation(const QString&) {
    return false;
}

}  // namespace

ServicePaths DefaultPaths() {
    const QString app = QStringLiteral("/chancela");
    return {XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + app,
            XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + app};
}

void SetPaths(const ServicePaths& paths) {
    std::vector<void (*)()> listeners;
    {
        std::lock_guard lock(pathsMutex);
        currentPaths = paths;
        ++pathsGeneration;
        listeners = pathsListeners;
    }
    for (void (*listener)() : listeners) {
        listener();
    }
}

void WhenPathsChange(void (*listener)()) {
    std::lock_guard lock(pathsMutex);
    if (std::find(pathsListeners.begin(), pathsListeners.end(), listener) == pathsListeners.end()) {
        pathsListeners.push_back(listener);
    }
}

ServicePaths CurrentPaths() {
    if (pinned.depth > 0) {
        return pinned.paths;
    }
    std::lock_guard lock(pathsMutex);
    return PathsInForce();
}

PathsScope::PathsScope() {
    if (pinned.depth == 0) {
        std::lock_guard lock(pathsMutex);
        pinned.paths = PathsInForce();
        pinned.generation = pathsGeneration;
    }
    ++pinned.depth;
}

PathsScope::~PathsScope() {
    --pinned.depth;
}

std::uint64_t PathsScope::generation() const noexcept {
    return pinned.generation;
}

void RefuseDefaultPaths() {
    std::lock_guard lock(pathsMutex);
    defaultPathsRefused = true;
}

void SetDisplayHook(DisplayHook hook) {
    displayHook = std::move(hook);
}

const DisplayHook& CurrentDisplayHook() {
    static const DisplayHook none = NoDisplay;
    return displayHook ? displayHook : none;
}

void SetConfirmHook(ConfirmHook hook) {
    confirmHook = std::move(hook);
}

const ConfirmHook& CurrentConfirmHook() {
    static const ConfirmHook refuse = NoConfirmation;
    return confirmHook ? confirmHook : refuse;
}

void SetClock(ClockHook clock) {
    clockHook = std::move(clock);
}

QDateTime Now() {
    return clockHook ? clockHook() : QDateTime::currentDateTimeUtc();
}

}  // namespace certservice
