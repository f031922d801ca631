#pragma once
// Alignment of the images of a stack by the Fourier phases of lattice
// reflections. A content displacement d (pixels, x right, y down) of an
// image w x h multiplies the coefficient at Fourier pixel G (from the centre)
// by exp(-2 pi i (Gx dx / w + Gy dy / h)), so the phase changes of known
// reflections between one image and the next give d. Each image is measured
// against the one before it; the displacements are summed into
// displacements from the first image.
//
// The reflections are read from the first image's transform: for each (h, k)
// of one half plane the strongest pixel within a pixel of h a* + k b* that
// stands out of its 17 x 17 neighbourhood (mean + 1.5 sigma of the moduli)
// and carries at least a thousandth of the strongest one's amplitude.
// The same pixels are read in every image, so the phases compare.
#include <QString>
#include <memory>
#include <vector>

class TArray;
class TImage;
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
    int px = 0, py = 0; // the Fourier pixel read, from the centre
    double amplitude = 0.0;
    double phase = 0.0;
};

struct TPhaseAlignResult {
    std::vector<TPhaseAlignReflection> reflections; // used, strongest first
    std::vector<double> dx, dy;                     // each image against the one before
    std::vector<double> sumX, sumY;                 // each image against the first
    QString log;
};

// The Hann-windowed transform of an image (complex, zero frequency at
// element 0), as the alignment reads it.
std::unique_ptr<TArray> PhaseAlignTransform(const TImage& image);

// The reflections of the lattice found in a transform, strongest first.
std::vector<TPhaseAlignReflection> FindPhaseAlignReflections(const TArray& transform, const TPhaseAlignLattice& lattice);

// Measures the displacements of the transforms (all of one size). With
// `details` the log gets the reflections and the phase changes per image.
// False with a message when the lattice is degenerate, a needed reflection
// is missing from the first image, or too few reflections remain.
bool MeasurePhaseAlignShifts(const std::vector<const TArray*>& transforms, const TPhaseAlignLattice& lattice,
                             TPhaseAlignType type, bool details, TPhaseAlignResult* result, QString* message);

// A copy of the stack with every image shifted back onto the first (images
// moved by less than 0.01 pixel are left), named "Aligned Image Stack from -
// " and the stack's name; the log gets a "Shifting Image" line per image.
// Null with a message on failure. The source stack is not changed.
std::unique_ptr<TImageStack> AlignStackByPhases(TImageStack& stack, const TPhaseAlignLattice& lattice,
                                                TPhaseAlignType type, bool details, TPhaseAlignResult* result,
                                                QString* message);
