#pragma once
// The parameter refinement run, headless: the checks and starting
// calculations (PrepareParameterRefinement), then simulated annealing of the
// record's parameters against the experimental image
// (RunParameterRefinement). The run may go on a worker thread: it reports
// through a sink (called on the run's thread), stops on the record's
// mStopRequested, and leaves the record in the best state it accepted (its
// parameters, targets, exit wave and image; a rejected or interrupted trial
// is always undone).
//
// The shown acceptances are throttled as the progress window wants them: the
// first two, then at most one per 100 ms; every acceptance is still written
// to the log file.
#include <functional>
#include <memory>

#include <QString>

#include "refinement/ParameterRefinement.h"

class TImage;

// One shown acceptance: the slot changed, the merit (and the Fourier
// comparison's shift), the number of this update (1, 2, ...), the values
// of every slot and the accepted image at the experimental sampling.
struct TParameterRefinementUpdate {
    int slot = -1;
    float merit = 0;
    int shiftX = 0, shiftY = 0;
    int shownCount = 0;
    int numParameters = 0;
    TRefinementParameter parameters[10];
    std::shared_ptr<TImage> image;
};

class TParameterRefinementSink {
public:
    virtual ~TParameterRefinementSink() = default;
    virtual void Temperature(float /*temperature*/) {}
    virtual void Accepted(const TParameterRefinementUpdate& /*update*/) {}
    virtual void Log(const QString& /*line*/) {}
};

struct TParameterRefinementResult {
    bool stopped = false;
    float merit = 0;
    int attempts = 0;
    int acceptances = 0;
    QString logPath;                     // empty without a log file
    std::unique_ptr<TImage> finalImage;  // the best accepted image, named
};

// "dd_MM_yyyy__hh_mm_ss" of now (seconds, so two runs within a minute keep
// their own log files).
QString ParameterRefinementStamp();

// Checks the record and the experimental image (and optional sigma image,
// the registered ones are what the command passes), copies them into the
// record (nanometres become Angstrom in the copy), applies the start values
// and computes the potentials, the first exit wave and the first image.
// False with the message to show; the record then holds no image copies.
bool PrepareParameterRefinement(ParameterRefinement& record, const TImage* experimental, const TImage* sigma,
                                QString& error);
// The two halves of the preparation. The checks and copies are quick (the
// interface thread, before the window opens; they clear the stop flag and
// stamp the run). The starting calculations are long and may run on the
// run's worker: stage gets a short text of what is being calculated (on the
// calling thread), the record's mStopRequested ends them. False with the
// message, empty when stopped.
bool CheckParameterRefinement(ParameterRefinement& record, const TImage* experimental, const TImage* sigma,
                              QString& error);
bool CalculateParameterRefinementStart(ParameterRefinement& record, QString& error,
                                       const std::function<void(const QString&)>& stage = {});

// The annealing loop and its end. sink may be null.
TParameterRefinementResult RunParameterRefinement(ParameterRefinement& record, TParameterRefinementSink* sink);
