// A whole image of noisy Gaussian peaks fitted as the Fit Peaks command fits
// them, checked peak by peak against the true centres and against a plain
// least-squares fit written here: every peak whose box lies inside the image
// is fitted, none of those nearer the border, and no fit ends far from where
// an honest fit ends. Lattices of 41 000 peaks reaching the border, one of
// them bent, searched as the search command searches them: every peak found
// clear of the border is fitted, each close to its true centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakFitModels.h"
#include "peaks/PeakSearch.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeakList.h"

namespace fits_lattice_of_peaks {

struct TScenePeak {
    double x, y;
};

struct TPeakScene {
    std::unique_ptr<TImage> image;
    std::vector<TScenePeak> peaks;
    int columns = 0, rows = 0;
    double spacing = 0, margin = 0;
};

// baseline + amplitude exp(-r^2 / w^2) per peak on a square lattice, the
// centres moved within their pixels at random, plus Gaussian noise.
TPeakScene MakePeakScene(int columns, int rows, double spacing, double margin, double width, double amplitude,
                         double baseline, double noise, unsigned seed)
{
    TPeakScene s;
    s.columns = columns;
    s.rows = rows;
    s.spacing = spacing;
    s.margin = margin;
    const int w = int(std::ceil(2 * margin + spacing * (columns - 1))) + 1;
    const int h = int(std::ceil(2 * margin + spacing * (rows - 1))) + 1;
    s.image = std::make_unique<TImage>(w, h, kPixelFloat32);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::normal_distribution<double> gauss(0.0, noise);
    std::vector<double> v(std::size_t(w) * h, baseline);
    const int reach = int(std::ceil(width * 4));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const TScenePeak p{margin + spacing * i + offset(rng), margin + spacing * j + offset(rng)};
            s.peaks.push_back(p);
            for (int y = std::max(0, int(p.y) - reach); y <= std::min(h - 1, int(p.y) + reach); ++y)
                for (int x = std::max(0, int(p.x) - reach); x <= std::min(w - 1, int(p.x) + reach); ++x)
                    v[std::size_t(y) * w + x] +=
                        amplitude * std::exp(-((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y)) / (width * width));
        }
    TArray* a = s.image->GetArray();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *a->At(x, y) = float(v[std::size_t(y) * w + x] + gauss(rng));
    a->ResetCaches();
    return s;
}

// The peak list a search would give: each peak at its brightest pixel.
std::unique_ptr<TPeakList> FoundPeaks(const TPeakScene& s)
{
    auto list = std::make_unique<TPeakList>();
    const TArray* a = s.image->GetArray();
    for (const TScenePeak& p : s.peaks) {
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        TPeak peak(x, y, *a->At(x, y));
        list->AddPeak(&peak);
    }
    return list;
}

// The true peak nearest a position (the lattice gives its cell).
const TScenePeak& TruePeakNear(const TPeakScene& s, double x, double y)
{
    const int i = std::clamp(int(std::lround((x - s.margin) / s.spacing)), 0, s.columns - 1);
    const int j = std::clamp(int(std::lround((y - s.margin) / s.spacing)), 0, s.rows - 1);
    return s.peaks[std::size_t(j) * s.columns + i];
}

// A plain Levenberg-Marquardt fit of baseline + A exp(-r^2 / w^2) to the
// pixels within `radius` of (px, py) that lie in the image, in double
// precision, iterated to convergence. Answers the fitted centre.
TScenePeak PlainGaussianFit(const TImage& image, int px, int py, double radius)
{
    const TArray* a = image.GetArray();
    std::vector<double> xs, ys, vs;
    const int r = int(std::ceil(radius));
    for (int y = py - r; y <= py + r; ++y)
        for (int x = px - r; x <= px + r; ++x)
            if (x >= 0 && y >= 0 && x < image.Width() && y < image.Height()
                && (x - px) * (x - px) + (y - py) * (y - py) <= radius * radius) {
                xs.push_back(x);
                ys.push_back(y);
                vs.push_back(*a->At(x, y));
            }
    double p[5] = {double(px), double(py), 2.0, *std::min_element(vs.begin(), vs.end()), 0.0};
    p[4] = *std::max_element(vs.begin(), vs.end()) - p[3];
    auto residuals = [&](const double* q, std::vector<double>* jac) {
        double chi = 0;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const double dx = xs[k] - q[0], dy = ys[k] - q[1], w2 = q[2] * q[2];
            const double e = std::exp(-(dx * dx + dy * dy) / w2);
            const double d = vs[k] - (q[4] * e + q[3]);
            chi += d * d;
            if (jac) {
                double* g = &(*jac)[k * 5];
                g[0] = q[4] * e * 2 * dx / w2;
                g[1] = q[4] * e * 2 * dy / w2;
                g[2] = q[4] * e * 2 * (dx * dx + dy * dy) / (w2 * q[2]);
                g[3] = 1;
                g[4] = e;
            }
        }
        return chi;
    };
    std::vector<double> jac(xs.size() * 5);
    double lambda = 1e-3;
    double chi = residuals(p, &jac);
    for (int it = 0; it < 200; ++it) {
        double m[5][6] = {};
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const double dx = xs[k] - p[0], dy = ys[k] - p[1];
            const double d = vs[k] - (p[4] * std::exp(-(dx * dx + dy * dy) / (p[2] * p[2])) + p[3]);
            for (int i = 0; i < 5; ++i) {
                for (int j = 0; j < 5; ++j)
                    m[i][j] += jac[k * 5 + i] * jac[k * 5 + j];
                m[i][5] += jac[k * 5 + i] * d;
            }
        }
        for (int i = 0; i < 5; ++i)
            m[i][i] *= 1 + lambda;
        // Gauss-Jordan on the 5 x 5 system.
        for (int c = 0; c < 5; ++c) {
            int best = c;
            for (int i = c + 1; i < 5; ++i)
                if (std::fabs(m[i][c]) > std::fabs(m[best][c]))
                    best = i;
            std::swap(m[c], m[best]);
            for (int i = 0; i < 5; ++i)
                if (i != c) {
                    const double f = m[i][c] / m[c][c];
                    for (int j = c; j < 6; ++j)
                        m[i][j] -= f * m[c][j];
                }
        }
        double trial[5];
        for (int i = 0; i < 5; ++i)
            trial[i] = p[i] + m[i][5] / m[i][i];
        const double next = residuals(trial, nullptr);
        if (next < chi) {
            const bool settled = chi - next < 1e-10 * chi;
            std::copy(trial, trial + 5, p);
            chi = residuals(p, &jac);
            lambda *= 0.3;
            if (settled)
                break;
        } else {
            lambda *= 10;
            if (lambda > 1e10)
                break;
        }
    }
    return {p[0], p[1]};
}

struct TFitFigures {
    int fitted = 0, offered = 0, borderFitted = 0, borderOffered = 0;
    int wandered = 0; // more than 0.2 pixel from the true centre
    double worst = 0;
    double fromHonest = 0; // largest distance from the plain fit of the same peak
};

} // namespace fits_lattice_of_peaks

using namespace fits_lattice_of_peaks;

// 41 000 peaks (205 x 200, 10 pixels apart, the outer ones 4 pixels from the
// border) at a signal-to-noise ratio of 20, fitted with the command's
// settings (box 26, 100 pixels, 10 iterations, chi-square below 10).
TEST(FitsLatticeOfPeaks, EveryPeakFittedNoneWandersBeyondAnHonestFit)
{
    const TPeakScene scene = MakePeakScene(205, 200, 10.0, 4.0, 2.2, 100.0, 20.0, 5.0, 32);
    const std::unique_ptr<TPeakList> list = FoundPeaks(scene);
    // The honest fit: pixels within 5 of each peak, iterated to the end.
    double plainWorst = 0;
    std::vector<TScenePeak> plain;
    for (const TScenePeak& p : scene.peaks) {
        plain.push_back(PlainGaussianFit(*scene.image, int(std::lround(p.x)), int(std::lround(p.y)), 5.0));
        plainWorst = std::max(plainWorst, std::hypot(plain.back().x - p.x, plain.back().y - p.y));
    }
    SetLogHandler([](const QString&) {});
    std::unique_ptr<TPeakList> fitted;
    QString message;
    const std::unique_ptr<TImage> table =
        FitPeaksInPeakList(scene.image.get(), list.get(), &fitted, 10.0f, 26, 100, 10, kGaussianPeak, &message);
    SetLogHandler(nullptr);
    ASSERT_TRUE(fitted);
    TFitFigures f;
    f.offered = list->GetCount();
    // The box of 26 (half 13) must lie inside: 13 < x < W - 13 at the rounded position.
    auto nearBorder = [&](double x, double y) {
        const long rx = std::lround(x), ry = std::lround(y);
        return !(13 < rx && rx < scene.image->Width() - 13 && 13 < ry && ry < scene.image->Height() - 13);
    };
    for (int i = 0; i < list->GetCount(); ++i)
        f.borderOffered += nearBorder(list->GetPeak(i)->x, list->GetPeak(i)->y) ? 1 : 0;
    for (int i = 0; i < fitted->GetCount(); ++i) {
        const TPeak* q = fitted->GetPeak(i);
        const TScenePeak& truth = TruePeakNear(scene, q->x, q->y);
        const double d = std::hypot(q->x - truth.x, q->y - truth.y);
        const TScenePeak& honest = plain[std::size_t(&truth - scene.peaks.data())];
        f.fromHonest = std::max(f.fromHonest, std::hypot(q->x - honest.x, q->y - honest.y));
        ++f.fitted;
        f.borderFitted += nearBorder(truth.x, truth.y) ? 1 : 0;
        f.wandered += d > 0.2 ? 1 : 0;
        f.worst = std::max(f.worst, d);
    }
    std::printf("plain worst %.4f; fitted %d of %d, border %d of %d, beyond 0.2: %d, worst %.4f, from plain %.4f\n", plainWorst,
                f.fitted, f.offered, f.borderFitted, f.borderOffered, f.wandered, f.worst, f.fromHonest);
    EXPECT_LT(plainWorst, 0.2);
    EXPECT_GT(f.borderOffered, 0);
    EXPECT_EQ(f.fitted, f.offered - f.borderOffered);
    EXPECT_EQ(f.borderFitted, 0);
    EXPECT_EQ(f.wandered, 0);
}

namespace fits_lattice_of_peaks {

// A square image of per x per peaks 3 pixels wide, 100 high on a baseline of
// 20, the first `margin` pixels from the top left corner, each moved within
// its pixel at random and, bent, along slow waves by up to 1.3 distortion
// pixels; those pushed out of the image are left out. Noise of 5.
TPeakScene MakeBentLatticeScene(int n, int per, double margin, double distortion, unsigned seed)
{
    TPeakScene s;
    s.columns = s.rows = per;
    s.spacing = double(n) / per;
    s.margin = margin;
    s.image = std::make_unique<TImage>(n, n, kPixelFloat32);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::normal_distribution<double> gauss(0.0, 5.0);
    std::vector<double> v(std::size_t(n) * n, 20.0);
    const double width = 3.0;
    const int reach = 12;
    for (int j = 0; j < per; ++j)
        for (int i = 0; i < per; ++i) {
            double x = margin + s.spacing * i + jitter(rng), y = margin + s.spacing * j + jitter(rng);
            x += distortion * std::sin(2 * M_PI * y / 700.0) + 0.3 * distortion * std::sin(2 * M_PI * (x + y) / 311.0);
            y += distortion * std::cos(2 * M_PI * x / 900.0) + 0.3 * distortion * std::cos(2 * M_PI * (x - y) / 257.0);
            if (x < 0 || y < 0 || x > n - 1 || y > n - 1)
                continue;
            s.peaks.push_back({x, y});
            for (int yy = std::max(0, int(y) - reach); yy <= std::min(n - 1, int(y) + reach); ++yy)
                for (int xx = std::max(0, int(x) - reach); xx <= std::min(n - 1, int(x) + reach); ++xx)
                    v[std::size_t(yy) * n + xx] +=
                        100.0 * std::exp(-((xx - x) * (xx - x) + (yy - y) * (yy - y)) / (width * width));
        }
    TArray* a = s.image->GetArray();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            *a->At(x, y) = float(v[std::size_t(y) * n + x] + gauss(rng));
    a->ResetCaches();
    return s;
}

// The index of the true peak nearest (x, y) and its distance, through a grid of lattice cells.
class TNearestScenePeak {
public:
    explicit TNearestScenePeak(const TPeakScene& s)
        : fScene(s), fCells(int(s.image->Width() / s.spacing) + 1), fGrid(std::size_t(fCells) * fCells)
    {
        for (std::size_t k = 0; k < s.peaks.size(); ++k)
            fGrid[Cell(s.peaks[k].x, s.peaks[k].y)].push_back(int(k));
    }
    std::pair<int, double> operator()(double x, double y) const
    {
        std::pair<int, double> best{-1, 1e9};
        const int cx = int(x / fScene.spacing), cy = int(y / fScene.spacing);
        for (int gy = std::max(0, cy - 1); gy <= std::min(fCells - 1, cy + 1); ++gy)
            for (int gx = std::max(0, cx - 1); gx <= std::min(fCells - 1, cx + 1); ++gx)
                for (const int k : fGrid[std::size_t(gy) * fCells + gx]) {
                    const TScenePeak& p = fScene.peaks[std::size_t(k)];
                    const double d = std::hypot(p.x - x, p.y - y);
                    if (d < best.second)
                        best = {k, d};
                }
        return best;
    }

private:
    std::size_t Cell(double x, double y) const
    {
        return std::size_t(std::clamp(int(y / fScene.spacing), 0, fCells - 1)) * fCells
               + std::clamp(int(x / fScene.spacing), 0, fCells - 1);
    }
    const TPeakScene& fScene;
    int fCells;
    std::vector<std::vector<int>> fGrid;
};

std::vector<QString> gBentLatticeLog;

} // namespace fits_lattice_of_peaks

// 4096^2 images of 203 x 203 peaks 20.2 pixels apart, at a signal-to-noise
// ratio of 20, the outer ones 1.5 to 2.5 pixels from the border, one lattice
// straight and one bent by up to 5 pixels. The search keeps maxima above 70
// (halfway up the peaks) at least 6 pixels apart; the list fit runs with the
// command's settings (box 25, 100 pixels, 10 iterations, chi-square below 10).
// Each peak found with its box inside the image is fitted (none rejected, none
// lost), none of those nearer the border; each fit lies within
// 0.4 pixel of its true centre (the least-squares floor is about 0.05 pixel
// on average, 0.18 to 0.31 at worst) and the mean stays at that floor. A fit
// that wandered to 1.1 pixel and three that left their boxes failed this
// before on the straight lattice, one that left its box on the bent one.
TEST(FitsLatticeOfPeaks, StraightAndBentLatticesToTheBorderEveryFoundPeakFittedAtItsCentre)
{
    struct TLattice {
        double distortion;
        unsigned seed;
    };
    for (const TLattice lattice : {TLattice{0.0, 1}, TLattice{4.0, 2}}) {
        SCOPED_TRACE(lattice.distortion);
        const TPeakScene scene = MakeBentLatticeScene(4096, 203, 2.0, lattice.distortion, lattice.seed);
        const TNearestScenePeak nearest(scene);
        TPeakFindParameters search;
        search.lowerThreshold = 70.0f;
        search.upperThreshold = 1e9f;
        search.minDistance = 6;
        std::vector<TPeak> found;
        ASSERT_TRUE(FindPeaksInArray(*scene.image->GetArray(), search, nullptr, found));
        TPeakList list;
        for (const TPeak& p : found)
            list.AddPeak(&p);
        gBentLatticeLog.clear();
        SetLogHandler([](const QString& text) {
            if (text.contains(QLatin1String("NOT FITTED")))
                gBentLatticeLog.push_back(text);
        });
        std::unique_ptr<TPeakList> fitted;
        const std::unique_ptr<TImage> table =
            FitPeaksInPeakList(scene.image.get(), &list, &fitted, 10.0f, 25, 100, 10, kGaussianPeak);
        SetLogHandler(nullptr);
        ASSERT_TRUE(fitted);
        for (std::size_t i = 0; i < gBentLatticeLog.size() && i < 5; ++i)
            ADD_FAILURE() << gBentLatticeLog[i].toStdString();

        std::vector<int> fitsOf(scene.peaks.size(), 0);
        double sum = 0, worst = 0;
        for (int i = 0; i < fitted->GetCount(); ++i) {
            const TPeak* q = fitted->GetPeak(i);
            const auto [k, d] = nearest(q->x, q->y);
            ASSERT_GE(k, 0);
            ++fitsOf[std::size_t(k)];
            sum += d;
            if (d > 0.4 && worst <= 0.4)
                ADD_FAILURE() << "fitted at (" << q->x << ", " << q->y << "), " << d << " px from its true centre";
            worst = std::max(worst, d);
        }
        // The box of 25 (half 12) must lie inside: 12 < x < W - 12 at the rounded position.
        const int W = scene.image->Width(), H = scene.image->Height();
        auto clear = [W, H](const TPeak& p) {
            const long x = std::lround(p.x), y = std::lround(p.y);
            return 12 < x && x < W - 12 && 12 < y && y < H - 12;
        };
        int latticeFound = 0, lost = 0, border = 0, borderFitted = 0, inside = 0;
        for (const TPeak& p : found) {
            inside += clear(p) ? 1 : 0;
            const auto [k, d] = nearest(p.x, p.y);
            if (d > 2.0)
                continue; // a maximum of the noise, not a peak of the lattice
            ++latticeFound;
            if (!clear(p)) {
                ++border;
                borderFitted += fitsOf[std::size_t(k)];
                continue;
            }
            if (fitsOf[std::size_t(k)] == 0 && ++lost <= 5)
                ADD_FAILURE() << "found peak (" << p.x << ", " << p.y << ") not fitted";
        }
        EXPECT_GT(latticeFound, 41000);
        EXPECT_GT(border, 90);
        EXPECT_EQ(borderFitted, 0);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(fitted->GetCount(), inside);
        EXPECT_LT(worst, 0.4);
        EXPECT_LT(sum / std::max(1, fitted->GetCount()), 0.052);
    }
}
