#pragma once
// Alignment of the images of a stack by the Fourier phases of lattice
// reflections. A content displacement d (pixels, x right, y down) of an
// image w x h multiplies the coefficient at Fourier pixel G (from the centre)
// by exp(-2 pi i (Gx dx / w + Gy dy / h)), so the phase changes of known
// reflections between one image and the next give d. Each image is measured
// against the one before it; the displacements are summed into
// displacements from the first image.
//
// Each image's reflections are those of its plane-group record (the one
// reader of lattice reflections, analysis/symmetry/PlaneGroupAnalysis.h):
// the significant peaks at the lattice points of its transform, amplitude
// and phase read there. The first image's record chooses the reflections of
// one half plane (a thousandth of the strongest one's amplitude at least:
// rounding noise at an empty lattice point stands out of its empty
// neighbourhood too); every later image's record gives their phases.
#include <QString>
#include <memory>
#include <vector>

class TImage;
class TPlaneGroupAnalysisData;
class TImageStack;

// The lattice on the displayed spectrum: a* and b* in Fourier pixels; with a
// radius > 0 only reflections within it of the centre are used.
struct TPhaseAlignLattice {
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    double radius = 0.0;
};

enum class TPhaseAlignType {
    UnitReflections = 0, // (1,0) and (0,1), solved directly
    StrongPeaks = 1,     // the stronger half of the reflections (all below 10), least squares
    AllPeaks = 2         // every reflection found, least squares
};

struct TPhaseAlignReflection {
    int h = 0, k = 0;
    double gx = 0.0, gy = 0.0; // h a* + k b*, spectrum pixels from the centre
    double amplitude = 0.0;
    double phase = 0.0;
};

struct TPhaseAlignResult {
    std::vector<TPhaseAlignReflection> reflections; // used, strongest first
    std::vector<double> dx, dy;                     // each image against the one before
    std::vector<double> sumX, sumY;                 // each image against the first
    QString log;
};

// The Hann-windowed transform of an image (complex, shown centred), as the
// alignment's records read it.
std::unique_ptr<TImage> PhaseAlignTransform(const TImage& image);

// The plane-group record of a transform made by PhaseAlignTransform and the
// lattice (origin at the spectrum centre).
std::unique_ptr<TPlaneGroupAnalysisData> PhaseAlignRecord(TImage& transform, const TPhaseAlignLattice& lattice);

// The reflections of one half plane of a record's table (h a* + k b* within
// the lattice's radius when it has one), strongest first; those below a
// thousandth of the strongest are left out.
std::vector<TPhaseAlignReflection> PhaseAlignReflections(const TPlaneGroupAnalysisData& record,
                                                         const TPhaseAlignLattice& lattice);

// Measures the displacements of the transforms (all of one size). With
// `details` the log gets the reflections and the phase changes per image.
// False with a message when the lattice is degenerate, a needed reflection
// is missing from the first image, or too few reflections remain. A
// reflection an image's record lacks leaves that image's measurement (its
// phase would read 0) and the next one's (its change would span two images).
bool MeasurePhaseAlignShifts(const std::vector<TImage*>& transforms, const TPhaseAlignLattice& lattice,
                             TPhaseAlignType type, bool details, TPhaseAlignResult* result, QString* message);

// A copy of the stack with every image shifted back onto the first (images
// moved by less than 0.01 pixel are left), named "Aligned Image Stack from -
// " and the stack's name; the log gets a "Shifting Image" line per image.
// Null with a message on failure. The source stack is not changed.
std::unique_ptr<TImageStack> AlignStackByPhases(TImageStack& stack, const TPhaseAlignLattice& lattice,
                                                TPhaseAlignType type, bool details, TPhaseAlignResult* result,
                                                QString* message);
