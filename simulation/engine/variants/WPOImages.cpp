/*
 * Turns the projected potential of a thin specimen into a series of images, each admitting finer
 * lattice spacings than the one before. The simulation's method computes the potential on a
 * sampling of its own, transforms it to Fourier coefficients in volts and has them listed by
 * |g|^2. For each limit the series builder puts the admitted coefficients into an empty wave,
 * transforms back and squares. The order matters: the list expects coefficients already divided by
 * the number of samples, and the series relies on the list being sorted. The images go into the
 * run record, singly or as one stack.
 */
#include "simulation/engine/variants/WPOImages.h"

#include <algorithm>
#include <cmath>

#include "microscope/TMicroscope.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/VariantRun.h"

std::vector<TWPOReflection> WPOReflections(const TArray& v, double aStar, double bStar, double cosGammaStar,
                                           float endLimit)
{
    std::vector<TWPOReflection> list;
    const int W = v.Width(), H = v.Height();
    // The bound is 10 % wider than 1 / endLimit^2, so the list can also hold reflections a little
    // past the end limit: with endLimit 2 it reaches 0.275 against 0.25. In a series by
    // reflections, an entry well past the limit gives a spacing below it, which ends the loop.
    const float R = 1.1f / (endLimit * endLimit);
    for (int i = -W / 2; i < W / 2; ++i)
        for (int j = -H / 2; j < H / 2; ++j) {
            const float g2 = float(i * i * aStar * aStar + j * j * bStar * bStar + 2.0 * i * j * aStar * bStar * cosGammaStar);
            const float* c = v.AtWrapped(i, j);
            if (g2 < R && std::abs(c[0]) > 0.005f)
                list.push_back({c[0], c[1], g2, i, j});
        }
    std::stable_sort(list.begin(), list.end(), [](const TWPOReflection& a, const TWPOReflection& b) { return a.g2 < b.g2; });
    return list;
}

std::vector<TWPOImage> WPOImageSeries(const std::vector<TWPOReflection>& list, int W, int H, double kappa,
                                      float startLimit, float endLimit, float step, bool byReflections,
                                      const std::atomic<bool>* stop)
{
    std::vector<TWPOImage> out;
    float d = startLimit;
    // A series never holds more images than reflections plus one.
    const std::size_t cap = list.size() + 1;
    // The 0.0001 absorbs the rounding of repeated subtraction, so that the end limit itself is
    // still drawn: 3.0 down to 1.0 by 0.2 gives at most 11 images.
    while (d > 0.0f && d >= endLimit - 0.0001f && out.size() < cap) {
        if (stop && stop->load())
            break;
        TArray wave(W, H, TArray::kComplex);
        wave = std::complex<float>(0.0f, 0.0f);
        int k = -1;
        for (std::size_t n = 0; n < list.size(); ++n) {
            const TWPOReflection& r = list[n];
            // As the list is sorted by g2, the admitted entries form its front part and k ends as
            // the index of the last of them. With d = 2, entries up to 0.251 pass.
            if (r.g2 > 1.0f / (d * d) + 0.001f)
                continue;
            float* p = wave.AtWrapped(r.h, r.k);
            if (r.g2 == 0.0f) {
                p[0] = float(1.0 - r.re * kappa);
                p[1] = 0.0f;
            } else {
                p[0] = float(r.re * kappa);
                p[1] = float(r.im * kappa);
            }
            k = int(n);
        }
        wave.ResetCaches();
        wave.IFFT(true, false);
        TWPOImage image;
        image.limit = d;
        TArray intensity(W, H, TArray::kReal);
        for (int p = 0; p < W * H; ++p)
            intensity.Data()[p] = wave.Data()[2 * p] * wave.Data()[2 * p] + wave.Data()[2 * p + 1] * wave.Data()[2 * p + 1];
        intensity.ResetCaches();
        image.image.Swap(intensity);
        out.push_back(std::move(image));
        if (list.empty() || k == int(list.size()) - 1)
            break;  // every reflection is in
        if (byReflections) {
            // Entry k + 1 exists because the loop has already ended when k was the last one. Its
            // g2 exceeds 1 / d^2 + 0.001, so there is no division by zero and the limit shrinks
            // each time; g2 = 0.25 makes the next limit 2.0.
            d = 1.0f / std::sqrt(list[std::size_t(k + 1)].g2);
        } else {
            if (step == 0.0f)
                break;  // the same limit again would never end
            d -= std::abs(step);
        }
    }
    return out;
}

bool TSimulation::CalculateWPOImages(TVariantRun& run, QString& error)
{
    const TWPOSettings& s = run.wpo;
    run.output.Clear();
    if (!mSpecimen || !mMicroscope) {
        error = QStringLiteral("The simulation has no specimen or no microscope");
        return false;
    }
    if (!(s.endLimit > 0.0f) || !(s.startLimit > 0.0f)) {
        error = QStringLiteral("The resolution limits must be positive");
        return false;
    }
    // The sampling for g-max = 1 / end limit, without changing the simulation's.
    TSpecimen& specimen = *mSpecimen;
    // These four fields are put back before the result is checked, so the specimen keeps them when
    // the sampling fails too.
    const int sw = specimen.sampleWidth, sh = specimen.sampleHeight, sd = specimen.sampleDepth;
    const float sg = specimen.gMax;
    float g = 1.0f / s.endLimit;
    int W = 0, H = 0, D = 0;
    const bool sampled = ComputeSampling(specimen, g, W, H, D, error);
    specimen.sampleWidth = sw;
    specimen.sampleHeight = sh;
    specimen.sampleDepth = sd;
    specimen.gMax = sg;
    if (!sampled)
        return false;
    TPotentialModel model = MakePotentialModel(specimen, mMicroscope);
    model.absorption = TAbsorptionParameters{};  // elastic coefficients only
    TArray v(W, H, TArray::kComplex);
    if (!v.HasData()) {
        error = QStringLiteral("Error allocating space for the WPO calculation");
        return false;
    }
    auto log = [this](const QString& line) {
        if (mRunControl.log)
            mRunControl.log(line);
    };
    TPotentialRunControl control;
    control.threads = mRunControl.threads;
    control.stop = mRunControl.stop;
    int tenths = 0;  // of the rows, said so far
    control.progress = [&](int done, int rows) {
        // Progress can jump over several tenths between calls, so the loop logs each one: 37 of
        // 100 rows gives 3 and logs 10, 20 and 30 if nothing was logged yet. 10LL keeps the
        // product from overflowing an int.
        while (rows > 0 && tenths < int(10LL * done / rows))
            log(QString::asprintf("Potential: %d Perc. completed", 10 * ++tenths));
    };
    if (!CalculateProjectedPotential(model, v, control, error))
        return false;
    log(QStringLiteral("IDLE"));
    // Back to the coefficients in volts.
    v.FFT();
    v *= 1.0f / (float(W) * float(H));
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(mMicroscope->voltage, &lambda, &sigma);
    const auto list = WPOReflections(v, specimen.aStar, specimen.bStar, specimen.cosGammaStar, s.endLimit);
    // kappa = -2 sigma t on coefficients already in volts: a further 1/(W H) before the
    // unnormalised inverse transform would make the contrast W H times too weak.
    const auto series = WPOImageSeries(list, W, H, -2.0 * double(sigma) * s.thickness, s.startLimit, s.endLimit,
                                       s.step, s.byReflections, mRunControl.stop);
    // A stop between limits keeps the images made before it, but no volume.
    const bool stopped = mRunControl.stop && mRunControl.stop->load();
    TVariantStack stack;
    stack.name = QStringLiteral("WPO Images for ") + mBaseName;
    for (const TWPOImage& one : series) {
        TVariantImage image;
        TArray copy(one.image);
        image.array.Swap(copy);
        image.name = QString::asprintf("WPO: Resolution=%.2f", double(one.limit));
        image.repeatX = std::clamp(s.repeatX, 1, 100);
        image.repeatY = std::clamp(s.repeatY, 1, 100);
        image.zoom = s.zoom;
        image.inDisplayWindow = true;
        log(QStringLiteral("FFT to get image intensities"));
        log(QString::asprintf("WPO: Res = %4.2f", double(one.limit)));
        if (s.asStack)
            stack.images.push_back(std::move(image));
        else
            run.output.images.push_back(std::move(image));
    }
    // With asStack a stopped run hands over nothing, while single images stay in the record. An
    // empty series still returns true, for example when the end limit lies above the start.
    if (s.asStack && !stack.images.empty() && !stopped)
        run.output.stacks.push_back(std::move(stack));
    return true;
}
