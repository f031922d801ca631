// The annealing search for defocus and astigmatism against a wave whose
// aberrations are made in the test (aberration_TestWaves.h): Gaussian phase
// atoms, then exp(-i chi) of the microscope written out there.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <complex>
#include <vector>

#include "core/numerics/Random.h"
#include "image/TImage.h"
#include "reconstruction/aberration/AberrationAnnealing.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration_TestWaves.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

namespace annealingtest {

using namespace aberrationtestwaves;

class TLogSink : public TReconstructionSink {
public:
    void Log(const QString& text) override { log += text; }
    bool StopRequested() override { return false; }
    void ClearStop() override {}
    QString log;
};

} // namespace annealingtest

using namespace annealingtest;

// 37 A of defocus and 20 A of two-fold astigmatism at 30 degrees on Gaussian
// phase atoms, searched from each generator state in turn: the table must
// remove what the wave carries (C10 = -pi f / lambda, the astigmatism's
// magnitude and angle). check(record, log) adds what a test asks besides.
void ExpectRecoveredFromEachStart(int n, double sampling, int atoms, std::initializer_list<int> seeds,
                                  const std::function<void(const TAnnealingRecord&, const QString&)>& check = {})
{
    const double lambda = ReconstructionWavelength(300);
    Aberrations truth;
    truth.focus = 37;
    truth.a2 = 20;
    truth.a2Angle = 30;
    const auto aberrated = Aberrate(AtomWave(n, n, sampling, atoms), n, n, sampling, lambda, truth, -1);
    for (int seed : seeds) {
        SCOPED_TRACE(seed);
        SeedRan1(seed);
        TAnnealingRecord record;
        record.wavelength = lambda;
        record.uncorrectedWave = ToImage(aberrated, n, n, float(sampling));
        TLogSink sink;
        RunAberrationAnnealing(record, sink);
        EXPECT_TRUE(record.moved);
        EXPECT_FALSE(sink.log.contains(QStringLiteral("No aberration found")));
        const double focus = -record.coefficients[1][0].re * lambda / 3.14159265358979323846;
        EXPECT_NEAR(focus, truth.focus, 1.5);
        const TAberrationValue a2 = AberrationMagnitudeAngle(record.coefficients[0][2], 2, 2.0, lambda);
        EXPECT_NEAR(a2.magnitude, truth.a2, 1.5);
        EXPECT_NEAR(a2.angle, truth.a2Angle, 3.0);
        EXPECT_LT(record.bestSigma, 0.05 * record.startSigma);
        if (check)
            check(record, sink.log);
    }
}

// A trial that moves coma or three-fold astigmatism changes sigma of this
// wave by a ten-thousandth: at a fixed starting temperature of 0.01 such
// trials were all accepted, and eleven of them in a row ended the run after
// a dozen trials with defocus 0, reported as found (generator states 3, 5
// and 18 here). With the temperature taken from the trials' changes and that
// stop waiting for the schedule to cool, every start finds both.
TEST(AberrationAnnealing, FindsDefocusAndAstigmatismMadeInTheWave)
{
    ExpectRecoveredFromEachStart(64, 0.2, 14, {1, 3, 5, 7, 18, 1234}, [](const TAnnealingRecord& record,
                                                                         const QString& log) {
        // The temperature starts at the size of this wave's changes, far below 0.01.
        EXPECT_LT(record.startTemperature, 0.001);
        EXPECT_TRUE(log.startsWith(QStringLiteral("Starting temperature ")));
    });
}

// The same on a 256 x 256 wave of 0.1 A pixels, from the two generator
// states at which the search used to stop after 13 and 18 trials with no
// defocus and 0.2 % and 0.9 % less contrast, reported as found.
TEST(AberrationAnnealing, FindsTheAberrationsOnALargeFineWave)
{
    ExpectRecoveredFromEachStart(256, 0.1, 20, {12, 13});
}

// A wave without aberrations (and one without any contrast) has nothing to
// correct: the run says so and the table stays at zero.
TEST(AberrationAnnealing, ARunThatFindsNothingSaysSo)
{
    const int n = 32;
    const double sampling = 0.2, lambda = ReconstructionWavelength(300);
    std::vector<Cd> flat(std::size_t(n) * n, Cd(1.0, 0.0));
    SeedRan1(3);
    TAnnealingRecord record;
    record.wavelength = lambda;
    record.uncorrectedWave = ToImage(flat, n, n, float(sampling));
    TLogSink sink;
    RunAberrationAnnealing(record, sink);
    EXPECT_FALSE(record.moved);
    EXPECT_TRUE(sink.log.contains(QStringLiteral("No aberration found"))) << sink.log.right(400).toStdString();
    for (const auto& row : record.coefficients)
        for (const auto& c : row) {
            EXPECT_EQ(c.re, 0.0f);
            EXPECT_EQ(c.im, 0.0f);
        }
}
