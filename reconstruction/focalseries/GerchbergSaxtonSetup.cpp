// Gerchberg-Saxton preparation: reading and preparing the series, aligning
// it, the transfer functions, and the starting waves of the cycles.
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"

#include <QSettings>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/EdgeContinuity.h"
#include "image/FFTPlans.h"
#include "image/ImageCounters.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/LensTransfer.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "stack/ImageListFilters.h"
#include "stack/TImageStack.h"

namespace gssetup {

// Vibration damping is undone below the aperture: Fourier coefficients grow
// by exp(E), E = pi^2 (a^2 qx^2 + b^2 qy^2), while E < 2. Beyond that the
// damping has left little but noise, and the coefficients stay as they are.
float VibrationBoost(float e) { return e < 2.0f ? std::exp(e) : 1.0f; }

} // namespace gssetup

// Keeps references to all three arguments, so they must outlive the run. The sizes and arrays stay
// empty until Prepare and SetUpIterations fill them.
TGerchbergSaxtonRun::TGerchbergSaxtonRun(TIERecord& record, TReconstructionSink& s, TGSResult& res)
    : r(record), sink(s), result(res)
{
}

// Defined here, where TImage.h is included, because destroying the unique_ptr members needs the
// complete image type.
TGerchbergSaxtonRun::~TGerchbergSaxtonRun() = default;

// Clears the stop request, so that it does not carry over to whatever uses the sink next, and
// returns false so that a stage can end with "return Cancel();".
bool TGerchbergSaxtonRun::Cancel()
{
    sink.ClearStop();
    sink.Log(QStringLiteral("---- Canceled ----\n"));
    return false;
}

// Records peaks, not current values: both maxima can only grow, so it can be called after any step
// that allocates. The arrays of the run are added to the image counters because they are held as
// bare TArrays rather than as images.
void TGerchbergSaxtonRun::UpdateMemory()
{
    maxImages = std::max(maxImages, LiveImageCount() + int(waves.size() + transfer.size() + scratch.size()));
    double bytes = double(ImageMemory());
    for (const TArray& a : waves)
        bytes += double(a.Bytes());
    for (const TArray& a : transfer)
        bytes += double(a.Bytes());
    maxMemory = std::max(maxMemory, bytes / 1.0e6);
}

// Turns the record's series into what the cycles need: n amplitude images of one size, their
// initial shifts, the transfer functions and the summed weights. The images hold intensities up to
// the square root near the end, so filtering, normalising and aligning all work on intensities.
// Returns false when the input is refused, memory runs out or the user stops. It appends to the
// wave and transfer vectors, so it is meant to be called once per run.
bool TGerchbergSaxtonRun::Prepare()
{
    sink.ShowLog();
    sink.ClearStop();
    sink.Log(QStringLiteral("\n\n*** Starting Gerchberg-Saxton Reconstruction ***\n\n"));
    sink.LogLine(QStringLiteral("Running GS Reconstruction..."));
    if (r.folderPath.isEmpty())
        r.folderPath = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    // Taken before the run reads or allocates anything, as the baseline for the peaks that
    // UpdateMemory collects.
    startMemory = std::max(0.0, double(ImageMemory()) / 1.0e6);
    startImages = LiveImageCount();
    // The area is given as fractions of the full image and becomes pixel edges here: a left edge
    // of 0.25 in an image 2048 wide gives 512.
    reconRect = {RoundToInt(r.imageWidth * r.reconstructionArea.left), RoundToInt(r.imageHeight * r.reconstructionArea.top),
                 RoundToInt(r.imageWidth * r.reconstructionArea.right),
                 RoundToInt(r.imageHeight * r.reconstructionArea.bottom)};
    if (!SetSeriesLastNumber(r, sink))
        return false;
    n = r.SequenceCount();
    // The per-image arrays hold imageCount entries: never more images than that.
    if (n > r.imageCount || n < 1 || !r.arraysAllocated || r.imageFocus.size() < std::size_t(n)) {
        const QString text = QStringLiteral("The series has %1 images to use but focus values for %2: choose the "
                                            "series again.")
                                 .arg(n)
                                 .arg(r.imageFocus.size());
        sink.Log(text + QLatin1Char('\n'));
        sink.Alert(text);
        return false;
    }
    // Written as "not above 0" so that a NaN is refused too. The sampling is a divisor in the
    // frequency steps below, and the wavelength is computed from the voltage.
    if (!(r.sampling > 0.0f) || !(r.microscope.voltage > 0.0f)) {
        sink.Alert(QStringLiteral("The sampling and the voltage must be above 0."));
        return false;
    }
    sink.Log(QStringLiteral("Setting Starting Images\n"));
    sink.Status(QStringLiteral("Setting Starting Images"));
    if (sink.StopRequested())
        return Cancel();
    TSeriesReadTexts texts;
    texts.fromStack = QStringLiteral("Setting starting image Plane #%1 from Stack Image Number %2\n");
    texts.beforeFile = QStringLiteral("Setting starting image Plane #%1\n");
    texts.missingInStack = QStringLiteral("Canceled. Could not set amplitude # %1\n");
    if (!ReadSeriesImages(r, n, texts, sink, amplitudes)) {
        // For a stack the texts above already include a message that begins with "Canceled", so
        // the general line is logged only when the images come from files.
        if (!r.imageStack)
            sink.Log(QStringLiteral("---- Canceled ----\n"));
        return false;
    }
    // The stack has given its images; it stays only while a window shows it.
    if (r.imageStack && !r.imageStack->GetWindow())
        r.imageStack.reset();
    // The first image sets the size of all work arrays. The loops below read `count` pixels from
    // each image, so every image of the series must have this size.
    w = amplitudes[0]->Width();
    h = amplitudes[0]->Height();
    count = std::size_t(w) * std::size_t(h);
    sink.Log(QStringLiteral("\nAllocating Work Images\n"));
    sink.Status(QStringLiteral("Allocating Work Images"));
    // The wave and transfer arrays are the bulk of the memory: two complex arrays per image at 8
    // bytes a pixel. Twenty images of 1024 x 1024 take 320 MB. They are allocated before the slow
    // steps, so that a series too large for the machine fails early.
    try {
        waves.reserve(static_cast<std::size_t>(n));
        transfer.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            waves.emplace_back(w, h, TArray::kComplex);
            transfer.emplace_back(w, h, TArray::kComplex);
        }
    } catch (const std::bad_alloc&) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    sink.Log(QStringLiteral("\n\nFinished Allocating Work Images\n"));
    if (sink.StopRequested())
        return Cancel();
    if (!r.imagesAreSimulated) {
        sink.Log(QStringLiteral("Removing any CCD defects...\n"));
        sink.Status(QStringLiteral("Removing any CCD defects..."));
        RemoveSeriesCCDDefects(amplitudes, 10.0f);
        if (sink.StopRequested())
            return Cancel();
    }
    for (auto& a : amplitudes) {
        a->SetScale(r.sampling, r.sampling);
        a->SetCalibrationUnit(kUnitAngstrom);
        a->UpdateUnitStrings();
    }
    const TMicroscope& m = r.microscope;
    if (m.vibrationSigmaA != 0.0f || m.vibrationSigmaB != 0.0f) {
        const float va = m.vibrationSigmaA, vb = m.vibrationSigmaB, pi2 = float(M_PI * M_PI);
        const float outer2 = m.objectiveApertureOuter * m.objectiveApertureOuter;
        // Frequency steps of the transform: one over the image's side length, pixels times
        // sampling.
        const float dqx = float(1.0 / (double(w) * r.sampling)), dqy = float(1.0 / (double(h) * r.sampling));
        std::vector<float> boost(count);
        for (int y = 0; y < h; ++y) {
            // Transform order to signed frequency: for h = 8 the rows 0..3 stay and 4..7 become
            // -4..-1; for h = 5 the rows 0..2 stay and 3, 4 become -2, -1.
            const int my = y < (h + 1) / 2 ? y : y - h;
            for (int x = 0; x < w; ++x) {
                const int tx = x < (w + 1) / 2 ? x : x - w;
                const float qx = tx * dqx, qy = my * dqy, q2 = qx * qx + qy * qy;
                const float e = va != vb ? pi2 * (va * va * qx * qx + vb * vb * qy * qy) : pi2 * va * va * q2;
                // The factor depends on frequency and not on the image, so one table serves the
                // whole series. With E = 1 a coefficient grows 2.72 times; the largest growth
                // stays below exp(2), about 7.4. Frequencies at or beyond the outer aperture are
                // left alone.
                boost[std::size_t(y) * w + x] = q2 < outer2 ? gssetup::VibrationBoost(e) : 1.0f;
            }
        }
        float smallest = 1e7f;
        for (auto& a : amplitudes) {
            TArray t(*a->GetArray());
            t.FFT();
            auto* c = reinterpret_cast<TGSComplex*>(t.Data());
            for (std::size_t i = 0; i < count; ++i)
                c[i] *= boost[i];
            t.IFFT(false, true);
            std::copy(t.Data(), t.Data() + count, a->GetData());
            // The pixels were written through the raw pointer, so values cached for the old
            // contents have to go before the minimum is asked for.
            a->GetArray()->ResetCaches();
            smallest = std::min(smallest, a->GetArray()->GetMinimum());
        }
        // One offset for all images, which brings the lowest pixel of the whole series to 1: with
        // a smallest value of -3 every image gains 4. An offset per image would change the
        // intensities of the images relative to each other.
        for (auto& a : amplitudes)
            *a += 1.0f - smallest;
    }
    if (r.preFilter) {
        if (r.subtractBackground && r.backgroundValue > 0) {
            sink.Log(QStringLiteral("Subtracting Background\n"));
            for (auto& a : amplitudes) {
                *a -= r.backgroundValue;
                // Pixels below the background would turn negative: 12 less a background of 20 is
                // stored as 0, not -8.
                a->floor(0.0f);
            }
        }
        if (!r.imagesAreSimulated) {
            sink.Log(QStringLiteral("Filtering the Images...\n"));
            if (!ApplySeriesPreFilters(r, amplitudes, sink))
                return Cancel();
        }
    }
    if (sink.StopRequested())
        return Cancel();
    if (r.normalizeImages) {
        sink.Log(QStringLiteral("Normalizing Images\n"));
        NormalizeSeries(r, amplitudes);
    }
    // The square roots taken at the end of the preparation have no real value for negative pixels,
    // which the steps above can leave behind.
    for (auto& a : amplitudes)
        MakeImagePositive(*a);
    if (sink.StopRequested())
        return Cancel();

    // Images that continue across their edges (a calculated series of whole
    // cells) need no fading to their mean, which would make them images no
    // wave gives (a single cell's series was then missed by half its
    // contrast and its foci found up to 14 A off), and their shifts are
    // measured over the whole images, untapered.
    periodic = std::all_of(amplitudes.begin(), amplitudes.end(),
                           [](const std::unique_ptr<TImage>& a) { return ContinuesAcrossEdges(*a); });
    if (periodic)
        sink.Log(r.fadeToMean ? QStringLiteral("The images continue across their edges: they are not faded to their "
                                               "mean, and shifts are measured over the whole images.\n")
                              : QStringLiteral("The images continue across their edges: shifts are measured over "
                                               "the whole images.\n"));
    // The alignment box: a power-of-two square around the comparison area.
    const int s = PowerOfTwoBox(w, h);
    const TDoubleRect& M = r.comparisonArea;
    // The comparison area is clipped to the image, in coordinates relative to the reconstruction
    // area, and the middle of what remains becomes the centre of the box.
    const int cx = (std::max(0, int(w * M.left) - reconRect.left) + std::min(w, int(w * M.right) - reconRect.left)) / 2;
    const int cy = (std::max(0, int(h * M.top) - reconRect.top) + std::min(h, int(h * M.bottom) - reconRect.top)) / 2;
    alignBox = {cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2};
    auto move = [](TIntRect& b, int dx, int dy) {
        b.left += dx;
        b.right += dx;
        b.top += dy;
        b.bottom += dy;
    };
    // The box is moved back inside the image rather than cut, so it keeps its side s: centred on x
    // = 200 with s = 512 it spans -56..456 and becomes 0..512.
    if (alignBox.left < 0)
        move(alignBox, -alignBox.left, 0);
    if (alignBox.top < 0)
        move(alignBox, 0, -alignBox.top);
    if (alignBox.right > w)
        move(alignBox, w - alignBox.right, 0);
    if (alignBox.bottom > h)
        move(alignBox, 0, h - alignBox.bottom);
    // Replaces the square box altogether. It has to happen before the alignment, whose transfer
    // tables are sized from the final box.
    if (periodic)
        alignBox = {0, 0, w, h};
    lambda = ReconstructionWavelength(m.voltage);
    overall.assign(static_cast<std::size_t>(n), FPoint{});
    sink.Status(QStringLiteral("Aligning Images..."));
    // When this block is skipped `overall` keeps its n zero shifts, while `accumulated` stays
    // empty and `aligned` false.
    if (!r.imagesAreSimulated && r.alignImages) {
        aligned = true;
        std::vector<TImage*> list = ImagePointers(amplitudes);
        // Each image's contrast transfer over the box: neighbouring foci may
        // show the same detail with opposite contrast.
        const int bw = alignBox.right - alignBox.left, bh = alignBox.bottom - alignBox.top;
        // Made for the box's size, not the image's: the frequency step of a transform depends on
        // its side length, so the tables for w x h would not match a smaller box.
        const TLensConstants box = LensConstants(r, bw, bh, TLensWidths::HalfMaximum);
        std::vector<std::vector<float>> transfers(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const float f = r.imageFocus[std::size_t(k)];
            std::vector<float>& t = transfers[std::size_t(k)];
            t.resize(std::size_t(bw) * std::size_t(bh));
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x)
                    t[std::size_t(y) * bw + x] = LensPhaseContrastOf(LensPixelAt(box, x, y), f, f * f);
        }
        // Called once or twice below on the same image pointers, so each call sees the images as
        // the step before left them.
        auto align = [&]() {
            return AlignFocalSeries(list.data(), n, r.phaseCorrelationCutoff, alignBox, r.integerPixelShifts,
                                    transfers);
        };
        accumulated.assign(static_cast<std::size_t>(n), FPoint{});
        // Known shifts take the place of the first measurement. They are applied to the images and
        // entered in `accumulated`, so that the second pass only has to find what is left.
        if (r.imageShifts.size() >= std::size_t(n)) {
            sink.Log(QStringLiteral("\nInitial Alignment of Images (Pass One) Using Previous shifts ...\n"));
            for (int k = 0; k < n; ++k) {
                const FPoint p = r.imageShifts[std::size_t(k)];
                amplitudes[std::size_t(k)]->ShiftAndUpdate(float(p.x), float(p.y));
                sink.Log(QString::asprintf("Based on previous estimate: Shifted  Image %d  x = %.4f , y = %.4f\n", k + 1,
                                           p.x, p.y));
                accumulated[std::size_t(k)] = p;
            }
        } else {
            sink.Log(QStringLiteral("\nInitial Alignment of Images (Pass One) ...\n"));
            r.imageShifts.assign(static_cast<std::size_t>(n), FPoint{});
            const std::vector<FPoint> first = align();
            for (int k = 0; k < n && std::size_t(k) < first.size(); ++k)
                accumulated[std::size_t(k)] = first[std::size_t(k)];
        }
        sink.Log(QStringLiteral("\nInitial Alignment of Images (Pass Two) ...\n\n"));
        const std::vector<FPoint> second = align();
        sink.Log(QStringLiteral("\n"));
        for (int k = 0; k < n; ++k) {
            if (std::size_t(k) < second.size()) {
                // The second pass measures images already moved by the first, so its shifts add
                // up: 3.2 pixels and then 0.1 make a total of 3.3.
                accumulated[std::size_t(k)].x += second[std::size_t(k)].x;
                accumulated[std::size_t(k)].y += second[std::size_t(k)].y;
            }
            overall[std::size_t(k)] = accumulated[std::size_t(k)];
            sink.Log(QString::asprintf("Total Initial Shift of image # %d is (%.3f , %.3f) pixels\n", k + 1,
                                       overall[std::size_t(k)].x, overall[std::size_t(k)].y));
        }
    }
    if (sink.StopRequested())
        return Cancel();
    // From here on `amplitudes` hold A_k, the square roots of the intensities, which is what the
    // computed wave moduli are compared with.
    for (auto& a : amplitudes) {
        a->sqrt();
    }

    sink.Status(QStringLiteral("Pre-Computing Transfer Functions..."));
    sink.Log(QStringLiteral("\nPrecomputing arrays...\n"));
    sink.Log(QStringLiteral("\nSetting up all Images to make up the Lens Functions\n"));
    // The part of the lens functions that does not depend on focus is computed once for the full
    // image size; each T_k then needs only its own focus value.
    lens = MakeLensArrays(r, w, h, TLensWidths::HalfMaximum);
    if (sink.StopRequested())
        return Cancel();
    sink.Log(QStringLiteral("Computing CTFs....\n"));
    r.imagesUsed = n;
    focus.assign(static_cast<std::size_t>(n), 0.0f);
    // Keeps the foci the run began with, since a focus search may later overwrite imageFocus.
    for (int k = 0; k < n; ++k)
        r.startFocus[std::size_t(k)] = r.imageFocus[std::size_t(k)];
    BuildTransferFunctions(false);
    SumWeights();
    UpdateMemory();
    if (sink.StopRequested())
        return Cancel();
    return true;
}

// Computes T_k for the foci now in the record and notes in `focus` which value each table was made
// for. With `onlyChanged` the tables whose focus is the same are kept; the first call must pass
// false, because `focus` then holds zeros that no table belongs to. Each k touches only its own
// entries, so the images can be split among threads. SumWeights has to follow whenever a table
// changed.
void TGerchbergSaxtonRun::BuildTransferFunctions(bool onlyChanged)
{
    const int bands = std::min(n, UsableThreadCount());
    RunInBands(n, bands, [&](int, int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const float f = r.imageFocus[std::size_t(k)];
            if (onlyChanged && focus[std::size_t(k)] == f)
                continue;
            focus[std::size_t(k)] = f;
            ComputeLensTransferFunction(lens, f, reinterpret_cast<TGSComplex*>(transfer[std::size_t(k)].Data()));
            transfer[std::size_t(k)].SetStorage(1);
        }
    });
}

// Computes the divisor S of the back-propagation, stored as its reciprocal so that applying it is
// a multiplication. The work is split by pixel, so each thread writes its own range and only reads
// the tables. With a regularisation of 0.1 and two images whose |T|^2 are 1 and 0.25 at a pixel,
// the entry is 1 / 1.35 = 0.74.
void TGerchbergSaxtonRun::SumWeights()
{
    inverseWeight.assign(count, 0.0f);
    const int bands = ParallelBandCount(std::int64_t(count), n, 1 << 16);
    RunInBands(int(count), bands, [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            float s = r.regularization;
            for (int k = 0; k < n; ++k)
                s += std::norm(reinterpret_cast<const TGSComplex*>(transfer[std::size_t(k)].Data())[i]);
            // A weight sum of 0 (no regularisation, outside every aperture)
            // passes nothing rather than dividing by zero.
            inverseWeight[std::size_t(i)] = s > 0.0f ? 1.0f / s : 0.0f;
        }
    });
}

// `start` holds 2 * count floats, real and imaginary parts interleaved, and is copied into every
// image's wave before the propagation. On return the waves are in real space, so they still have
// to be transformed before a back-propagation.
bool TGerchbergSaxtonRun::PropagateStartingWave(const float* start)
{
    // The wave and transfer arrays are lent to images for the stack
    // propagation and taken back afterwards: nothing is copied.
    std::vector<std::unique_ptr<TImage>> images, propagators;
    QList<TImage*> list;
    QList<const TImage*> transfers;
    images.reserve(std::size_t(n));
    propagators.reserve(std::size_t(n));
    for (int k = 0; k < n; ++k) {
        TArray& wave = waves[std::size_t(k)];
        std::copy(start, start + 2 * count, wave.Data());
        wave.SetStorage(0);
        images.push_back(std::make_unique<TImage>(std::move(wave), 90.0f));
        propagators.push_back(std::make_unique<TImage>(std::move(transfer[std::size_t(k)]), 90.0f));
        list.append(images.back().get());
        transfers.append(propagators.back().get());
    }
    // The result is kept rather than returned at once: the members have been moved from, and the
    // swaps below must put their arrays back even when the propagation was refused or stopped.
    const bool done = ForwardPropagateStack(list, transfers);
    for (int k = 0; k < n; ++k) {
        waves[std::size_t(k)].Swap(*images[std::size_t(k)]->GetArray());
        transfer[std::size_t(k)].Swap(*propagators[std::size_t(k)]->GetArray());
    }
    wavesInFourier = false;
    return done;
}

// Allocates the spectrum, exit wave and worker buffers, resets the per-image state and forms the
// starting waves. Needs the amplitudes, shifts and transfer functions of Prepare, and must run
// before RunCycles. Returns false when memory, a plan or the propagation of a chosen exit wave
// fails.
bool TGerchbergSaxtonRun::SetUpIterations()
{
    // Plans: the cache's in-place transforms, made (or found) here so that
    // the first iteration does not wait for them.
    // One buffer per worker. On several threads, one per image when that
    // costs at most 256 MB more: the back-propagation then makes every image
    // wave's transform while it reads the transfer functions, and the images
    // go to threads as they free up. One thread keeps its one buffer in the
    // cache instead.
    const int threads = UsableThreadCount();
    int workers = oneBufferPath ? 1 : std::max(1, std::min(n, threads));
    // Eight bytes per complex pixel. Twenty images on 8 threads need 12 extra buffers: 96 MB at
    // 1024 x 1024, so each image gets its own; 384 MB at 2048 x 2048, so there are only 8.
    // CanPrepareImageWaves tests for exactly this case of n buffers.
    if (!oneBufferPath && threads > 1 && double(n - workers) * double(count) * 8.0 <= 256.0 * 1024 * 1024)
        workers = n;
    try {
        spectrum = std::make_unique<TArray>(w, h, TArray::kComplex);
        exitWave = std::make_unique<TArray>(w, h, TArray::kComplex);
        scratch.reserve(static_cast<std::size_t>(workers));
        for (int i = 0; i < workers; ++i)
            scratch.emplace_back(w, h, TArray::kComplex);
    } catch (const std::bad_alloc&) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    bool planned = !waves.empty();
    if (planned)
        for (TArray* a : {&waves.front(), &scratch.front()})
            for (int sign : {FFTW_FORWARD, FFTW_BACKWARD})
                planned = planned && CachedFFTPlan(w, h, sign, fftwf_alignment_of(a->Data()) == 0) != nullptr;
    if (!planned) {
        sink.Alert(QStringLiteral("The transforms of %1 x %2 images cannot be planned").arg(w).arg(h));
        return false;
    }
    const int ww = w, hh = h;
    // The middle three quarters of the image in each direction: for w = 1024 the columns 128 to
    // 896.
    compareBox = {ww / 2 - RoundToInt(0.75 * ww) / 2, hh / 2 - RoundToInt(0.75 * hh) / 2,
                  ww / 2 + RoundToInt(0.75 * ww) / 2, hh / 2 + RoundToInt(0.75 * hh) / 2};
    focusList.assign(r.imageFocus.begin(), r.imageFocus.begin() + n);
    // A huge start value, so that any realistic first chi-square counts as an improvement.
    best.assign(static_cast<std::size_t>(n), 1e20f);
    lastChi.assign(static_cast<std::size_t>(n), 0.0f);
    // Every image begins with its shift checks switched on; a flag is cleared once the shift found
    // is small.
    backFlags.assign(static_cast<std::size_t>(n), 1);
    forwardFlags.assign(static_cast<std::size_t>(n), 1);
    lastShift = overall;
    // A separate copy with rescaled constants, for example cs3 = 1.2 becomes 1.2e7 and a
    // divergence of 0.5 becomes 0.0005. The record's own microscope keeps its values, which the
    // linear transfer functions use.
    nonLinearMicroscope = r.microscope;
    nonLinearMicroscope.cs3 = r.microscope.cs3 * 1e7f;
    nonLinearMicroscope.cs5 = r.microscope.cs5 * 1e7f;
    nonLinearMicroscope.divergence = r.microscope.divergence * 0.001f;
    // Percent to fraction: a limit of 5 becomes 0.05.
    fitThreshold = r.changeInFitLimit / 100.0f;
    if (r.fadeToMean && !periodic) {
        sink.Status(QStringLiteral("Feathering and Padding Images..."));
        for (auto& a : amplitudes)
            FadeToMeanInRect(*a, reconRect, r.fadeWidth);
    }
    // Must come after the fading, since the sums have to describe the amplitudes that the cycles
    // really compare with.
    PrepareMeasuredSums();
    // The starting waves: the chosen exit wave propagated to every image,
    // or the measured amplitudes with zero phase.
    const bool start = r.exitWaveChosen && r.referenceExitWave && r.referenceExitWave->IsComplex() &&
                       r.referenceExitWave->Width() == w && r.referenceExitWave->Height() == h;
    if (r.exitWaveChosen && !start)
        sink.Log(QStringLiteral("The chosen exit wave is not a complex image of the series' size: starting from "
                                "the image amplitudes\n"));
    if (start) {
        const float* src = r.referenceExitWave->GetData();
        // The spectrum is the plain forward transform of the exit wave, which fits the convention
        // that the wave is IFFT(Spec) / N.
        std::copy(src, src + 2 * count, spectrum->Data());
        spectrum->SetStorage(0);
        spectrum->FFT();
        // A stop request is not a failure of the setup: only a refused propagation ends it here.
        if (!PropagateStartingWave(src) && !sink.StopRequested())
            return false;
        std::copy(src, src + 2 * count, exitWave->Data());
        exitWaveCurrent = true;
    } else {
        for (int k = 0; k < n; ++k) {
            TGSComplex* wk = reinterpret_cast<TGSComplex*>(waves[std::size_t(k)].Data());
            const float* a = amplitudes[std::size_t(k)]->GetData();
            // Modulus A_k and phase 0. These are the amplitudes after any fading, so the first
            // back-propagation starts from the same data as the later comparisons.
            for (std::size_t i = 0; i < count; ++i)
                wk[i] = TGSComplex(a[i], 0.0f);
        }
        wavesInFourier = false;
    }
    if (r.showImagePlaneWaveFunctions)
        for (int k = 0; k < n; ++k)
            kept.push_back(std::make_unique<TImage>(w, h, kPixelFloat32));
    cyclesAtStart = r.numCycles;
    fadePending = r.fadeToMean && !periodic;
    // Non-linear imaging starts at once only from a chosen exit wave. Without one there is no
    // estimate to form non-linear images from, so linear cycles come first.
    nonLinear = r.nonLinearImaging && start;
    if (r.nonLinearImaging && !start)
        sink.Log(QStringLiteral("\n -- The first complete pass of #%1 cycles will be done using linear images -- \n")
                     .arg(r.numCycles));
    sink.Status(QStringLiteral("Starting the Image Reconstruction Cycle..."));
    // A clock that is already running is left alone, so the time measured still counts from its
    // first start.
    if (!clock.isValid())
        clock.start();
    return true;
}

// Runs the stages in their required order. False means that the preparation or the setup failed or
// was stopped; once the cycles have begun the run goes through to Finish and returns true.
bool TGerchbergSaxtonRun::Run()
{
    if (!Prepare())
        return false;
    // The copy has to be taken between Prepare and SetUpIterations: the setup may fade the
    // amplitudes in place, and a repeated pass must start from unfaded images or they would be
    // faded twice. The images are copied in full, so this is done only when a focus search can
    // call for such a pass.
    if (r.searchForOptimumFocii) {
        cycleStart = std::make_unique<TCycleStart>();
        for (const auto& a : amplitudes)
            cycleStart->amplitudes.push_back(std::make_unique<TImage>(*a));
        cycleStart->accumulated = accumulated;
        cycleStart->overall = overall;
        cycleStart->focus.assign(r.imageFocus.begin(), r.imageFocus.begin() + n);
    }
    if (!SetUpIterations())
        return false;
    RunCycles();
    // Comes before Finish because it may replace the result of the cycles by that of a repeated
    // pass with other foci.
    CheckFoundFoci();
    Finish();
    return true;
}

// The entry point for callers. The run lives on the stack, so its arrays are released on return,
// whether it succeeded or not.
bool GerchbergSaxtonReconstructExitWave(TIERecord& record, TReconstructionSink& sink, TGSResult& result)
{
    TGerchbergSaxtonRun run(record, sink, result);
    return run.Run();
}
