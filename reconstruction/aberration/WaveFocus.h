#pragma once
// Moving a complex electron wave through free space by a change of focus.
// Samplings are in Angstrom per pixel, voltages in kV, focus in Angstrom,
// spatial frequencies in 1/Angstrom.
//
// Frequency grid: pixel x of a w-wide transform stands for the index
// t = x for x < (w + 1) / 2, else x - w (zero frequency first), and
// k^2 = t^2 (1/(w dx))^2 + m^2 (1/(h dy))^2 with each factor 1/(w dx)
// rounded to single precision before it is squared.
//
// Signs (the two families differ and are not interchangeable):
//   ShiftWaveFocus by df, ApplyFocusPlateToWave   exp(-i pi lambda df k^2)
//   section at focus f of the volume operations   exp(+i pi lambda f k^2)
// so the section of PropagateExitWave at f equals ShiftWaveFocus by -f.
//
// Interface thread or any one thread per call; transforms use the plan cache.
#include <QString>
#include <functional>

class TImage;
class TImage3D;

struct TWaveOptics {
    float kilovolts = 300.0f;
    float samplingX = 0.2f;
    float samplingY = 0.2f;
};

// The given optics, with the sampling replaced by the wave's own when it is
// calibrated in Angstrom or nm.
TWaveOptics WaveOpticsFromCalibration(const TImage& wave, TWaveOptics given);

// False with a message for a voltage or sampling that is not a positive
// finite number.
bool CheckWaveOptics(const TWaveOptics& optics, QString* message);

// Propagates the wave in place by the focus change (a real image becomes
// complex with zero phase). Its complex display mode is kept; its cached
// statistics are cleared.
bool ShiftWaveFocus(TImage& wave, float focusShift, const TWaveOptics& optics, QString* message);

// The wave propagated through focus as a new complex volume: n = (end -
// start) / step rounded half away from zero, n + 1 sections at start +
// i (end - start) / n (one section when n is 0); the z sampling records the
// step as given. A zero step, or one that leads away from the end focus, is
// refused. The wave is not changed.
TImage3D* PropagateExitWave(const TImage& wave, float start, float end, float step, const TWaveOptics& optics,
                            QString* message);

// The same sections written into an existing complex volume of the wave's
// width and height and the sections' count (refused with a message
// otherwise); what it held before is overwritten, its name and size set as
// above. A caller that propagates again and again keeps one volume.
// sectionDone, when given, sees each section as soon as it is written, on
// the thread that wrote it (sections run on several threads at once), while
// its values are still in the cache.
bool PropagateExitWave(const TImage& wave, float start, float end, float step, const TWaveOptics& optics,
                       TImage3D& volume, QString* message,
                       const std::function<void(int section, const float* values)>& sectionDone = {});
// The sections PropagateExitWave makes for a focus range, -1 with a message
// for a range it refuses.
int PropagatedSectionCount(float start, float end, float step, QString* message);

// The same sections as a real volume of the scattered intensity |psi - 1|^2
// (zero everywhere for a vacuum wave).
TImage3D* PropagateSWaveModulusSquare(const TImage& wave, float start, float end, float step,
                                      const TWaveOptics& optics, QString* message);

// A new complex image: the wave with a focus change that varies from pixel
// to pixel as the plate (real, in Angstrom, the wave's size) gives. The
// whole wave first moves to the middle focus of the plate, then in
// round(range / 2) steps of at most about 1 Angstrom each pixel moves by its
// own remaining change, each step the local second-order expansion of
// exp(-i pi lambda delta k^2). Both inputs are unchanged.
TImage* ApplyFocusPlateToWave(const TImage& wave, const TImage& focusPlate, const TWaveOptics& optics,
                              QString* message);
