#pragma once
// What the first calculation of a size would otherwise do on its critical
// path, done ahead on a background thread once a document shows its size:
// the kept worker threads started, and the transform plans of the slice
// potentials, the multislice steps and the images of width x height made
// (measured or taken from saved planner knowledge, as the planner's rigor
// says). A calculation that starts meanwhile finds the plans made, or waits
// for the one being made under the planner's lock; it never makes them twice.
// Also the pixel buffers a calculation of `slicesPerCell` distinct slices
// takes (slice potentials, transmission functions, wave, propagator, image)
// are touched once and left with the array allocator for reuse, so that the
// first run does not wait for the system to clear fresh pages.
// Any thread.

void WarmUpSimulationEngine(int width, int height, int slicesPerCell = 1);

// Blocks until every warm-up asked for so far has ended (tests, benchmarks).
void WaitForSimulationWarmUp();

// Held by a calculation while it runs. A warm-up that finds one running
// still starts the threads and makes the plans (the calculation needs them
// and would otherwise wait for them under the planner's lock), but leaves out
// the scratch transforms and the buffer touching: the calculation meets those
// costs itself by then, and doing them beside it only takes its cores.
class TSimulationRunMark {
public:
    TSimulationRunMark();
    ~TSimulationRunMark();
    TSimulationRunMark(const TSimulationRunMark&) = delete;
    TSimulationRunMark& operator=(const TSimulationRunMark&) = delete;
};
bool SimulationRunning();
