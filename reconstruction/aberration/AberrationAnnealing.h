#pragma once
// The defocus, second-order coma and two- and three-fold astigmatism that
// make the amplitude of a complex exit wave as flat as possible, searched by
// simulated annealing: the figure of merit is the standard deviation of the
// modulus of the wave corrected by exp(-i chi) (AberrationCoefficients.h,
// with defocus; frequencies from 1.5 1/A on cut). Seven parameters (C10.re,
// C11.re, C11.im, C02.re, C02.im, C03.re, C03.im) change one at a time by at
// most their step. The steps start at the plausible size of each aberration
// (kAnnealingStartSteps, in Angstrom of defocus, coma and astigmatism,
// turned into coefficients with the wavelength: a defocus of 1 A is a C10
// of pi / lambda, about 160) and shrink with the temperature, so that the
// search first roams and then settles. T (a relative change of sigma)
// starts at 0.3 times the typical (geometric mean) change that trial moves
// of each parameter make on this wave and cools by
// 0.9 after 28 accepted trials or 5 rejections in a row down to a hundredth
// of its start; at most 400 trials, or until, once T has fallen to a tenth,
// eleven accepted trials in a row change sigma by less than 0.1 %. The run
// ends on the best coefficients it met. One log line per trial, the 7 x 7
// table at the end, and "No aberration found" when the amplitude did not
// become at least 5 % flatter (the coefficients then stay 0).
//
// The script's "correctaberrations" runs it on an image (or its selected
// region). Interface thread; the stop flag ends it before the next trial.
#include <QString>
#include <array>
#include <memory>

#include "core/ValueTypes.h"
#include "reconstruction/aberration/AberrationCoefficients.h"

class TImage;
class TReconstructionSink;

// The first steps, in Angstrom: defocus, coma (x, y), two-fold astigmatism
// (x, y), three-fold astigmatism (x, y).
constexpr float kAnnealingStartSteps[7] = {50, 500, 500, 25, 25, 500, 500};
// A run that leaves sigma above this fraction of the uncorrected wave's has
// found no aberration.
constexpr double kAnnealingLeastGain = 0.95;

struct TAnnealingRecord {
    TAberrationTable coefficients = MakeAberrationTable(true);
    TAberrationTable backup = MakeAberrationTable(true);
    double wavelength = 0.0196865;
    std::unique_ptr<TImage> uncorrectedWave;
    std::array<float*, 7> varied{};
    // Largest change of each parameter per trial, in coefficient units; set
    // from kAnnealingStartSteps and the wavelength when the run starts.
    std::array<float, 7> stepSizes{};
    // Set by the run from the wave (RunAberrationAnnealing); these values
    // when no trial move changes sigma.
    double temperature = 0.01;
    double minTemperature = 0.0001;
    double startTemperature = 0.01;
    float coolingFactor = 0.9f;
    int stepsPerTemperature = 28;
    int acceptedCount = 0;
    double sigma = 1;
    double previousSigma = 1;
    double deltaE = 0;
    int iterations = 0; // trials run
    int coolings = 0;
    double startSigma = 0; // of the uncorrected wave
    double bestSigma = 0;  // of the coefficients the run ends on
    bool moved = false;    // the run found coefficients that flatten the amplitude

    TAnnealingRecord();
    TAnnealingRecord(const TAnnealingRecord&) = delete;
    TAnnealingRecord& operator=(const TAnnealingRecord&) = delete;
};

// The figure of merit of the record's wave for its current coefficients.
double AnnealingSigma(const TAnnealingRecord& record);
// One trial against the record's sigma; logs its line; true when accepted
// (sigma then becomes the trial's).
bool TryAnnealingStep(TAnnealingRecord& record, TReconstructionSink& sink);
// The steps of kAnnealingStartSteps in coefficient units for a wavelength.
std::array<float, 7> AnnealingStartSteps(double wavelength);
// The loop, then the table as a complex matrix in the log; ends on the best
// coefficients met, and says so when they do not flatten the amplitude.
void RunAberrationAnnealing(TAnnealingRecord& record, TReconstructionSink& sink);

// The whole operation on a complex wave: the region (pixels; null or empty:
// the whole wave), calibrated first in A with the sampling when it has no
// calibration (the wave itself is changed so). False with a message for a
// wave that is not complex or a voltage or sampling that is no positive
// number.
bool CorrectAberrationsByAnnealing(TImage& wave, float kilovolts, float sampling, const TIntRect* region,
                                   TReconstructionSink& sink, QString* message);

// The central square of a w x h wave where the focus is checked: half side
// min(w, 256, h) / 2 about the centre (integer halves).
TIntRect FocusCheckSquare(int w, int h);

// The amplitude contrast of the central square (side up to 256) of a wave
// after a focus change: exp(-i pi lambda focus g^2) up to g < 1.5 1/A, zero
// beyond; the standard deviation of the modulus.
double AmplitudeSigmaAtFocus(const TImage& wave, float focus, double wavelength);
// The wave with a focus change applied as exp(-i pi lambda df g^2) up to
// g < 2.5 1/A, zero beyond (the analysis window's "Apply Focus").
std::unique_ptr<TImage> ApplyFocusToWave(const TImage& wave, float focusChange, double wavelength, QString* message);
