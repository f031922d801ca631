/*
 * Computes |g| and |F| for a whole box of reflections by splitting each atom's phase into three
 * one-dimensional factors. Atoms are first grouped into kinds and their phase tables built; then
 * each plane of constant l is summed row by row, and the planes of negative l are copied at the
 * end. Workers share the tables read-only and each writes only its own plane's part of the box, so
 * the results need no lock; the mutex guards just the progress count. The copying must wait until
 * every plane is done.
 */
#include "diffraction/StructureFactorBox.h"

#include <QtConcurrent/QtConcurrentMap>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <complex>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"

namespace {

using Complex = std::complex<double>;

// Atoms of one kind: one f per reflection for all of them.
struct TAtomKind {
    // These three values form the key of a kind and are the arguments its scattering factor
    // depends on besides g^2.
    int type = 0, atomicNumber = 0;
    float B = 0;
    // Indices into the crystal's atoms, which are also the row numbers in the phase tables and in
    // occ.
    std::vector<int> atoms;
};

// exp(-2 pi i n t) for n = -nMax..nMax, per atom: row a holds atom a's table.
std::vector<Complex> PhaseTable(const std::vector<double>& t, int nMax)
{
    // Sines and cosines are evaluated once per atom and index on each axis, not once per atom and
    // reflection. 4 asin(1) is 2 pi.
    const double twoPi = 4.0 * std::asin(1.0);
    const int n = 2 * nMax + 1;
    std::vector<Complex> out(t.size() * std::size_t(n));
    for (std::size_t a = 0; a < t.size(); ++a)
        for (int i = -nMax; i <= nMax; ++i) {
            const double phi = twoPi * i * t[a];
            // The negated sine gives the minus sign of the exponent: t = 0.25 and i = 1 make phi =
            // pi / 2 and the entry (0, -1).
            out[a * std::size_t(n) + std::size_t(i + nMax)] = Complex(std::cos(phi), -std::sin(phi));
        }
    return out;
}

} // namespace

void ComputeStructureFactorBox(const TCrystal& crystal, int hMax, int kMax, int lMax, double gLimit,
                               TStructureFactorBox& out, const TStructureFactorProgress& progress)
{
    // Index() computes with these limits, so they must be set before any plane runs.
    out.hMax = hMax;
    out.kMax = kMax;
    out.lMax = lMax;
    const int nh = 2 * hMax + 1, nk = 2 * kMax + 1, nl = 2 * lMax + 1;
    // Widening each factor first keeps the product from overflowing int.
    const std::size_t total = std::size_t(nh) * std::size_t(nk) * std::size_t(nl);
    out.g.assign(total, 0.0f);
    // Reflections skipped later keep this 0, also when the caller reuses a box.
    out.amplitude.assign(total, 0.0f);

    TCellGeometry cell;
    CrystalCellGeometry(crystal, cell);

    // Without atoms the box still gets its |g| values, and all amplitudes stay 0.
    const int count = crystal.atoms ? std::max(0, crystal.atomCount) : 0;
    const std::size_t atomTotal = static_cast<std::size_t>(count);
    std::vector<double> x(atomTotal), y(atomTotal), z(atomTotal), occ(atomTotal);
    std::map<std::tuple<int, int, float>, std::size_t> kindOf;
    std::vector<TAtomKind> kinds;
    for (int i = 0; i < count; ++i) {
        const TAtom& a = crystal.atoms[i];
        x[std::size_t(i)] = a.x;
        y[std::size_t(i)] = a.y;
        z[std::size_t(i)] = a.z;
        occ[std::size_t(i)] = a.occupancy;
        // B is compared exactly, so atoms whose B differs even slightly form separate kinds.
        const auto key = std::make_tuple(int(a.type), int(a.atomicNumber), float(a.b));
        auto it = kindOf.find(key);
        if (it == kindOf.end()) {
            // The size before the push_back is the index the new kind is about to get.
            it = kindOf.emplace(key, kinds.size()).first;
            kinds.push_back(TAtomKind{a.type, a.atomicNumber, float(a.b), {}});
        }
        kinds[it->second].atoms.push_back(i);
    }
    const std::vector<Complex> eh = PhaseTable(x, hMax), ek = PhaseTable(y, kMax), el = PhaseTable(z, lMax);
    // Both range tests below compare the same float-rounded g^2 with this value, so the row test
    // and the test per reflection cannot disagree.
    const float limit2 = float(gLimit * gLimit);

    // Friedel's law (real scattering factors): |F(-g)| = |F(g)|, so the planes l < 0
    // are copies of the planes l > 0.
    std::vector<int> planes(static_cast<std::size_t>(lMax + 1));
    std::iota(planes.begin(), planes.end(), 0);
    auto plane = [&](int l) {
        // The scratch sums belong to one call, so planes running at the same time do not share
        // them. Kind t occupies nh entries from t * nh.
        std::vector<double> sumRe(static_cast<std::size_t>(nh) * kinds.size()), sumIm(sumRe.size());
        std::vector<float> g2(static_cast<std::size_t>(nh));
        for (int k = -kMax; k <= kMax; ++k) {
            const std::size_t row = out.Index(-hMax, k, l);
            bool any = false;
            for (int h = -hMax; h <= hMax; ++h) {
                const double hkl[3] = {double(h), double(k), double(l)};
                const double g = ReciprocalVectorLength(cell, hkl);
                out.g[row + std::size_t(h + hMax)] = float(g);
                g2[std::size_t(h + hMax)] = float(g * g);
                any = any || float(g * g) <= limit2;
            }
            // A row wholly beyond the limit needs no phase sums; its |g| values are already
            // stored.
            if (!any || kinds.empty())
                continue;
            // Phase sums of each kind along the row of h, in plain real arithmetic
            // (complex products would go through the library's checked multiply).
            std::fill(sumRe.begin(), sumRe.end(), 0.0);
            std::fill(sumIm.begin(), sumIm.end(), 0.0);
            for (std::size_t t = 0; t < kinds.size(); ++t) {
                double* re = sumRe.data() + t * std::size_t(nh);
                double* im = sumIm.data() + t * std::size_t(nh);
                for (int a : kinds[t].atoms) {
                    const Complex ck = ek[std::size_t(a) * std::size_t(nk) + std::size_t(k + kMax)];
                    const Complex cl = el[std::size_t(a) * std::size_t(nl) + std::size_t(l + lMax)];
                    const double o = occ[std::size_t(a)];
                    // Occupancy and the k and l phases are constant along the row, so they are
                    // multiplied once per atom and the inner loop only applies the h phase.
                    const double cr = o * (ck.real() * cl.real() - ck.imag() * cl.imag());
                    const double ci = o * (ck.real() * cl.imag() + ck.imag() * cl.real());
                    const Complex* rowH = eh.data() + std::size_t(a) * std::size_t(nh);
                    for (int i = 0; i < nh; ++i) {
                        const double hr = rowH[i].real(), hi = rowH[i].imag();
                        re[i] += cr * hr - ci * hi;
                        im[i] += cr * hi + ci * hr;
                    }
                }
            }
            for (int i = 0; i < nh; ++i) {
                if (g2[std::size_t(i)] > limit2)
                    continue;
                double Fr = 0, Fi = 0;
                for (std::size_t t = 0; t < kinds.size(); ++t) {
                    const TAtomKind& kind = kinds[t];
                    // The factor is the same for all atoms of a kind, so it multiplies their
                    // finished sum. Workers make this call on the shared crystal at the same time.
                    const double f = crystal.ScatteringFactor(g2[std::size_t(i)], kind.type, kind.atomicNumber, kind.B);
                    Fr += f * sumRe[t * std::size_t(nh) + std::size_t(i)];
                    Fi += f * sumIm[t * std::size_t(nh) + std::size_t(i)];
                }
                out.amplitude[row + std::size_t(i)] = float(std::sqrt(Fr * Fr + Fi * Fi));
            }
        }
    };
    // Small boxes are not worth the threads.
    const int planeCount = int(planes.size());
    // A box of 11 x 11 x 11 has 1331 reflections: with 10 atoms the product is 13310 and the
    // caller's thread does it all, with 20 atoms it is 26620 and the pool is used.
    if (total * std::size_t(std::max(1, count)) < 20000) {
        for (int i = 0; i < planeCount; ++i) {
            plane(planes[std::size_t(i)]);
            if (progress)
                progress(i + 1, planeCount);
        }
    } else if (!progress) {
        QtConcurrent::blockingMap(planes, [&](int& l) { plane(l); });
    } else {
        // All planes at once on the pool; the caller tells each plane done as
        // it comes (also when a worker failed, the wait ends with the map).
        std::mutex mutex;
        std::condition_variable planeDone;
        int done = 0;
        QFuture<void> run = QtConcurrent::map(planes, [&](int& l) {
            plane(l);
            {
                const std::lock_guard<std::mutex> hold(mutex);
                ++done;
            }
            // Notifying after the lock is released spares the woken thread from waiting for it.
            planeDone.notify_one();
        });
        int told = 0;
        for (;;) {
            // Once the map has finished every count is in.
            const bool finished = run.isFinished();
            int now = 0;
            {
                std::unique_lock<std::mutex> hold(mutex);
                // The map's end itself sends no notification, so the timeout lets the loop look at
                // isFinished again after the last plane was told.
                if (!finished)
                    planeDone.wait_for(hold, std::chrono::milliseconds(50), [&] { return done > told; });
                now = done;
            }
            // The callback runs without the lock, so a slow one does not hold up the workers.
            // Counts may jump, for example from 1 to 4.
            if (now > told)
                progress(told = now, planeCount);
            if (finished)
                break;
        }
        // Rethrows an exception from a worker before the unfinished planes can be copied.
        run.waitForFinished();
    }
    for (int l = -lMax; l < 0; ++l)
        for (int k = -kMax; k <= kMax; ++k)
            for (int h = -hMax; h <= hMax; ++h) {
                // For example, (1, 2, -3) is copied from (-1, -2, 3), which lies in a computed
                // plane.
                const std::size_t to = out.Index(h, k, l), from = out.Index(-h, -k, -l);
                out.g[to] = out.g[from];
                out.amplitude[to] = out.amplitude[from];
            }
}
