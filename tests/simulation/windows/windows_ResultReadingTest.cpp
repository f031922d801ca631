// Reading results back for display and output: the parts of a complex exit
// wave against the complex values themselves, indices outside the file
// refused, and the reflection table of a known wave.
#include "WindowFixtures.h"

#include <QFile>
#include <QTextStream>
#include <cmath>

#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/windows/SimulationOutputFiles.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/SimulationResults.h"

using namespace simwin;

namespace {

// Reads simulation results back into arrays and checks them against independently computed values.
// The fixture opens the SrTiO3 document in a temporary directory of its own and runs 'calc', so
// each test starts from freshly calculated files. Some tests compare related result kinds at one
// index, while others replace a result file or a wave with known samples, so that offsets, sample
// kinds and table rows can be predicted exactly.
class ResultReadingTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use sim without
    // checking it.
    void SetUp() override
    {
        doc = OpenSrTiO3(dir);
        ASSERT_TRUE(doc);
        sim = doc->Simulation();
        sim->mSaveAfterCommands = false;
        bool handled = false;
        QString error;
        ASSERT_TRUE(sim->RunCommand('calc', &handled, error)) << error.toStdString();
    }
    // Declared before doc because members are destroyed in reverse order: the document goes while
    // its directory still exists.
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    // Borrowed from doc and valid only as long as doc lives.
    TSimulation* sim = nullptr;
};

TEST_F(ResultReadingTest, ExitWavePartsAgreeWithTheComplexWave)
{
    // The 1 x 1 sizes are placeholders: the read gives each array the size and sample kind of the
    // result.
    TArray wave(1, 1, TArray::kComplex), intensity(1, 1, TArray::kReal), amplitude(1, 1, TArray::kReal),
        phase(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 1, false, wave, error)) << error.toStdString();
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWaveIntensity, 1, false, intensity, error));
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWaveAmplitude, 1, false, amplitude, error));
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWavePhase, 1, false, phase, error));
    ASSERT_TRUE(wave.IsComplex());
    ASSERT_FALSE(intensity.IsComplex());
    ASSERT_EQ(wave.Count(), intensity.Count());
    // Complex samples lie as real and imaginary pairs, so sample 7 is floats 14 and 15 of the wave
    // but float 7 of the real arrays.
    for (int i = 0; i < wave.Count(); i += 7) {
        const std::complex<float> c(wave.Data()[2 * i], wave.Data()[2 * i + 1]);
        // std::norm is the squared modulus, not the modulus: 0.6 + 0.8i gives intensity 1.
        EXPECT_NEAR(intensity.Data()[i], std::norm(c), 1e-5f);
        EXPECT_NEAR(amplitude.Data()[i], std::abs(c), 1e-5f);
        // Phases compared on the circle.
        EXPECT_NEAR(std::cos(phase.Data()[i]), std::cos(std::arg(c)), 1e-4f);
        // The sine is needed too, since the cosine alone would accept a phase of the wrong sign.
        // Phases near pi and -pi pass as equal, as they should.
        EXPECT_NEAR(std::sin(phase.Data()[i]), std::sin(std::arg(c)), 1e-4f);
    }
    // The transform obeys Parseval: sum |F|^2 = N sum |psi|^2.
    TArray f(1, 1, TArray::kComplex);
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 1, true, f, error));
    double real = 0, reciprocal = 0;
    for (int i = 0; i < wave.Count(); ++i) {
        real += std::norm(std::complex<double>(wave.Data()[2 * i], wave.Data()[2 * i + 1]));
        reciprocal += std::norm(std::complex<double>(f.Data()[2 * i], f.Data()[2 * i + 1]));
    }
    // The factor N holds for a forward transform that does not divide by N. Testing the ratio
    // makes the tolerance relative to the wave's total intensity.
    EXPECT_NEAR(reciprocal / (real * wave.Count()), 1.0, 1e-4);
}

TEST_F(ResultReadingTest, IndicesOutsideTheSeriesAreRefusedWithAMessage)
{
    TArray a(1, 1, TArray::kReal);
    QString error;
    // Two thicknesses of three focus values each, with focus running fastest: index 4 is thickness
    // 4 div 3 = 1 and focus 4 mod 3 = 1, both counted from 0.
    EXPECT_EQ(ResultCount(*sim, kResultImage), 6);
    // Valid indices are 0 to 5, so 6 is the first one outside. The message counts from 1 and
    // therefore says 7.
    EXPECT_FALSE(ReadSimulationResult(*sim, kResultImage, 6, false, a, error));
    EXPECT_TRUE(error.contains("# 7")) << error.toStdString();
    EXPECT_FALSE(ReadSimulationResult(*sim, kResultImage, -1, false, a, error));
    EXPECT_FALSE(ReadSimulationResult(*sim, 11, 0, false, a, error));
    EXPECT_TRUE(error.contains("Unknown result kind")) << error.toStdString();
    // Thickness and focus of image 4 (thickness 2, focus 2).
    EXPECT_NEAR(ResultThickness(*sim, kResultImage, 4), 7.81, 0.01);
    EXPECT_NEAR(ResultFocus(*sim, kResultImage, 4), 0.0, 1e-3);
    // A potential's record takes the output thickness of its index too (index div F),
    // where an exit wave counts thicknesses by the index itself.
    EXPECT_NEAR(ResultThickness(*sim, kResultPotential, 4), 7.81, 0.01);
    EXPECT_NEAR(ResultThickness(*sim, kResultExitWave, 1), 7.81, 0.01);
    // The name carries whole angstroms: 7.81 becomes T8A.
    EXPECT_EQ(ResultName(*sim, kResultImage, 4), QStringLiteral("SrTiO3 Image T8A F0A"));
    // Tile counts outside 1..100 never reach the image.
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultImage, 0, false, a, error));
    EXPECT_FALSE(MakeResultImage(*sim, a, 0, 1, error));
    EXPECT_FALSE(MakeResultImage(*sim, a, 1, 101, error));
}

TEST_F(ResultReadingTest, ReflectionTableOfAKnownWave)
{
    // psi = 1 + 0.2 cos(2 pi x / a): beams (0,0) amplitude 1, (+-1,0) amplitude 0.1.
    TArray wave(1, 1, TArray::kComplex);
    QString error;
    // Read only to get an array of the right size and kind; the loop below overwrites every
    // sample.
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 0, false, wave, error));
    const int w = wave.Width(), h = wave.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Widened before multiplying so that the offset is not computed in int; the factor 2
            // steps over real and imaginary pairs.
            float* v = wave.Data() + 2 * (std::int64_t(y) * w + x);
            // Exactly one period across the width puts all of the cosine into the beams +1 and -1,
            // 0.2 / 2 = 0.1 each. The product with M_PI comes first, so x / w is never an integer
            // division.
            v[0] = 1.0f + 0.2f * float(std::cos(2 * M_PI * x / w));
            v[1] = 0.0f;
        }
    // The table is written from the spectrum, so the wave is transformed in place first.
    wave.FFT();
    const QString path = dir.filePath("table.txt");
    ASSERT_TRUE(WriteReflectionTable(*sim, wave, path, false, false, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // All other beams are zero up to rounding and must not get a row.
    ASSERT_EQ(lines.size(), 4); // header and three beams, nearest first
    EXPECT_EQ(lines[0], QStringLiteral("h\tk\tl\tIntensity\tPhase[Pi]"));
    const QStringList first = lines[1].split('\t');
    EXPECT_EQ(first[0], "0");
    EXPECT_EQ(first[1], "0");
    EXPECT_NEAR(first[3].toDouble(), 1.0, 1e-4);
    // The two side beams are equally far from the centre, so their order is left open: the indices
    // only have to add up to 1 in absolute value.
    for (int i : {2, 3}) {
        const QStringList side = lines[i].split('\t');
        EXPECT_EQ(std::abs(side[0].toInt()) + std::abs(side[1].toInt()) + std::abs(side[2].toInt()), 1);
        EXPECT_NEAR(side[3].toDouble(), 0.01, 1e-5);  // |0.1|^2
        // The side beams have real positive amplitudes, hence phase 0.
        EXPECT_NEAR(side[4].toDouble(), 0.0, 1e-5);
    }
    // Amplitudes instead: 0.1 for the side beams.
    ASSERT_TRUE(WriteReflectionTable(*sim, wave, path, false, true, error));
    // QFile refuses to open a file that is already open, and reopening also starts the reading at
    // the top of the rewritten table.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList again = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(again.size(), 4);
    EXPECT_EQ(again[0], QStringLiteral("h\tk\tl\tAmplitude\tPhase[Pi]"));
    EXPECT_NEAR(again[2].split('\t')[3].toDouble(), 0.1, 1e-5);
}

TEST_F(ResultReadingTest, ImagePlaneWavePartsAgreeWithTheComplexWave)
{
    bool handled = false;
    QString error;
    ASSERT_TRUE(sim->RunCommand('ipwf', &handled, error)) << error.toStdString();
    TArray wave(1, 1, TArray::kComplex), intensity(1, 1, TArray::kReal), amplitude(1, 1, TArray::kReal),
        phase(1, 1, TArray::kReal), spectrum(1, 1, TArray::kComplex);
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultImagePlaneWave, 2, false, wave, error)) << error.toStdString();
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultImagePlaneWaveIntensity, 2, false, intensity, error))
        << error.toStdString();
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultImagePlaneWaveAmplitude, 2, false, amplitude, error));
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultImagePlaneWavePhase, 2, false, phase, error));
    // Asking for the transform turns even a real intensity into a complex array, whose first float
    // is the real part of the zero frequency.
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultImagePlaneWaveIntensity, 2, true, spectrum, error));
    ASSERT_FALSE(intensity.IsComplex());
    ASSERT_EQ(wave.Count(), phase.Count());
    double sum = 0;
    // Every sample is visited, because sum must cover the whole wave for the check of the zero
    // frequency below.
    for (int i = 0; i < wave.Count(); ++i) {
        const std::complex<float> c(wave.Data()[2 * i], wave.Data()[2 * i + 1]);
        EXPECT_NEAR(intensity.Data()[i], std::norm(c), 1e-5f);
        EXPECT_NEAR(amplitude.Data()[i], std::abs(c), 1e-5f);
        // The half circle, whatever the exit waves' display switch says.
        EXPECT_NEAR(phase.Data()[i], std::arg(c), 1e-4f);
        sum += std::norm(c);
    }
    // The spectrum of the intensity: its zero frequency is the sum.
    EXPECT_NEAR(spectrum.Data()[0] / sum, 1.0, 1e-4);
    // Image plane waves are counted like the images, one for each thickness and focus.
    EXPECT_EQ(ResultCount(*sim, kResultImagePlaneWavePhase), ResultCount(*sim, kResultImage));
}

TEST_F(ResultReadingTest, HeaderlessPotentialsAreRealSamplesFromTheStart)
{
    const int w = sim->mSamplingWidth, h = sim->mSamplingHeight;
    // Room for two real items. Read as complex, the same floats would make only one.
    std::vector<float> samples(std::size_t(w) * h * 2);
    // The values are small whole numbers from -40 to 56, exact in a float, so they can be compared
    // with EXPECT_EQ; sample 100 is 3 - 40 = -37.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i % 97) - 40.0f;
    QFile file(sim->ResultFilePath(QStringLiteral(".pout")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    // Closing flushes the samples to disk before the reader opens the file.
    file.close();
    // With no header to give a count, the number of items follows from the file's size.
    EXPECT_EQ(ResultCount(*sim, kResultPotential), 2);
    // Starts out complex so that the check below proves the read made it real.
    TArray slice(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultPotential, 1, false, slice, error)) << error.toStdString();
    ASSERT_FALSE(slice.IsComplex());
    ASSERT_EQ(slice.Count(), w * h);
    for (int i = 0; i < w * h; i += 13)
        EXPECT_EQ(slice.Data()[i], samples[std::size_t(w) * h + i]);
}

} // namespace

namespace {

// Waves are complex and images real by their file's kind, whatever the header's flag says.
TEST_F(ResultReadingTest, SampleKindFollowsTheFileKindNotTheFlag)
{
    const int w = sim->mSamplingWidth, h = sim->mSamplingHeight;
    // Enough for four real items or two complex ones, so index 1 exists either way.
    std::vector<float> samples(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i % 89) - 30.0f;
    // Each flag contradicts the expected kind, so a reader that followed the header would fail
    // every case.
    const struct {
        const char* suffix;
        int kind;
        bool flag, complex;
    } cases[] = {
        {".mout", kResultExitWave, false, true},
        {".hout", kResultImagePlaneWave, false, true},
        {".iout", kResultImage, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        QFile file(sim->ResultFilePath(QLatin1String(c.suffix)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(EncodeResultHeader(sim->ResultHeader(w, h, c.flag)));
        file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        file.close();
        TArray item(1, 1, TArray::kReal);
        QString error;
        ASSERT_TRUE(ReadSimulationResult(*sim, c.kind, 1, false, item, error)) << error.toStdString();
        ASSERT_EQ(item.IsComplex(), c.complex);
        // Item 1 starts one whole item in: for 4 x 4 samples that is float 32 in a wave and float
        // 16 in an image. A wrong kind would therefore also read from the wrong place.
        const std::size_t itemFloats = std::size_t(w) * h * (c.complex ? 2 : 1);
        for (std::size_t i = 0; i < itemFloats; i += 11)
            EXPECT_EQ(item.Data()[i], samples[itemFloats + i]);
    }
}

} // namespace
