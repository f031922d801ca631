/*
 * Draws the transmission of a phase plate over a reciprocal-space grid whose origin sits at the
 * middle pixel. FillPlate does the drawing for both public functions: a phase-shifting inner disc,
 * an opaque ring around it, and opaque arms outside the ring. CreatePhasePlateImage returns a new
 * centred plate, while FillPhasePlateImage writes the conjugate plate, shifted by a centre offset,
 * into a given or new array.
 */
#include "microscope/PhasePlateImage.h"

#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "microscope/TMicroscope.h"

namespace phaseplateimage {

const double kRadiansPerDegree = std::asin(1.0) / 90.0;

// sign +1: exp(+i pi phi) in the disc; -1: its conjugate.
void FillPlate(float* data, bool complex, int width, int height, float du, float dv, float gamma, float cx,
               float cy, const TPhasePlate& plate, int sign)
{
    // The row axis stays upright and the column axis is tilted by gamma - 90 degrees. With gamma =
    // 120, a step x along a row moves u by 0.866 x and v by 0.5 x.
    const double theta = (double(gamma) - 90.0) * kRadiansPerDegree;
    const float cosT = float(std::cos(theta)), sinT = float(std::sin(theta));
    const double phase = std::acos(-1.0) * double(plate.phaseShift);
    // phaseShift counts in units of pi: 0.5 gives a real part of about 0 and an imaginary part of
    // +1 or -1, depending on sign.
    const float discRe = float(std::cos(phase)), discIm = float(sign * std::sin(phase));
    const float rIn2 = plate.innerRadius * plate.innerRadius;
    const float rOut2 = plate.outerRadius * plate.outerRadius;
    // Equal radii mean no opaque ring, so a pixel exactly on the edge transmits fully.
    const bool noRing = plate.innerRadius == plate.outerRadius;
    const int arms = std::max(0, std::min<int>(plate.armCount, 4));
    const int halfW = width / 2, halfH = height / 2;
    for (int i = 0; i < height; ++i) {
        const float y = float(i - halfH) * dv - cy;
        for (int j = 0; j < width; ++j) {
            // The offset is taken off before the skew, so cx and cy run along the sampling axes.
            const float x = float(j - halfW) * du - cx;
            const float u = x * cosT, v = x * sinT + y;
            const float r2 = u * u + v * v;
            float re = 1, im = 0;
            if (r2 < rIn2) {
                re = discRe;
                im = discIm;
            } else if (r2 <= rOut2) {
                re = noRing ? 1.0f : 0.0f;
            } else {
                // Reached only beyond the outer radius, so an arm never covers the disc or the
                // ring.
                for (int a = 0; a < arms; ++a)
                    if (PhasePlateArmContains(u, v, plate.arms[a])) {
                        re = 0;
                        break;
                    }
            }
            const std::size_t p = std::size_t(i) * std::size_t(width) + std::size_t(j);
            if (complex) {
                data[2 * p] = re;
                data[2 * p + 1] = im;
            } else {
                // A real target keeps only the real part, so sign makes no difference there.
                data[p] = re;
            }
        }
    }
}

}  // namespace phaseplateimage

bool PhasePlateArmContains(float u, float v, const TPhasePlateArm& arm)
{
    const float A = arm.angle;
    float c = arm.width / 2;
    // Arms along an axis are compared directly, since the slope used further down has no finite
    // value at 90 and 270 degrees.
    if (A == 0 || A == 360)
        return u >= 0 && std::fabs(v) <= c;
    if (A == 180)
        return u <= 0 && std::fabs(v) <= c;
    if (A == 90)
        return v >= 0 && std::fabs(u) <= c;
    if (A == 270)
        return v <= 0 && std::fabs(u) <= c;
    const double a = double(A) * phaseplateimage::kRadiansPerDegree;
    // Half the arm's width measured along v rather than across the arm: at 60 degrees a width of
    // 0.02 gives 0.01 / 0.5 = 0.02.
    c = float(std::fabs(arm.width / (2.0 * std::cos(a))));
    double az = std::atan2(double(v), double(u)) / phaseplateimage::kRadiansPerDegree;
    if (az < 0)
        az += 360.0;
    if (az < double(A) - 90.0 || az > double(A) + 90.0)
        return false;
    return std::fabs(double(v) - std::tan(a) * double(u)) <= c;
}

std::unique_ptr<TArray> CreatePhasePlateImage(int width, int height, float du, float dv, float gamma,
                                              const TPhasePlate& plate)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto array = std::make_unique<TArray>(width, height, TArray::kComplex);
    if (!array->HasData())
        return nullptr;
    phaseplateimage::FillPlate(array->Data(), true, width, height, du, dv, gamma, 0, 0, plate, +1);
    array->SetStorage(0);
    return array;
}

// With a null target the caller takes ownership of the returned array; otherwise the result is the
// target itself. A null result leaves a given target unwritten.
TArray* FillPhasePlateImage(int width, int height, float du, float dv, float gamma, float cx, float cy,
                            const TPhasePlate& plate, TArray* target)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<TArray> fresh;
    if (!target) {
        fresh = std::make_unique<TArray>(width, height, TArray::kComplex);
        target = fresh.get();
    }
    if (!target->HasData() || target->Width() != width || target->Height() != height)
        return nullptr;
    phaseplateimage::FillPlate(target->Data(), target->IsComplex(), width, height, du, dv, gamma, cx, cy, plate,
                               -1);
    target->SetStorage(0);
    // Gives up ownership only after the fill, so an early return above still frees a new array.
    // With a given target there is nothing to release.
    fresh.release();
    return target;
}
