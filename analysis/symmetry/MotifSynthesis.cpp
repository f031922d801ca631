/*
 * Turns symmetrised Fourier coefficients into images by two routes. In the first,
 * SymmetrizedUnitCell makes the pixels of one cell, MotifCellAngle and MotifCellLengths supply its
 * geometry, and UnitCellImage joins them into the image that the view and tiling functions repeat.
 * In the second, MotifFitToOriginal skips the cell image and writes the coefficients straight onto
 * a grid matched to the analysed image. LowestResidualNear stands apart and picks an origin from a
 * periodic map. Functions that take an error string fill it when they return null.
 */
#include "analysis/symmetry/MotifSynthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TLattice.h"

namespace motif_synthesis {

// Largest side in pixels for a tiled image or a fitted grid; both are checked before the large
// image is allocated.
constexpr int kMaxImageSide = 16384;

// Tells whether the lattice kind demands equal cell edges. MotifFitToOriginal tests the same two
// kinds itself, so a change here has to be matched there.
bool EqualSided(int group, int numbering)
{
    const TPlaneLattice l = PlaneGroupLattice(group, numbering);
    return l == TPlaneLattice::Square || l == TPlaneLattice::Hexagonal;
}

// The % operator keeps the sign of v, hence the second step: -3 with n = 8 gives -3, then 5. n
// must be positive.
int Wrap(int v, int n) { return ((v % n) + n) % n; }

} // namespace motif_synthesis

using namespace motif_synthesis;

std::unique_ptr<TArray> SymmetrizedUnitCell(const TPlaneGroupAnalysisData& record, int group, int numbering,
                                            int originX, int originY, float mean)
{
    TPlaneGroupAnalysisData copy(record);
    std::unique_ptr<TArray> cell = copy.GetSymmetrizedCoefficients(group, originX, originY, numbering);
    if (!cell)
        return nullptr;
    cell->IFFT(false, false);
    *cell += mean;
    cell->ResetCaches();
    return cell;
}

float MotifCellAngle(const TPlaneGroupAnalysisData& record, int group, int numbering)
{
    const float angle = 180.0f - record.gammaStar;
    // The 22-setting cell images keep the measured angle: their residual maps
    // and origins span the measured cell.
    if (numbering != kNumbering17)
        return angle;
    switch (PlaneGroupLattice(group, numbering)) {
    case TPlaneLattice::Hexagonal: return 120.0f;
    case TPlaneLattice::Rectangular:
    case TPlaneLattice::Square: return 90.0f;
    default:
        // A nearly rectangular or hexagonal oblique cell is squared up.
        if (std::fabs(angle - 90.0f) < 1.0f)
            return 90.0f;
        // The limit is strict: 120.7 becomes 120, while 121 stays as measured.
        if (std::fabs(angle - 120.0f) < 1.0f)
            return 120.0f;
        return angle;
    }
}

void MotifCellLengths(const TPlaneGroupAnalysisData& record, int group, int numbering, float* a, float* b)
{
    *a = record.a;
    *b = record.b;
    if (EqualSided(group, numbering))
        *a = *b = 0.5f * (record.a + record.b);
}

std::unique_ptr<TImage> UnitCellImage(const TArray& cell, float angle, float a, float b)
{
    auto image = std::make_unique<TImage>(cell, angle);
    // Without positive lengths the image keeps the sampling it was constructed with.
    if (image->Width() > 0 && image->Height() > 0 && a > 0.0f && b > 0.0f)
        image->SetScale(a / float(image->Width()), b / float(image->Height()));
    return image;
}

std::unique_ptr<TImage> MotifViewImage(const TArray& cell, float angle, float a, float b)
{
    std::unique_ptr<TImage> image = UnitCellImage(cell, angle, a, b);
    // The shift has to come before Repeat: half the width of the doubled image is a whole cell,
    // which would leave the periodic pattern looking unmoved.
    image->Shift(float(image->Width() / 2), float(image->Height() / 2));
    image->Repeat(2, 2);
    image->AdjustSampling();
    image->SetSurveyMode(1);
    return image;
}

std::unique_ptr<TImage> TiledMotifImage(const TArray& cell, float angle, float a, float b, int nx, int ny,
                                        bool angstrom, QString& error)
{
    if (nx < 1 || ny < 1) {
        error = QStringLiteral("The image needs at least one unit cell across and down.");
        return nullptr;
    }
    // The products are formed in 64 bits so that large counts cannot overflow before the
    // comparison. With 128-pixel cells, 128 across is just accepted and 129 refused.
    if (std::int64_t(nx) * cell.Width() > kMaxImageSide || std::int64_t(ny) * cell.Height() > kMaxImageSide) {
        error = QString::asprintf("%d x %d unit cells of %d x %d pixels make too large an image.", nx, ny,
                                  cell.Width(), cell.Height());
        return nullptr;
    }
    std::unique_ptr<TImage> image = UnitCellImage(cell, angle, a, b);
    image->SetCalibrationUnit(angstrom ? kUnitAngstrom : kUnitPixels);
    image->UpdateUnitStrings();
    // Cells are repeated while the pixel axes still follow the cell edges, so plain copies join
    // up; the shear to a rectangular grid comes afterwards.
    image->Repeat(nx, ny);
    image->AdjustAngle();
    image->AdjustSampling();
    image->SetSurveyMode(1);
    return image;
}

std::unique_ptr<TImage> MotifFitToOriginal(const TPlaneGroupAnalysisData& record, int group, int numbering,
                                           int originX, int originY, float mean, QString& error)
{
    if (!record.lattice || !record.table || record.imageWidth <= 0 || record.imageHeight <= 0) {
        error = QStringLiteral("The analysis holds no image to match.");
        return nullptr;
    }
    TPlaneGroupAnalysisData copy(record);
    // The returned array is dropped: the call is made to test the group and to symmetrise the
    // copy, whose Amplitude and Phase are read below.
    if (!copy.GetSymmetrizedCoefficients(group, originX, originY, numbering)) {
        error = QStringLiteral("Unknown plane group.");
        return nullptr;
    }
    const TLattice& l = *record.lattice;
    auto clean = [](double v) { return std::fabs(v) < 0.001 ? 0.0 : v; };
    double ax = clean(l.u.x), ay = clean(l.u.y), bx = clean(l.v.x), by = clean(l.v.y);
    double s = l.scale;
    const int W0 = record.imageWidth, H0 = record.imageHeight;
    double p = 1.0;
    bool angstrom = false;
    if (l.calibrationUnit == kUnitReciprocalNanometre && s > 0.0) {
        // Converts 1/nm to 1/Å. With W0 = 1000 and a scale of 0.01 per nm, s becomes 0.001 and the
        // pixel size p is 1 Å.
        s *= 0.1;
        p = 1.0 / (W0 * s);
        angstrom = true;
    } else if (l.calibrationUnit == kUnitReciprocalAngstrom && s > 0.0) {
        p = 1.0 / (W0 * s);
        angstrom = true;
    }
    const double La = std::hypot(ax, ay) * s, Lb = std::hypot(bx, by) * s;
    const TPlaneLattice kind = PlaneGroupLattice(group, numbering);
    if ((kind == TPlaneLattice::Square || kind == TPlaneLattice::Hexagonal) && La > 0.0) {
        // Both vectors take the mean length, while a keeps its direction. The scale cancels in w /
        // La; if it is 0, La is 0 and the vectors stay as measured.
        const double w = 0.5 * (La + Lb);
        const double nax = ax * w / La, nay = ay * w / La;
        if (kind == TPlaneLattice::Square) {
            bx = std::fabs(nay) * (bx > 0.0 ? 1.0 : -1.0);
            by = std::fabs(nax) * (by > 0.0 ? 1.0 : -1.0);
        } else {
            const double c = 0.5, sn = std::sqrt(3.0) / 2.0;
            // The sign of the cross product keeps b on its measured side of a while it is set 60
            // degrees away: a = (20,0) with b on the positive y side gives b = (10, 17.32).
            const double turn = (nax * by - nay * bx) >= 0.0 ? sn : -sn;
            bx = nax * c - nay * turn;
            by = nax * turn + nay * c;
        }
        ax = nax;
        ay = nay;
    }
    // The real-space cell on the analysed image's pixels and its extents.
    const double D = std::fabs((by / H0) * (ax / W0) - (bx / W0) * (ay / H0));
    // The negated comparison refuses NaN as well as a vanishing area, before D is used as a
    // divisor.
    if (!(D > 1e-12) || !std::isfinite(D)) {
        error = QStringLiteral("The lattice vectors are parallel: there is no cell to fit.");
        return nullptr;
    }
    // The extents are those of the real-space diagonal a + b along x and y. Spectrum vectors
    // (10,0) and (0,8) on a 512-pixel square image give 51.2 and 64 pixels.
    const double ex = std::fabs(by / H0 - ay / H0) / D, ey = std::fabs(ax / W0 - bx / W0) / D;
    if (!(ex > 0.0) || !(ey > 0.0)) {
        error = QStringLiteral("The cell has no extent along an image axis.");
        return nullptr;
    }
    auto cells = [](double n) {
        int c = int(n);
        // The 0.01 margin stops rounding noise from adding a cell: 10.005 stays 10, while 10.4
        // becomes 11.
        if (n - c > 0.01)
            ++c;
        return std::max(1, c);
    };
    const int cx = cells(W0 / ex), cy = cells(H0 / ey);
    // Grid and vectors are stretched by the same factor, so the frequency per pixel is kept while
    // the vectors reach whole grid positions. For ax = 10.4, ay = bx = 0 and W0 = 512, cx is 11
    // and fx 1.0577, which gives Nx = 542 and a2x = 11.
    const double fx = cx * ex / W0, fy = cy * ey / H0;
    const int Nx = 2 * (RoundToInt(W0 * fx) / 2), Ny = 2 * (RoundToInt(H0 * fy) / 2);
    if (Nx < 2 || Ny < 2 || Nx > kMaxImageSide || Ny > kMaxImageSide) {
        error = QStringLiteral("The fitted grid has an unusable size.");
        return nullptr;
    }
    const int a2x = RoundToInt(ax * fx), a2y = RoundToInt(ay * fy), b2x = RoundToInt(bx * fx), b2y = RoundToInt(by * fy);
    TArray grid(Nx, Ny, TArray::kComplex);
    grid = 0.0f;
    const int W = copy.Side(), H = copy.Side();
    // The ranges are symmetric, so that both members of a Friedel pair are visited: a side of 128
    // runs from -63 to 63.
    for (int h = 1 - W / 2; h <= W / 2 - 1; ++h)
        for (int k = 1 - H / 2; k <= H / 2 - 1; ++k) {
            const float A = 0.5f * copy.Amplitude(h, k); // half of each Friedel pair's cosine
            if (!(A > 0.0f))
                continue;
            // Removes the phase that the chosen origin added: for h = 1, k = 0 and originX = W /
            // 4, a quarter turn is subtracted.
            const double theta = copy.Phase(h, k) - h * 2.0 * std::numbers::pi * originX / W
                                 - k * 2.0 * std::numbers::pi * originY / H;
            // Negative frequencies go to the far end of the grid: h = -1, k = 0 with a2x = 11 and
            // Nx = 542 lands in column 531.
            float* c = grid.At(Wrap(h * a2x + k * b2x, Nx), Wrap(h * a2y + k * b2y, Ny));
            c[0] = A * float(std::cos(theta));
            c[1] = A * float(std::sin(theta));
        }
    grid.InverseFFT(false, false);
    grid += mean;
    // The last W0 x H0 pixels of the grid (all of it where it is smaller);
    // the image's region takes right and bottom as exclusive.
    QRect region;
    region.setCoords(std::max(0, Nx - W0), std::max(0, Ny - H0), Nx, Ny);
    auto image = std::make_unique<TImage>(grid, &region);
    // The grid was cropped, not resampled, so the analysed image's pixel size still applies on
    // both axes.
    image->SetScale(float(p), float(p));
    image->SetCalibrationUnit(angstrom ? kUnitAngstrom : kUnitPixels);
    image->UpdateUnitStrings();
    image->SetSurveyMode(1);
    return image;
}

float LowestResidualNear(const TArray& map, int* x, int* y)
{
    const int W = map.Width(), H = map.Height();
    // An empty map returns 0 and leaves x and y untouched; it must be caught before Wrap divides
    // by its size.
    if (W <= 0 || H <= 0)
        return 0.0f;
    const int x0 = Wrap(*x, W), y0 = Wrap(*y, H);
    float best = *map.At(x0, y0);
    int bx = x0, by = y0;
    for (int dx = -8; dx <= 8; ++dx)
        for (int dy = -8; dy <= 8; ++dy) {
            const int xx = Wrap(x0 + dx, W), yy = Wrap(y0 + dy, H);
            const float v = *map.At(xx, yy);
            // A NaN at the starting pixel makes every comparison false, so the choice stays there.
            // Maps narrower than 17 pixels visit some pixels twice, which changes nothing.
            if (v < best) {
                best = v;
                bx = xx;
                by = yy;
            }
        }
    *x = bx;
    *y = by;
    return best;
}
