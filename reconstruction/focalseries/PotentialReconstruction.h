#pragma once
// The projected potential of a thin specimen from its exit wave: the
// specimen is taken as n identical phase-grating slices t = exp(i phi),
// phi >= 0, 4 A apart, and t is adjusted until multislice propagation of a
// unit plane wave through the n slices gives the measured exit wave and the
// measured exit wave propagated back through them gives the unit wave. The
// search runs for every slice count from 5 (20 A) to 10 (40 A); each gives
// the slice potential of its best estimate, arg(t) / (sigma dz), in volts.
//
// The update is the least-squares step of the two residuals with respect to
// t, K = (conj(I) r1 + conj(u) r2) / (|I|^2 + |u|^2), a vanishing
// denominator giving no change. The pixel size is the wave's calibration (A
// or nm), else 0.2 A. Runs on the calling thread; the sink's stop request
// ends the running slice count after its iteration.
#include <functional>
#include <memory>
#include <vector>

class TImage;
class TReconstructionSink;

struct TPotentialRun {
    float sliceThickness = 4.0f;     // A
    float thinnest = 20.0f, thickest = 40.0f; // A
    float kilovolts = 300.0f;
    float aperture = 2.0f;           // 1/A
    float defaultSampling = 0.2f;    // A per pixel without a length calibration
    int maxIterations = 2000;
    float startStep = 0.1f;
    float changeLimit = 0.1f;        // per cent
    float chiLimit = 1.0f;
    int increasesToStop = 5;
};

// Every accepted estimate's potential goes to `current` (the live view), and
// so does the zeroed potential each later slice count starts from; it may be
// empty. `finished` receives the image of each slice count as soon as that
// count ends, "Optimum Potential for %d slices", calibrated in Angstrom, so
// that the counts done are shown while the next one runs. False for a wave
// that is not complex.
bool ReconstructPotentialFromExitWave(const TImage& exitWave, const TPotentialRun& settings,
                                      TReconstructionSink& sink,
                                      const std::function<void(const TImage& potential)>& current,
                                      const std::function<void(std::unique_ptr<TImage> result)>& finished);
