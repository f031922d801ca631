#pragma once
// Back-projection of a sinogram (tomography/Sinogram.h) into an image,
// without filtering. The image is split recursively into quadrants; each
// quadrant gets from every projection the window of bins it can reach,
// re-centred on it (a whole-bin shift, the fraction kept as an offset), and
// at or below the decimation size also about half the projections. The
// run's first decimation resamples the angles (Lagrange along the angle over
// the whole turn, then a half-band filter) to a count that every later level
// halves exactly by the half-band filter, each neighbour shifted by six-point
// Lagrange interpolation; an odd count met on the way is resampled likewise.
// With resampleAngles off, neighbours are combined with weights 1/4, 1/2,
// 1/4 (DecimateSinogram). Quadrants at or below the stop size
// are back-projected directly with linear interpolation between bins and the
// weight pi/P.
//
// Geometry: pixel (column j, row i) of a w x h view lies at
// x = (j - w/2 + 0.5)/s, y = (i - h/2 + 0.5)/s bins from the view centre and
// meets projection k at bin y sin(theta_k) + x cos(theta_k) - (b_k - c0),
// c0 = L/2 - 0.5, b_k the quadrant's offset (0 at the top).
//
// The first levels split breadth first over the cores; the 4^levels
// quadrants left run depth first, spread over the cores.
#include <QString>
#include <cstddef>
#include <memory>

class TImage;
struct TSinogram;

// Rows of a rectangle inside an image: row i starts at origin + i * stride.
struct TImageRowView {
    float* origin = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    float* Row(int i) const { return origin + i * stride; }
    // The sub-rectangle at (column, row) of the given size.
    TImageRowView Part(int column, int row, int w, int h) const { return {Row(row) + column, stride, w, h}; }
};

// What every level of one run reads.
struct TBackProjectionSettings {
    int stopSize = 128;       // quadrants of this edge or less are back-projected directly
    int decimationSize = 256; // quadrants of this edge or less get half the projections
    float binWidth = 1.0f;
    float inverseBinWidth = 1.0f;
    int projections = 0;    // the run's own count: a single decimation into direct quadrants is made finer
    int parallelLevels = 3; // levels split over the cores before the quadrants run in parallel
    bool resampleAngles = true; // decimation resamples the angles (else neighbours are combined)
    int firstDecimationCount = 0; // projections after the run's first decimation; 0: half
};

// The quadrant recursion; offsets has one value per projection.
void HierarchicalBackProject(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                             const TBackProjectionSettings& settings);
// Every pixel of the view from every projection (weight pi/P); bins outside a
// row contribute nothing.
void DirectBackProject(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                       const TBackProjectionSettings& settings);
// The same sums as the hierarchy's leaves make them: vectorised where the
// processor allows, the same values as DirectBackProject to the bit.
void LeafBackProject(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                     const TBackProjectionSettings& settings);

// The window of e bins per projection that a quadrant reaches: with
// r_k = c_k rounded to the nearest whole number (ties to even), bin t of
// projection k is bin t - r_k - f of the parent, 0 outside the parent's row.
std::unique_ptr<TSinogram> TruncateSinogram(const TSinogram& parent, int e, int f, const float* c);
// As TruncateSinogram, with ceil(P/2) projections: projection i takes the
// angle of parent projection 2i and the weighted sum of it and its
// neighbours, each linearly interpolated at its own shift.
std::unique_ptr<TSinogram> DecimateSinogram(const TSinogram& parent, int e, int f, const float* c);

// The projections a run keeps at its first decimation: about half of P, so
// many that every later decimation halves an even count (0: no decimation).
int FirstDecimationCount(int P, int N, int stopSize, int decimationSize);

// The back-projection of a sinogram image (bin width 1) or of a sinogram
// into a new N x N float image (cell angle 90). Refused with a message: N
// below 1 or beyond the image limit, a stop size below 0, a decimation size
// below 0, a sinogram without pixels, a sinogram image holding a value that
// is not a finite number.
TImage* BackProject(const TImage& sinogram, int N, int stopSize, int decimationSize, QString* message);
TImage* BackProjectSinogram(const TSinogram& sinogram, int N, int stopSize, int decimationSize, QString* message);
// The sinogram text file (ReadSinogramFile) back-projected.
TImage* BackProjectSinogramFile(const QString& path, int N, int stopSize, int decimationSize, QString* message);
