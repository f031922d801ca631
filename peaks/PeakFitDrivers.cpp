#include "peaks/PeakFitDrivers.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/numerics/LevenbergMarquardt.h"

namespace {

bool AllFinite(const double* a, int ma)
{
    for (int j = 1; j <= ma; ++j)
        if (!std::isfinite(a[j]))
            return false;
    return true;
}

template <class T>
bool RunDriver(const TFitWorkspace& ws, TPeakFitModel model, int ma, int available, const T* data, int n, int m,
               double* chisq, double* a, int maxNumIterations)
{
    if (!model || !data || !chisq || !a || ma < 1)
        return false;
    // More parameters than data leave the system singular; more data than
    // coordinates would read past them.
    if (n < ma || n > available || m < 2 || m > n)
        return false;
    if (!AllFinite(a, ma))
        return false;

    // One weight for all points, summed and divided in single precision.
    float steps = 0.0f;
    for (int i = 1; i < m; ++i)
        steps += std::fabs(float(data[i]) - float(data[i - 1]));
    const float s = steps / float(m - 1);
    // Flat data give no weight (infinite chi-square): no fit.
    if (!(s > 0.0f) || !std::isfinite(s))
        return false;

    std::vector<double> xs, ys, sig;
    try {
        xs.resize(std::size_t(n) + 1);
        ys.resize(std::size_t(n) + 1);
        sig.assign(std::size_t(n) + 1, double(s));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 1; i <= n; ++i) {
        xs[std::size_t(i)] = i - 1;
        ys[std::size_t(i)] = double(data[i - 1]);
    }
    int lista[16];
    for (int j = 1; j <= ma; ++j)
        lista[j] = j;
    TFitMatrix covar(ma), alpha(ma);
    if (!covar.Get() || !alpha.Get())
        return false;
    const TFitModel f = [&ws, model](double k, const double* p, double* y, double* dyda, int) {
        model(k, p, y, dyda, ws);
    };

    TMrqminContext fit;
    double lambda = -1.0, previous = 0.0;
    *chisq = 0.0;
    int small = 0;
    const int limit = std::int16_t(maxNumIterations);
    for (int it = 0; it < limit; ++it) {
        // The damping falls after an accepted step and rises after a rejected one.
        const double before = it == 0 ? 0.001 : lambda;
        if (!MRQMIN(fit, xs.data(), ys.data(), sig.data(), n, a, ma, lista, ma, covar.Get(), alpha.Get(), chisq, f,
                    &lambda))
            return false;
        if (!std::isfinite(*chisq))
            return false;
        if (*chisq > previous)
            small = 0;
        // Only accepted steps count as small changes: a rejected trial step
        // leaves chi-square as it was while the damping is still searching,
        // and counting it ended fits after three steps far from the minimum.
        const bool accepted = lambda < before;
        if (accepted && std::fabs(*chisq - previous) < 0.1 && ++small > 1)
            break;
        previous = *chisq;
    }
    if (limit < 1)
        return false; // no step was taken: nothing was fitted
    lambda = 0.0;
    if (!MRQMIN(fit, xs.data(), ys.data(), sig.data(), n, a, ma, lista, ma, covar.Get(), alpha.Get(), chisq, f,
                &lambda))
        return false;
    return std::isfinite(*chisq) && AllFinite(a, ma);
}

} // namespace

bool FitProfileModel(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a,
                     int maxNumIterations, int modelType)
{
    return RunDriver(ws, ProfileModelFunction(modelType), ProfileModelParameters(modelType), ws.ProfilePoints(), data,
                     n, n, chisq, a, maxNumIterations);
}

bool FitPeakModel(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a, int maxNumIterations,
                  int modelType)
{
    return RunDriver(ws, PeakModelFunction(modelType), PeakModelParameters(modelType), ws.BoxPoints(), data, n, n,
                     chisq, a, maxNumIterations);
}

bool FitDoubleGaussian(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a, int m,
                       int maxNumIterations)
{
    return RunDriver(ws, DoubleGaussianModel, 9, ws.PairPoints(), data, n, m, chisq, a, maxNumIterations);
}

bool FitDoubleGaussianEqualSigma(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a, int m,
                                 int maxNumIterations)
{
    return RunDriver(ws, DoubleGaussianEqualSigmaModel, 8, ws.PairPoints(), data, n, m, chisq, a, maxNumIterations);
}

bool FitEllipticalGaussian(const TFitWorkspace& ws, const double* data, int n, double* chisq, double* a,
                           int maxNumIterations)
{
    return RunDriver(ws, EllipticalGaussianModel, 7, ws.SpiralPoints(), data, n, n, chisq, a, maxNumIterations);
}

bool FitComplexEllipticalGaussian(const TFitWorkspace& ws, const double* data, int n, double* chisq, double* a,
                                  int maxNumIterations)
{
    return RunDriver(ws, ComplexEllipticalGaussianModel, 12, ws.SpiralPoints(), data, n, n, chisq, a,
                     maxNumIterations);
}
