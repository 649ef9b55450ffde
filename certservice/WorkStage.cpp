#include "WorkStage.h"

#include <utility>

namespace certservice {

namespace {

thread_local StageObserver stageObserver;

}  // namespace

void TellStage(const QString& waitingFor) {
    if (stageObserver) {
        stageObserver(waitingFor);
    }
}

StageObserverScope::StageObserverScope(StageObserver observer) : previous_(std::move(stageObserver)) {
    stageObserver = std::move(observer);
}

StageObserverScope::~StageObserverScope() { stageObserver = std::move(previous_); }

}  // namespace certservice
