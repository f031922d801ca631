/*
 * Evaluates the peak shapes for the fit drivers: for one data index k, a model returns the value y
 * and its derivative by each parameter in dyda. The index is looked up in one of three coordinate
 * sources of the workspace: the pixel order, the coordinate array or the spiral. The models do
 * this without a check, so the driver first has to hold n within the matching point count.
 * Parameters and derivatives are 1-based, and a change to a y formula needs the same change in its
 * dyda lines, because the fit takes its steps from them.
 */
#include "peaks/PeakFitModels.h"

#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "image/TSpiral.h"
#include "peaks/FitPixelOrder.h"

// A missing source counts as 0 points, which makes the driver refuse the fit before a model
// follows the null pointer.
int TFitWorkspace::ProfilePoints() const { return pixelOrder ? pixelOrder->Count() : 0; }

int TFitWorkspace::BoxPoints() const
{
    // The shorter vector sets the bound, since BoxPoint reads both at the same index.
    return pixelOrder ? int(std::min(pixelOrder->first.size(), pixelOrder->second.size())) : 0;
}

int TFitWorkspace::PairPoints() const
{
    // Each column is one point, with x in row 0 and y in row 1, so fewer than two rows give no
    // points.
    return coordinates && coordinates->HasData() && coordinates->Height() >= 2 ? coordinates->Width() : 0;
}

int TFitWorkspace::SpiralPoints() const { return spiral ? spiral->Count() : 0; }

namespace {

// Drivers never hand a model an index beyond its coordinate source.
inline int Index(double k) { return int(k); }

inline void BoxPoint(double k, const TFitWorkspace& ws, double& x, double& y)
{
    const int i = Index(k);
    x = ws.pixelOrder->first[std::size_t(i)];
    y = ws.pixelOrder->second[std::size_t(i)];
}

inline void PairPoint(double k, const TFitWorkspace& ws, double& x, double& y)
{
    const int i = Index(k);
    x = *ws.coordinates->At(i, 0);
    y = *ws.coordinates->At(i, 1);
}

inline void SpiralPoint(double k, const TFitWorkspace& ws, double& x, double& y)
{
    const int i = Index(k);
    x = ws.spiral->dx[std::size_t(i)];
    y = ws.spiral->dy[std::size_t(i)];
}

// a * exp(-r2 / w^2) with its derivatives along the centre offsets and the width.
struct TRoundGaussian {
    // e leaves out the amplitude and so serves as the derivative by it; the other three include
    // it.
    double e, dCentreX, dCentreY, dWidth;
    TRoundGaussian(double amplitude, double width, double dx, double dy)
    {
        const double w2 = width * width, r2 = dx * dx + dy * dy;
        e = std::exp(-r2 / w2);
        // With amplitude 10, width 2 and offset (2, 0), e is exp(-1) = 0.368 and f is 1.839, so
        // dCentreX and dWidth both come to 3.679.
        const double f = amplitude * e * 2.0 / w2;
        dCentreX = f * dx;
        dCentreY = f * dy;
        dWidth = f * r2 / width;
    }
};

// exp(-(p dx^2 + 2 q dx dy + s dy^2)) with its derivatives.
struct TEllipse {
    double g, dX0, dY0, dXX, dXY, dYY; // derivatives of g
    TEllipse(double p, double q, double s, double dx, double dy)
    {
        // The cross term counts twice in the exponent, hence the 2 in dXY. For p = s = 1, q = 0.5
        // and both offsets 1, g is exp(-3), dX0 is 3g and dXY is -2g.
        g = std::exp(-p * dx * dx - 2.0 * q * dx * dy - s * dy * dy);
        // The sign is positive because moving the centre up makes dx smaller.
        dX0 = g * (2.0 * p * dx + 2.0 * q * dy);
        dY0 = g * (2.0 * q * dx + 2.0 * s * dy);
        dXX = -g * dx * dx;
        dXY = -g * 2.0 * dx * dy;
        dYY = -g * dy * dy;
    }
};

} // namespace

void GaussianProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    const double d = ws.pixelOrder->first[std::size_t(Index(k))] - a[1];
    // A dy of zero reduces the round shape to one dimension, so only the first coordinate is read.
    const TRoundGaussian g(a[4], a[2], d, 0.0);
    *y = a[4] * g.e + a[3];
    dyda[1] = g.dCentreX;
    dyda[2] = g.dWidth;
    dyda[3] = 1.0;
    dyda[4] = g.e;
}

void ParabolaProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    const double d = ws.pixelOrder->first[std::size_t(Index(k))] - a[1];
    *y = -a[2] * d * d - a[3];
    // The offset is subtracted in y, which is -a[3] at the centre; hence the -1 for dyda[3].
    dyda[1] = 2.0 * a[2] * d;
    dyda[2] = -d * d;
    dyda[3] = -1.0;
}

void ConeProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    const double d = ws.pixelOrder->first[std::size_t(Index(k))] - a[1];
    const double m = std::fabs(d);
    *y = a[2] * m + a[3];
    // The slope changes sign at the tip, where d / m would be 0/0, so the centre derivative is set
    // to 0 there.
    dyda[1] = m > 0.0 ? -a[2] * d / m : 0.0;
    dyda[2] = m;
    dyda[3] = 1.0;
}

void CosineProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    const double d = ws.pixelOrder->first[std::size_t(Index(k))] - a[1];
    // a[4] is in radians per coordinate unit: at 0.5 a full period spans about 12.57 units.
    const double c = std::cos(d * a[4]), s = std::sin(d * a[4]);
    *y = a[3] * c - a[2];
    dyda[1] = a[3] * s * a[4];
    dyda[2] = -1.0;
    dyda[3] = c;
    dyda[4] = -a[3] * s * d;
}

void GaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    BoxPoint(k, ws, x, yy);
    // The width is a[3], the base a[4] and the height a[5]; the profile version has them at 2, 3
    // and 4.
    const TRoundGaussian g(a[5], a[3], x - a[1], yy - a[2]);
    *y = a[5] * g.e + a[4];
    dyda[1] = g.dCentreX;
    dyda[2] = g.dCentreY;
    dyda[3] = g.dWidth;
    dyda[4] = 1.0;
    dyda[5] = g.e;
}

void ExponentialModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    BoxPoint(k, ws, x, yy);
    const double dx = x - a[1], dy = yy - a[2], r = std::sqrt(dx * dx + dy * dy);
    // The shape has a cusp at its centre and the derivatives below divide by r, so this point gets
    // zero slopes of its own.
    if (r == 0.0) {
        *y = a[5] + a[4];
        dyda[1] = dyda[2] = dyda[3] = 0.0;
        dyda[4] = dyda[5] = 1.0;
        return;
    }
    const double e = std::exp(-r / a[3]);
    *y = a[5] * e + a[4];
    dyda[1] = a[5] * e * dx / (r * a[3]);
    dyda[2] = a[5] * e * dy / (r * a[3]);
    dyda[3] = a[5] * e * r / (a[3] * a[3]);
    dyda[4] = 1.0;
    dyda[5] = e;
}

void ParaboloidModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    BoxPoint(k, ws, x, yy);
    const double dx = x - a[1], dy = yy - a[2];
    // a[3] scales both axes, so its derivative takes the whole of q. With a[3] = 2, a[5] = 1, a[6]
    // = 3 and both offsets 1, q is 4 and y is -8 - a[4].
    const double q = a[5] * dx * dx + a[6] * dy * dy;
    *y = -a[3] * q - a[4];
    dyda[1] = 2.0 * a[3] * a[5] * dx;
    dyda[2] = 2.0 * a[3] * a[6] * dy;
    dyda[3] = -q;
    dyda[4] = -1.0;
    dyda[5] = -a[3] * dx * dx;
    dyda[6] = -a[3] * dy * dy;
}

void ConeModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    BoxPoint(k, ws, x, yy);
    const double dx = x - a[1], dy = yy - a[2];
    const double sx = a[3] * a[3], sy = a[4] * a[4];
    // Distance measured in units of the half axes a[3] and a[4]: with a[3] = 2, dx = 2 and dy = 0
    // it is 1, and y is a[5] + a[6].
    const double d = std::sqrt(dx * dx / sx + dy * dy / sy);
    *y = a[5] * d + a[6];
    // At the apex d is 0 and would be a divisor, so the centre and axis derivatives are set to 0.
    if (d > 0.0) {
        dyda[1] = -a[5] * dx / (sx * d);
        dyda[2] = -a[5] * dy / (sy * d);
        dyda[3] = -a[5] * dx * dx / (sx * a[3] * d);
        dyda[4] = -a[5] * dy * dy / (sy * a[4] * d);
    } else {
        dyda[1] = dyda[2] = dyda[3] = dyda[4] = 0.0;
    }
    dyda[5] = d;
    dyda[6] = 1.0;
}

void CosineModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    BoxPoint(k, ws, x, yy);
    const double dx = x - a[1], dy = yy - a[2];
    // Each axis has its own frequency, so a derivative by one axis changes only that axis's factor
    // and keeps the other cosine.
    const double cx = std::cos(dx * a[5]), sx = std::sin(dx * a[5]);
    const double cy = std::cos(dy * a[6]), sy = std::sin(dy * a[6]);
    *y = a[4] * cx * cy - a[3];
    dyda[1] = a[4] * sx * a[5] * cy;
    dyda[2] = a[4] * cx * sy * a[6];
    dyda[3] = -1.0;
    dyda[4] = cx * cy;
    dyda[5] = -a[4] * sx * dx * cy;
    dyda[6] = -a[4] * cx * sy * dy;
}

void DonutModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    BoxPoint(k, ws, x, yy);
    const double dx = x - a[1], dy = yy - a[2];
    const TRoundGaussian g(a[6], a[7], dx, dy);
    *y = a[3] * dx * dx + a[5] * dy * dy + a[6] * g.e + a[4];
    // The quadratic and the Gaussian share one centre, so their slopes add.
    dyda[1] = -2.0 * a[3] * dx + g.dCentreX;
    dyda[2] = -2.0 * a[5] * dy + g.dCentreY;
    dyda[3] = dx * dx;
    dyda[4] = 1.0;
    dyda[5] = dy * dy;
    dyda[6] = g.e;
    dyda[7] = g.dWidth;
}

void DoubleGaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    PairPoint(k, ws, x, yy);
    const TRoundGaussian g1(a[5], a[3], x - a[1], yy - a[2]);
    // The second peak has its centre, width and height in a[6] to a[9] but no base of its own:
    // a[4] serves both.
    const TRoundGaussian g2(a[9], a[8], x - a[6], yy - a[7]);
    *y = a[5] * g1.e + a[9] * g2.e + a[4];
    dyda[1] = g1.dCentreX;
    dyda[2] = g1.dCentreY;
    dyda[3] = g1.dWidth;
    dyda[4] = 1.0;
    dyda[5] = g1.e;
    dyda[6] = g2.dCentreX;
    dyda[7] = g2.dCentreY;
    dyda[8] = g2.dWidth;
    dyda[9] = g2.e;
}

void DoubleGaussianEqualSigmaModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    PairPoint(k, ws, x, yy);
    const TRoundGaussian g1(a[5], a[3], x - a[1], yy - a[2]);
    const TRoundGaussian g2(a[8], a[3], x - a[6], yy - a[7]);
    *y = a[5] * g1.e + a[8] * g2.e + a[4];
    dyda[1] = g1.dCentreX;
    dyda[2] = g1.dCentreY;
    // Both peaks take their width from a[3], so its derivative is the sum of the two. Without a
    // second width, the second height moves down to a[8].
    dyda[3] = g1.dWidth + g2.dWidth;
    dyda[4] = 1.0;
    dyda[5] = g1.e;
    dyda[6] = g2.dCentreX;
    dyda[7] = g2.dCentreY;
    dyda[8] = g2.e;
}

void EllipticalGaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    SpiralPoint(k, ws, x, yy);
    // TEllipse knows no amplitude, so its derivatives are multiplied by a[3] below.
    const TEllipse e(a[4], a[5], a[6], x - a[1], yy - a[2]);
    *y = a[3] * e.g + a[7];
    dyda[1] = a[3] * e.dX0;
    dyda[2] = a[3] * e.dY0;
    dyda[3] = e.g;
    dyda[4] = a[3] * e.dXX;
    dyda[5] = a[3] * e.dXY;
    dyda[6] = a[3] * e.dYY;
    dyda[7] = 1.0;
}

void ComplexEllipticalGaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws)
{
    double x, yy;
    SpiralPoint(k, ws, x, yy);
    const double dx = x - a[1], dy = yy - a[2];
    const TEllipse e1(a[4], a[5], a[6], dx, dy);
    const TEllipse e2(a[9], a[10], a[11], dx, dy);
    const double u = a[3] * e1.g + a[7], v = a[8] * e2.g + a[12];
    // Chain rule for the squares: with u = 3 and v = 4, y is 25, dyda[7] is 6 and dyda[12] is 8.
    // Only the centre is common to both parts, so only dyda[1] and dyda[2] sum two terms.
    const double fu = 2.0 * u, fv = 2.0 * v;
    *y = u * u + v * v;
    dyda[1] = fu * a[3] * e1.dX0 + fv * a[8] * e2.dX0;
    dyda[2] = fu * a[3] * e1.dY0 + fv * a[8] * e2.dY0;
    dyda[3] = fu * e1.g;
    dyda[4] = fu * a[3] * e1.dXX;
    dyda[5] = fu * a[3] * e1.dXY;
    dyda[6] = fu * a[3] * e1.dYY;
    dyda[7] = fu;
    dyda[8] = fv * e2.g;
    dyda[9] = fv * a[8] * e2.dXX;
    dyda[10] = fv * a[8] * e2.dXY;
    dyda[11] = fv * a[8] * e2.dYY;
    dyda[12] = fv;
}

// A count is the highest index its model uses in a and dyda, and the driver sizes its matrices by
// it. An unknown type gives -1, which the driver refuses. The driver's index table has 16 entries
// with entry 0 unused, so a new model can have at most 15 parameters.
int ProfileModelParameters(int modelType)
{
    switch (modelType) {
    case kGaussianProfile: return 4;
    case kParabolaProfile: return 3;
    case kConeProfile: return 3;
    case kCosineProfile: return 4;
    default: return -1;
    }
}

int PeakModelParameters(int modelType)
{
    switch (modelType) {
    case kGaussianPeak: return 5;
    case kExponentialPeak: return 5;
    case kParaboloidPeak: return 6;
    case kConePeak: return 6;
    case kCosinePeak: return 6;
    case kDonutPeak: return 7;
    default: return -1;
    }
}

TPeakFitModel ProfileModelFunction(int modelType)
{
    switch (modelType) {
    case kGaussianProfile: return GaussianProfileModel;
    case kParabolaProfile: return ParabolaProfileModel;
    case kConeProfile: return ConeProfileModel;
    case kCosineProfile: return CosineProfileModel;
    default: return nullptr;
    }
}

// Has to cover the same types as PeakModelParameters: FitPeakModel looks up both with one
// modelType, and a mismatch would run a model with the wrong number of parameters.
TPeakFitModel PeakModelFunction(int modelType)
{
    switch (modelType) {
    case kGaussianPeak: return GaussianModel;
    case kExponentialPeak: return ExponentialModel;
    case kParaboloidPeak: return ParaboloidModel;
    case kConePeak: return ConeModel;
    case kCosinePeak: return CosineModel;
    case kDonutPeak: return DonutModel;
    default: return nullptr;
    }
}
