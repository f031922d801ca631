#pragma once
// The fit of residual wave aberrations: the phase of the cross spectrum of
// the measured region E and a symmetrized reference R of it,
// arg(FFT(E) conj(FFT(R))), sampled on a spiral of frequencies up to
// 1.5 1/A where E has signal, fitted by linear least squares with the terms
// (g lambda)^N cos m phi, (g lambda)^N sin m phi of the ticked aberrations
// (AberrationCoefficients.h). The fitted phase is added to the table, whose
// correction exp(-i chi) then takes it out of the wave.
//
// The measured phase is only known modulo 2 pi: it is unwrapped against the
// fit itself, growing outwards from the lowest frequencies (a quarter of
// the points at a time, each new point taken within pi of the phase the
// points inside it predict), so aberrations whose phase passes pi at high
// frequencies are still found.
//
// The run repeats passes (at most five) on the region of the exit wave
// corrected with everything found so far, until the coefficients change by
// less than one per cent. Headless; interface thread or one worker.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "core/ValueTypes.h"
#include "reconstruction/aberration/AberrationCoefficients.h"

class TImage;
class TReconstructionSink;

struct TAberrationFitOptions {
    // Per aberration of kFittableAberrations (fit order): determined or not.
    std::array<bool, kFittableAberrationCount> fit{true, true, false, false, false, false, false, false, false, false};
    bool butterworth = true;   // low-pass both waves at 1.5 1/A, order 8
    bool mask = true;          // window both waves before the transforms
    bool cosineMask = true;    // the cosine mask, else an annular one
    bool showPhaseDifference = false;
    float sampling = 0.2f;     // A per pixel
    double wavelength = 0.0196865; // A
};

struct TAberrationPassResult {
    int spiralPoints = 0;
    QString log;              // the pass's report lines
    QStringList coefficients; // "C02x = ...", "C02y = ..."
    QStringList summary;      // one line per fitted aberration
    std::unique_ptr<TImage> phaseDifference; // with showPhaseDifference
};

// The three tables of a fit (indices (n, m)).
struct TAberrationFitTables {
    TAberrationTable fitted = MakeAberrationTable();
    TAberrationTable previous = MakeAberrationTable();
    TAberrationTable accumulated = MakeAberrationTable();
};

// One pass: E measured, R reference, same size, complex. The found
// coefficients are added to `fitted`. False with the message of the alert
// ("There are not sufficient data points in the spiral to continue",
// "Please select a specific Aberration to test") or of bad input.
bool FitAberrationPass(const TImage& measured, const TImage& reference, const TAberrationFitOptions& options,
                       TAberrationTable& fitted, TAberrationPassResult* result, QString* message);

struct TAberrationFitRun {
    int passes = 0;           // successful passes
    bool failed = false;      // the last pass failed (message set)
    bool stopped = false;     // the stop flag ended the run
    double lastChange = 0;    // per cent
    QString message;
    QStringList summary;      // the accumulated values of the fitted aberrations
    TAberrationPassResult lastPass;
};

// The passes on the region of the exit wave: pass 1 fits `region` (the
// current preview), later passes the region of the exit wave corrected with
// `fitted` (without defocus, cut at 1.5 1/A). regionChanged sees every
// renewed region (the window shows it and gives it to the shape model).
// With showPhaseDifference, phaseDifference takes each pass's "Phase
// Difference Image" as the pass makes it.
// Log lines go to the sink; its stop request ends the run before a pass.
TAberrationFitRun RunAberrationFit(const TImage& exitWave, const TIntRect& region, const TImage& regionImage,
                                   const TImage& reference, const TAberrationFitOptions& options,
                                   TAberrationFitTables& tables, TReconstructionSink& sink,
                                   const std::function<void(const TImage& region)>& regionChanged = {},
                                   const std::function<void(std::unique_ptr<TImage>)>& phaseDifference = {});

// The region of the exit wave corrected with the table (no defocus, cut at
// 1.5 1/A): the analysis window's preview.
std::unique_ptr<TImage> CorrectedRegion(const TImage& exitWave, const TIntRect& region, const TAberrationTable& table,
                                        double wavelength, QString* message);
