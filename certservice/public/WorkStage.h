#pragma once

// What long work is doing when it is not reading a file (waiting for a
// time-stamp server, between token operations), told to whoever runs it,
// and the places where a cancelled work stops: the caller's observer
// throws (its own exception: the window's WorkCancelled, the tool's
// Interrupted), and the wait or step ends there with nothing written. The
// service calls it on the working thread at least every kStagePollInterval
// while it waits.

#include <QString>

#include <chrono>
#include <functional>

namespace certservice {

inline constexpr std::chrono::milliseconds kStagePollInterval{50};

// waitingFor: "Aguardando o servidor de carimbo do tempo http://…"; empty
// when the work goes back to what it was doing.
using StageObserver = std::function<void(const QString& waitingFor)>;

// Calls the calling thread's stage observer, if it has one. May throw
// whatever the observer throws.
void TellStage(const QString& waitingFor);

// Sets the calling thread's stage observer while it lives, the previous
// one back after.
class StageObserverScope {
public:
    explicit StageObserverScope(StageObserver observer);
    ~StageObserverScope();
    StageObserverScope(const StageObserverScope&) = delete;
    StageObserverScope& operator=(const StageObserverScope&) = delete;

private:
    StageObserver previous_;
};

}  // namespace certservice
