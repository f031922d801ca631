// Multislice propagation per slice against its limit: two 2D transforms of
// the FFT library's own measured plans for the thread count and two plain
// complex products (by a transmission function and by a propagator) of the
// same size (in place, or between two waves with out-of-place transforms,
// whichever is faster here), measured in the same run. The limit runs on the benchmark's own
// kept threads, as the engine runs on its kept threads: the FFT library's
// parallel loops through its thread callback, the products split into
// blocks of rows (no OpenMP, whose spinning threads fought the library's
// own threads for the cores). Cell: 8 x 8 SrTiO3 [001] cells (a = 3.905 A),
// 300 kV, 20 slices per run, a potential with the cell's periodicity. Prints
// propagation/limit.
// Also: the whole 'calc' (potential, exit waves, one image) of the same cell
// per slice against the limit, an image re-formed live after a focus change
// (512^2, target <= 33 ms) and the non-linear image with its beam count.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include "BenchCores.h"
#include "BenchGui.h"
#include "BenchThreads.h"
#include "image/FFTPlans.h"
#include "image/FFTWisdom.h"
#include "simulation/engine/EngineWarmUp.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

namespace {

constexpr int kSlices = 20;
std::map<std::pair<int, int>, double> gLimitMs, gPropagationMs, gCalcMs;

// 0: every core of the affinity mask.
int Threads(int arg) { return arg == 0 ? BenchCores() : arg; }

TMultisliceSetup SrTiO3Setup(int n)
{
    TMultisliceSetup s;
    s.width = s.height = n;
    s.aStar = s.bStar = 1.0 / (8 * 3.905);
    s.gMax = (n / 3) * s.aStar;
    s.sliceThickness = 3.905 / 2;
    s.wavelength = 0.0196875;
    s.sigma = 6.5262e-4;
    return s;
}

std::shared_ptr<const TArray> Potential(int n)
{
    auto a = std::make_shared<TArray>(n, n, TArray::kComplex);
    const double k = 2 * 3.14159265358979 * 8 / n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            a->At(x, y)[0] = float(20 * (std::cos(k * x) + std::cos(k * y)) + 10 * std::cos(k * (x + y)));
    return a;
}

// Wall time per slice of the loop that just ended, also shown as a counter.
double MsPerSlice(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      (double(kSlices) * double(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.counters["ms_per_slice"] = ms;
    return ms;
}

void Report(int n, int threads)
{
    const auto key = std::make_pair(n, threads);
    if (gLimitMs.count(key) && gPropagationMs.count(key))
        std::printf("multislice %dx%d, %d threads: propagation / limit = %.2f (target <= 1.3)\n", n, n, threads,
                    gPropagationMs[key] / gLimitMs[key]);
}

// The limit is made of nothing of the engine's: the FFT library's own 2D
// plans for the thread count, measured here, and a plain product loop in
// blocks of 64 rows, both on the benchmark's own threads. Of two honest
// ways to run a step, the faster one on this machine is the limit: in place
// (products and transforms on one wave), or between two waves (each product
// writes the other wave, each transform comes back out of place).
void LimitProduct(const float* a, const float* b, float* to, int n, int threads)
{
    const int blocks = (n + 63) / 64;
    TBenchPool::Instance().Run(blocks, threads, [=](int k) {
        const int first = k * 64 * n, last = std::min(n, (k + 1) * 64) * n;
        for (int i = first; i < last; ++i) {
            const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
            to[2 * i] = ar * br - ai * bi;
            to[2 * i + 1] = ar * bi + ai * br;
        }
    });
}

void BM_MultisliceFFTLimit(benchmark::State& state)
{
    const int n = int(state.range(0)), threads = Threads(int(state.range(1)));
    const std::size_t count = std::size_t(n) * n;
    // The wave (and a second one), a transmission function and a propagator, as a step reads them.
    fftwf_complex* wave = fftwf_alloc_complex(count);
    fftwf_complex* other = fftwf_alloc_complex(count);
    fftwf_complex* transmission = fftwf_alloc_complex(count);
    fftwf_complex* propagator = fftwf_alloc_complex(count);
    fftwf_plan f = BenchFFTPlan(n, n, -1, threads), b = BenchFFTPlan(n, n, +1, threads);
    fftwf_plan fo = nullptr, bo = nullptr;
    if (wave && other) {
        std::lock_guard<std::mutex> planning(FFTPlannerMutex());
        fftwf_plan_with_nthreads(threads);
        fo = fftwf_plan_dft_2d(n, n, other, wave, FFTW_FORWARD, FFTW_MEASURE);
        bo = fftwf_plan_dft_2d(n, n, other, wave, FFTW_BACKWARD, FFTW_MEASURE);
        fftwf_plan_with_nthreads(1);
    }
    if (!wave || !other || !transmission || !propagator || !f || !b || !fo || !bo) {
        state.SkipWithError("no plan or no memory for the limit");
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        wave[i][0] = 1.0f;
        wave[i][1] = 0.0f;
        transmission[i][0] = 0.8f;
        transmission[i][1] = 0.6f;
        propagator[i][0] = 0.6f / float(count);
        propagator[i][1] = 0.8f / float(count);
    }
    auto* w = reinterpret_cast<float*>(wave);
    auto* o = reinterpret_cast<float*>(other);
    const auto* t = reinterpret_cast<const float*>(transmission);
    const auto* p = reinterpret_cast<const float*>(propagator);
    const TBenchFFTWThreads onBenchThreads(threads);
    const auto inPlace = [&] {
        LimitProduct(w, t, w, n, threads);
        fftwf_execute_dft(f, wave, wave);
        LimitProduct(w, p, w, n, threads);
        fftwf_execute_dft(b, wave, wave);
    };
    const auto betweenTwo = [&] {
        LimitProduct(w, t, o, n, threads);
        fftwf_execute_dft(fo, other, wave);
        LimitProduct(w, p, o, n, threads);
        fftwf_execute_dft(bo, other, wave);
    };
    // The faster way: the least of five runs of 4 steps each, alternated.
    double fastest[2] = {1e300, 1e300};
    for (int round = 0; round < 5; ++round)
        for (int way = 0; way < 2; ++way) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 4; ++i)
                way == 0 ? inPlace() : betweenTwo();
            fastest[way] = std::min(fastest[way], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    const bool twoWaves = fastest[1] < fastest[0];
    state.SetLabel(twoWaves ? "between two waves" : "in place");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kSlices; ++i)
            twoWaves ? betweenTwo() : inPlace();
        benchmark::DoNotOptimize(wave);
    }
    gLimitMs[{n, threads}] = MsPerSlice(state, start);
    for (fftwf_plan plan : {f, b, fo, bo})
        DestroyBenchFFTPlan(plan);
    for (fftwf_complex* a : {wave, other, transmission, propagator})
        fftwf_free(a);
}

void BM_MultislicePropagation(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int n = int(state.range(0)), threads = Threads(int(state.range(1)));
    TMultislice ms;
    QString error;
    TMultisliceControl control{threads};
    if (!ms.Prepare(SrTiO3Setup(n), {Potential(n), Potential(n)}, control, error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    TArray wave(n, n, TArray::kComplex);
    wave = std::complex<float>(1, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ms.Propagate(wave, kSlices, {}, control, error);
        benchmark::DoNotOptimize(wave.Data());
    }
    gPropagationMs[{n, threads}] = MsPerSlice(state, start);
    Report(n, threads);
}

// 8 x 8 SrTiO3 [001] cells in P1 (320 atoms), two slices per cell, g-max
// chosen so that the sampling is n x n, one output thickness of 20 slices and
// one focus value.
QByteArray SupercellText(int n)
{
    const double a = 3.905, A = 8 * a;
    QByteArray text = "SrTiO3 8x8\n1\n";
    text += QByteArray::number(A, 'f', 6) + " " + QByteArray::number(A, 'f', 6) + " " + QByteArray::number(a, 'f', 6) +
            " 90 90 90\n";
    text += QByteArray::number(n / (4.0 * A), 'f', 6) + " 0\n0 0 1\n1 2 0 0 0\n320 3\n";
    const struct {
        int type;
        const char* symbol;
        double x, y, z, b;
    } basis[] = {{1, "Sr", 0, 0, 0, 0.5}, {2, "Ti", 0.5, 0.5, 0.5, 0.4}, {3, "O", 0.5, 0.5, 0, 0.6},
                 {3, "O", 0.5, 0, 0.5, 0.6}, {3, "O", 0, 0.5, 0.5, 0.6}};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (const auto& atom : basis)
                text += QByteArray::number(atom.type) + " " + atom.symbol + " " +
                        QByteArray::number((i + atom.x) / 8, 'f', 6) + " " + QByteArray::number((j + atom.y) / 8, 'f', 6) +
                        " " + QByteArray::number(atom.z, 'f', 6) + " " + QByteArray::number(atom.b, 'f', 3) + " 1.0\n";
    text += "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
            "300.000000\n0.000000 0.000000\n39.050000\nNO\n-600.000000\n2.000000 0.000000\n 0 0 0 0\nx,y,z\n";
    return text;
}

struct TBenchSimulation {
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    QString error;

    bool Open(int n, int threads, bool linear)
    {
        const QString path = dir.filePath("sto8x8.at");
        QFile f(path);
        const QByteArray text = SupercellText(n);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
        f.close();
        doc = TSimulationDocument::Open(path, error);
        if (!doc)
            return false;
        TSimulation& sim = *doc->Simulation();
        sim.mSaveAfterCommands = false;
        sim.mRunControl.threads = threads;
        sim.mStrongCentralBeam = linear;
        sim.SetThicknessRange(39.05, 39.05, 0);
        sim.SetFocusRange(-600, -600, 0);
        if (sim.mSamplingWidth != n || sim.mSamplingHeight != n) {
            error = QStringLiteral("sampling %1 x %2").arg(sim.mSamplingWidth).arg(sim.mSamplingHeight);
            return false;
        }
        return true;
    }

    bool Calc()
    {
        TSimulation& sim = *doc->Simulation();
        sim.SetCalculationState(kStateParameters);
        bool handled = false;
        return sim.RunCommand('calc', &handled, error);
    }
};

void BM_SimulationWholeCalc(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int n = int(state.range(0)), threads = Threads(int(state.range(1)));
    TBenchSimulation b;
    if (!b.Open(n, threads, false) || !b.Calc()) {  // the first run makes the plans
        state.SkipWithError(b.error.toStdString().c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!b.Calc()) {
            state.SkipWithError(b.error.toStdString().c_str());
            return;
        }
    }
    const double ms = MsPerSlice(state, start);
    gCalcMs[{n, threads}] = ms;
    const auto key = std::make_pair(n, threads);
    if (gLimitMs.count(key))
        std::printf("calc %dx%d, %d threads: whole calc per slice / limit = %.2f (target <= 5); propagation / limit "
                    "= %.2f (target <= 1.3)\n",
                    n, n, threads, ms / gLimitMs[key], gPropagationMs.count(key) ? gPropagationMs[key] / gLimitMs[key] : 0.0);
}

// A focus change on a finished simulation: the image re-formed from the stored exit wave.
void BM_LiveImageFocusChange(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int n = 512, threads = Threads(int(state.range(0)));
    const bool linear = state.range(1) != 0;
    TBenchSimulation b;
    TLiveImage live;
    live.SetThreads(threads);
    if (!b.Open(n, threads, linear) || !b.Calc() ||
        !live.Prepare(*b.doc->Simulation(), TLiveSource{kRecordImage, 1, 0, kLiveImage}, b.error)) {
        state.SkipWithError(b.error.toStdString().c_str());
        return;
    }
    float focus = -600;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        focus += 1.0f;
        if (!live.SetFocus(focus, b.error)) {
            state.SkipWithError(b.error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(live.Result().Data());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = ms;
    state.counters["beams"] = live.BeamCount();
    std::printf("live image 512x512 %s, %d threads, %d beams: %.2f ms per focus change (target <= 33)\n",
                linear ? "linear" : "non-linear", threads, live.BeamCount(), ms);
}

// The non-linear pair sum alone on a wave with every frequency inside a radius (not a crystal).
void BM_NonLinearImage(benchmark::State& state)
{
    const int n = 512, threads = Threads(int(state.range(0))), radius = int(state.range(1));
    TLensModel lens;
    lens.grid.aStar = lens.grid.bStar = 1.0 / (n * 0.1);
    lens.lambda = 0.0197;
    lens.focus = -600;
    lens.spread = 30;
    lens.divergence = 0.2e-3;
    lens.cs = 1.0e7;
    lens.apertureOuter = 100;
    TBeamList beams;
    for (int h = -radius; h <= radius; ++h)
        for (int k = -radius; k <= radius; ++k)
            if (h * h + k * k <= radius * radius) {
                beams.h.push_back(h);
                beams.k.push_back(k);
                beams.c.emplace_back(0.01 * std::cos(h + 2.0 * k), 0.01 * std::sin(3.0 * h - k));
            }
    TArray image(1, 1, TArray::kReal);
    QString error;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        FormNonLinearImage(beams, lens, n, n, image, threads, nullptr, error);
        benchmark::DoNotOptimize(image.Data());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["beams"] = beams.Count();
    std::printf("non-linear image 512x512, %d threads: %d beams, %.1f ms (%.1f ns per pair)\n", threads,
                beams.Count(), ms, 1e6 * ms / (double(beams.Count()) * beams.Count()));
}

// The first 'calc' of a process against its second, each case in a fresh
// process (this program run again), so that nothing is planned or started
// before: the program's planning rigor (estimate at once, measure in the
// background), with or without saved planner knowledge, with or without the
// warm-up that the display window starts when it shows a document (its
// plans and worker threads made while the user looks at the window; the
// child waits for it, as a user reading the window for a moment would).
// Prints first, second, the warm-up's own time (target: the first no
// slower than the second) and the page faults of each run.
constexpr char kFirstCalcChild[] = "QUOREL_BENCH_FIRST_CALC";

// Page faults of the whole process so far (fresh memory touched, all threads).
long MinorFaults()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_minflt;
}

void BM_FirstCalculationChild(benchmark::State& state)
{
    const QByteArray spec = qgetenv(kFirstCalcChild);
    if (spec.isEmpty()) {
        state.SkipWithError("run by BM_FirstCalculation in a process of its own");
        return;
    }
    // "size warm wisdomIn wisdomOut"
    const QList<QByteArray> parts = spec.split(' ');
    const int n = parts.value(0).toInt();
    const bool warm = parts.value(1) == "1";
    const QString wisdomIn = QString::fromLocal8Bit(parts.value(2)), wisdomOut = QString::fromLocal8Bit(parts.value(3));
    SetFFTPlanningRigor(FFTRigor::Background);
    QString error;
    if (wisdomIn != QLatin1String("-") && !ReadFFTWisdomFile(wisdomIn, error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    TBenchSimulation b;
    double first = 0, second = 0, warmUp = 0;
    long firstFaults = 0, secondFaults = 0;
    for (auto _ : state) {
        if (!b.Open(n, 0, false)) {
            state.SkipWithError(b.error.toStdString().c_str());
            return;
        }
        const auto opened = std::chrono::steady_clock::now();
        if (warm) {
            const TSimulation& sim = *b.doc->Simulation();
            WarmUpSimulationEngine(sim.mSamplingWidth, sim.mSamplingHeight, sim.mSlicesPerCell);
            WaitForSimulationWarmUp();
        }
        warmUp = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        const long faults0 = MinorFaults();
        auto t0 = std::chrono::steady_clock::now();
        if (!b.Calc())
            break;
        first = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const long faults1 = MinorFaults();
        t0 = std::chrono::steady_clock::now();
        b.Calc();
        second = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        firstFaults = faults1 - faults0;
        secondFaults = MinorFaults() - faults1;
    }
    if (wisdomOut != QLatin1String("-")) {
        WaitForBackgroundFFTPlanning();
        WriteFFTWisdomFile(wisdomOut, error);
    }
    std::printf("FIRSTCALC %.4f %.4f %.4f %ld %ld\n", first, second, warmUp, firstFaults, secondFaults);
}

void BM_FirstCalculation(benchmark::State& state)
{
    EnsureGuiApplication();
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString wisdom = dir.filePath(QStringLiteral("wisdom.txt"));
    long firstFaults = 0, secondFaults = 0;
    auto child = [&](bool warm, const QString& in, const QString& out, double& first, double& second, double& warmUp) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kFirstCalcChild),
                   QStringLiteral("%1 %2 %3 %4").arg(n).arg(warm ? 1 : 0).arg(in.isEmpty() ? QStringLiteral("-") : in,
                                                                              out.isEmpty() ? QStringLiteral("-") : out));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--benchmark_filter=BM_FirstCalculationChild")});
        p.waitForFinished(600000);
        const QString out2 = QString::fromLocal8Bit(p.readAllStandardOutput());
        const int at = out2.indexOf(QStringLiteral("FIRSTCALC "));
        const QStringList v = at < 0 ? QStringList() : out2.mid(at + 10).section(QLatin1Char('\n'), 0, 0).split(' ');
        first = v.value(0).toDouble();
        second = v.value(1).toDouble();
        warmUp = v.value(2).toDouble();
        firstFaults = v.value(3).toLong();
        secondFaults = v.value(4).toLong();
        return v.size() == 5;
    };
    for (auto _ : state) {
        struct Row {
            const char* name;
            bool warm, withWisdom;
        };
        // The cold run without knowledge writes the knowledge the later runs read.
        const Row rows[] = {{"no wisdom, cold", false, false},
                            {"no wisdom, warmed", true, false},
                            {"wisdom, cold", false, true},
                            {"wisdom, warmed", true, true}};
        for (const Row& r : rows) {
            double first = 0, second = 0, warmUp = 0;
            const bool writes = !r.warm && !r.withWisdom;
            if (!child(r.warm, r.withWisdom ? wisdom : QString(), writes ? wisdom : QString(), first, second, warmUp)) {
                state.SkipWithError("the child run gave no figures");
                return;
            }
            std::printf("first calc %dx%d, %s: first %.3f s, second %.3f s, ratio %.2f (target <= 1.05); "
                        "warm-up %.3f s in the background; page faults %ld / %ld\n",
                        n, n, r.name, first, second, second > 0 ? first / second : 0.0, warmUp, firstFaults,
                        secondFaults);
        }
    }
}

} // namespace

// Per size and thread count the limit, the propagation and the whole calc run
// one after the other, so that other work on a shared machine loads them alike.
const bool gMultisliceRegistered = [] {
    for (int n : {512, 1024, 2048})
        for (int threads : {1, 0}) {
            benchmark::RegisterBenchmark("BM_MultisliceFFTLimit", BM_MultisliceFFTLimit)
                ->Args({n, threads})->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark("BM_MultislicePropagation", BM_MultislicePropagation)
                ->Args({n, threads})->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark("BM_SimulationWholeCalc", BM_SimulationWholeCalc)
                ->Args({n, threads})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        }
    return true;
}();
BENCHMARK(BM_FirstCalculation)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FirstCalculationChild)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LiveImageFocusChange)->ArgsProduct({{0}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NonLinearImage)->ArgsProduct({{1, 0}, {20, 40}})->Unit(benchmark::kMillisecond)->UseRealTime();
