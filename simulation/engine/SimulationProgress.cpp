/*
 * Holds the shared display pointer in an atomic, so threads can install and fetch it concurrently.
 */
#include "simulation/engine/SimulationProgress.h"

#include <atomic>

namespace {
std::atomic<TSimulationProgressDisplay*> gDisplay{nullptr};
}

void SetSimulationProgressDisplay(TSimulationProgressDisplay* display) { gDisplay.store(display); }
TSimulationProgressDisplay* SimulationProgressDisplay() { return gDisplay.load(); }
