/*
 * Holds the two concurrency switches, initially true, and the process-wide stop flag.
 */
#include "simulation/engine/PotentialWorkers.h"

std::atomic<bool> gConcurrentSimulation{true};
std::atomic<bool> gConcurrentSpecimenPotential{true};

std::atomic<bool>& SimulationStopFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}
