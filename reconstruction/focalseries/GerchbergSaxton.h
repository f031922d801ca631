#pragma once
// Gerchberg-Saxton reconstruction of the complex exit wave from a focal
// series: the image waves are propagated back to the exit plane through the
// conjugate transfer functions and summed (weighted by sum |T_k|^2 plus the
// regularisation), the exit wave is propagated forward to every image plane,
// and where a computed amplitude matches its measured one better than ever
// before the measured amplitude replaces it, the computed phase kept.
// Iterations are grouped in cycles; between cycles the focus of every
// unlocked image can be searched again, the amplitudes faded to their mean
// at the edges, and a further pass run with non-linear imaging. While
// cycles run, image shifts are checked on the back- and forward-propagated
// waves.
//
// The run works on the program's record (it writes the focus found, the
// shifts and the images used back into it), reports through the sink, and
// hands its results to the caller, which shows them; it writes the aligned
// images and the focus and shift files into the series folder when asked.
// The parameter file's lines go to the caller's log window, which writes
// them when the user saves it.
// Interface thread; per-image work runs on all cores.
#include <QString>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"

class TImage;
class TReconstructionSink;
struct TIERecord;

struct TGSResult {
    bool completed = false;             // the run reached its results (also after a stop)
    bool stopped = false;               // the user stopped it
    std::unique_ptr<TImage> exitWave;   // "<base>_ExitWave", complex, Angstrom calibration
    TIntRect reconstructionRect;        // the reconstruction area in pixels of the exit wave
    std::unique_ptr<TImage> optimumFocus;  // one row of the focus values found
    std::unique_ptr<TImage> damping2D;     // "Average CTF Frequency Damping Function"
    std::vector<double> dampingX, dampingY; // the same as a graph over k (1/A)
    std::vector<std::unique_ptr<TImage>> alignedImages; // the prepared intensities
    // The comparison of propagated waves with the measured amplitudes.
    bool propagatedWindow = false;
    bool wavesSupplied = false;         // the last cycles were non-linear
    std::vector<std::unique_ptr<TImage>> keptAmplitudes; // computed amplitudes at their last acceptance
    std::vector<std::unique_ptr<TImage>> amplitudes;     // measured amplitudes
    std::unique_ptr<TImage> exitWaveCopy;                // before post-processing
    std::unique_ptr<TImage> drift;      // dx in row 0, dy in row 1, per image
    std::vector<FPoint> shifts;         // accumulated shifts; empty without alignment
    QString parameterPath;              // "<folder>/<base>_Reconstruction.txt", for the log window
    QString parameterText;              // its lines
};

// Runs the reconstruction on the record's series. False when it ends
// without results: stopped or failed during the preparation (the reason is
// logged, and alerted when the user must act), or out of memory.
bool GerchbergSaxtonReconstructExitWave(TIERecord& record, TReconstructionSink& sink, TGSResult& result);

// Fades an image towards its mean (over rect) at the edges: columns outside
// max(left, width), min(right, image width - width) become the mean, a
// raised-cosine ramp of `width` pixels leads into the kept part; rows
// likewise. Real parts only.
void FadeToMeanInRect(TImage& image, const TIntRect& rect, int width);
