#pragma once
// Switches and the stop flag shared by the potential workers. The kernels split
// their work into rows of reflections run on all cores (RunPotentialRows in
// ProjectedPotential.h); the switches choose between that and a serial run on
// the calling thread, which gives the same numbers. All are atomics: workers
// read the stop flag while the interface thread may set it.
#include <atomic>

// Set by the simulation commands: true unless the user asked for a serial run.
extern std::atomic<bool> gConcurrentSimulation;
extern std::atomic<bool> gConcurrentSpecimenPotential;

// The stop flag of the running simulation; a stop button sets it, each command
// clears it when it starts.
std::atomic<bool>& SimulationStopFlag();

// Threads for a run under the given switch: 0 (all cores) or 1.
inline int PotentialThreadsFor(const std::atomic<bool>& concurrent)
{
    return concurrent.load() ? 0 : 1;
}

// The message of the specimen's last failed potential (empty after success).
class QString;
const QString& LastSpecimenPotentialError();
