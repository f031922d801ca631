// Beam amplitudes through thickness: the ".aout" layout, a reader that
// refuses counts the file cannot hold, phases measured against the central
// beam's progression, and the recording of a real multislice run compared with
// the transforms of its exit waves.
#include <gtest/gtest.h>
#include <numbers>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <complex>

#include "SpecimenFixtures.h"
#include "image/FFTPlans.h"
#include "simulation/engine/BeamAmplitudes.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

namespace {


// The tests climb from a hand-built amplitude table to a full simulation. TwoByThree supplies a
// small table that the file tests write, patch at fixed byte offsets and read back, so layout and
// refusals are checked against known numbers. The recorder test feeds synthetic spectra straight
// into TBeamAmplitudeRecorder, with no simulation behind it. The last two tests open the SrTiO3
// fixture, run 'clpp' before the exit waves are calculated, and compare what the run left on disk
// with values worked out again from the ".mout" waves. Tests that write files each have their own
// temporary folder.
TAmplitudeFile TwoByThree()
{
    TAmplitudeFile f;
    f.title = "STO";
    f.a = f.b = f.c = 3.905f;
    f.width = f.height = 64;
    f.voltage = 300;
    f.sliceThickness = 1.9525f;
    f.gMax = 2;
    f.reflections = {{1, 0, 0}, {-1, 1, 0}};
    f.slices = 3;
    // Entries run slice by slice, with the reflections inside each slice, and hold an amplitude
    // and a phase in units of pi. Slice 2 of reflection 1 is therefore entry 5, with amplitude 0.3
    // + 1 = 1.3 and phase 0.25 - 0.5 = -0.25.
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 2; ++i)
            f.entries.emplace_back(0.1f * float(s + 1) + float(i), 0.25f * float(i) - 0.5f);
    return f;
}

TEST(AmplitudeFile, LayoutRoundTripAndWholeSliceThicknesses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sto.aout");
    QString error;
    const TAmplitudeFile written = TwoByThree();
    ASSERT_TRUE(WriteAmplitudeFile(path, written, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The sum is 72 + 12 + 48 + 12 bytes, so the block of thicknesses starts at 132, the offset
    // used in the loop below.
    EXPECT_EQ(file.size(), 144);  // 72 + 6 R + 8 T R + 4 T with R = 2, T = 3
    EXPECT_EQ(written.FileBytes(), 144);
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.left(4), QByteArray("STO\0", 4));
    EXPECT_EQ(std::uint8_t(bytes[60]), 2);  // R, little-endian int16
    EXPECT_EQ(std::uint8_t(bytes[62]), 3);  // T
    // The indices are stored as all h, then all k, then all l: the second h follows the first
    // after 2 bytes, not after a 6-byte triple. The low byte of the int16 value -1 is 0xFF, which
    // reads as -1 in an int8.
    EXPECT_EQ(std::int8_t(bytes[72 + 2]), -1);  // h of the second reflection
    // The last block holds the slice thickness once per slice.
    for (int t = 0; t < 3; ++t) {
        float stored = 0;
        std::memcpy(&stored, bytes.constData() + 132 + 4 * t, 4);
        EXPECT_EQ(stored, 1.9525f) << "slice " << t;
    }
    // Another thickness block: the reader still steps by whole slices.
    file.seek(144 - 4);
    // Overwrites the thickness of the last slice. If the reader took it from there, Thickness(2)
    // below would be 99 and not 3 * 1.9525 = 5.8575.
    const float odd = 99.0f;
    file.write(reinterpret_cast<const char*>(&odd), 4);
    // Closing pushes the buffered bytes to disk before the reader opens the same path on its own.
    file.close();

    TAmplitudeFile read;
    ASSERT_TRUE(ReadAmplitudeFile(path, read, error)) << error.toStdString();
    EXPECT_EQ(read.title, QByteArray("STO"));
    EXPECT_EQ(read.ReflectionCount(), 2);
    EXPECT_EQ(read.slices, 3);
    EXPECT_EQ(read.reflections[1], (std::array<std::int16_t, 3>{-1, 1, 0}));
    EXPECT_FLOAT_EQ(float(read.Amplitude(2, 1)), 1.3f);
    // Phase returns radians while the file keeps multiples of pi, so the stored -0.25 comes back
    // multiplied by pi.
    EXPECT_NEAR(read.Phase(2, 1), -0.25 * std::numbers::pi, 1e-6);
    EXPECT_NEAR(read.Thickness(2), 3 * 1.9525, 1e-5);
    // Value joins both parts into one complex number: amplitude 0.1 at phase -pi/2, which is
    // -0.1i.
    const std::complex<double> v = read.Value(0, 0);
    EXPECT_NEAR(std::abs(v), 0.1, 1e-6);
    EXPECT_NEAR(std::arg(v), -0.5 * std::numbers::pi, 1e-6);

    // A title of 40 bytes or more fills the field without a terminator.
    TAmplitudeFile titled = TwoByThree();
    // This title has 49 characters, so the field ends exactly after the fourth run of digits and
    // the reader has to stop at 40 bytes without finding a zero.
    titled.title = "0123456789012345678901234567890123456789 and more";
    ASSERT_TRUE(WriteAmplitudeFile(path, titled, error)) << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(40), titled.title.left(40));
    file.close();
    ASSERT_TRUE(ReadAmplitudeFile(path, read, error)) << error.toStdString();
    EXPECT_EQ(read.title, titled.title.left(40));
}

// Each case damages a valid 144-byte file in one place, so a refusal can be traced to that one
// change.
TEST(AmplitudeFile, BadFilesAreRefusedBeforeAllocation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.aout");
    QString error;
    ASSERT_TRUE(WriteAmplitudeFile(path, TwoByThree(), error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray good = file.readAll();

    // A case either overwrites the int16 at offset or, when size is not negative, cuts the file to
    // that length and ignores the other two numbers.
    struct Case {
        const char* what;
        int offset;
        std::int16_t value;
        int size;  // -1: unchanged
    };
    // Offset 60 holds R and 62 holds T. With R = 2, a T of 30000 would need 72 + 12 + 480000 +
    // 120000 = 600084 bytes, far more than the 144 present. The cut at 100 keeps the header and
    // the indices but ends inside the entries.
    const Case cases[] = {
        {"no reflections", 60, 0, -1},
        {"negative slice count", 62, -3, -1},
        {"counts larger than the file", 62, 30000, -1},
        {"cut short", 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = good;
        if (c.size < 0)
            std::memcpy(bytes.data() + c.offset, &c.value, 2);
        else
            bytes.truncate(c.size);
        file.resize(0);
        file.seek(0);
        file.write(bytes);
        // The handle stays open for the next case, so the bytes must be flushed for the reader,
        // which opens the file by name.
        file.flush();
        TAmplitudeFile read;
        // A marker value that no case holds as its slice count; finding it again after the failure
        // shows that the caller's count was not overwritten by a half-finished read.
        read.slices = 7;
        EXPECT_FALSE(ReadAmplitudeFile(path, read, error));
        EXPECT_TRUE(error.startsWith("Error Reading the file bad.aout")) << error.toStdString();
        EXPECT_EQ(read.slices, 7);  // untouched
    }
    EXPECT_FALSE(ReadAmplitudeFile(dir.filePath("none.aout"), *std::make_unique<TAmplitudeFile>(), error));
    EXPECT_EQ(error, QStringLiteral("Error opening the file none.aout"));
    // A folder in the way cannot be written; nothing to write is refused too.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.aout"));
    EXPECT_FALSE(WriteAmplitudeFile(dir.filePath("taken.aout"), TwoByThree(), error));
    EXPECT_EQ(error, QStringLiteral("Error opening the file taken.aout"));
    EXPECT_FALSE(WriteAmplitudeFile(path, TAmplitudeFile{}, error));
}

TEST(BeamAmplitudeRecorder, PhasesAgainstTheCentralBeamAndBounds)
{
    // With the identity matrix the reflection indices pass unchanged into cell indices, so the
    // positions set below can be read directly as h and k.
    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TBeamAmplitudeRecorder r;
    // (1,0), (0,-1), (2,2), and (9,0) outside an 8 x 8 sampling.
    r.Setup({{1, 0, 0, 0}, {0, -1, 0, 0}, {2, 2, 0, 0}, {9, 0, 0, 0}}, identity, 8, 8, 3);
    std::vector<float> spectrum(2 * 64, 0.0f);
    // Writes one interleaved complex value and wraps negative indices to the far end, as an FFT
    // orders them: (0, -1) lands in row 7, at complex index 56.
    auto set = [&](int x, int y, std::complex<double> z) {
        const int i = (y < 0 ? y + 8 : y) * 8 + (x < 0 ? x + 8 : x);
        spectrum[std::size_t(2 * i)] = float(z.real());
        spectrum[std::size_t(2 * i + 1)] = float(z.imag());
    };
    // Slice 0: central beam phase 0.3, so slice 2 is measured against 0.9.
    set(0, 0, std::polar(1.0, 0.3));
    // The reference phase grows by 0.3 per slice, counted from one: slice s is measured against
    // 0.3 * (s + 1). The central beam in the buffer still has phase 0.3 when slice 2 is recorded,
    // so the 0.9 has to come from slice 0 and not from the current spectrum.
    r.Record(0, spectrum.data());
    set(1, 0, std::polar(0.2, 0.9));
    set(0, -1, std::polar(0.5, 0.9 + std::numbers::pi / 2));  // rotated value on the positive imaginary axis
    set(2, 2, std::polar(0.5, 0.9 - std::numbers::pi / 2));   // ... and on the negative one
    r.Record(2, spectrum.data());
    r.Record(3, spectrum.data());  // beyond T: ignored
    const auto& e = r.Entries();
    // Four reflections times three slices. Slice 2 starts at index 2 * 4 = 8, which is why the
    // checks below read entries 8 to 11.
    ASSERT_EQ(e.size(), 12u);
    EXPECT_NEAR(e[8].real(), 0.2, 1e-6);
    EXPECT_NEAR(e[8].imag(), 0.0, 1e-6);
    EXPECT_NEAR(e[9].imag(), 0.5, 1e-6);
    EXPECT_NEAR(e[10].imag(), -0.5, 1e-6);  // -i is a phase of -pi/2, not +pi/2
    EXPECT_EQ(e[11], std::complex<float>(0, 0));  // outside the sampling
    EXPECT_EQ(r.Recorded(), 3);
    EXPECT_EQ(r.CellIndices(1), (std::array<int, 2>{0, -1}));
}

// The amplitudes recorded during the run must agree with those obtained independently by
// transforming each stored exit wave.
TEST(BeamAmplitudeRecording, MatchesTheTransformsOfTheExitWaves)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    QTemporaryDir dir;
    QString error;
    auto doc =
        specimen_fixtures::OpenDocument(dir, "SrTiO3.at", specimen_fixtures::ReadEngineFixture("SrTiO3.at"), error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSimulation& sim = *doc->Simulation();
    // Output starts after one cell of 3.905 and repeats every three cells, giving waves after 1,
    // 4, 7 and 10 cells.
    sim.SetThicknessRange(3.905, 39.05, 3.905 * 3);
    sim.mStoreAmplitudes = true;
    sim.mReflections = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}};
    std::vector<std::uint64_t> shown;
    sim.mRunControl.showResults = [&](std::uint64_t c) { shown.push_back(c); };
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(sim.RunCommand('clxw', &handled, error)) << error.toStdString();

    TAmplitudeFile amplitudes;
    ASSERT_TRUE(sim.ReadBeamAmplitudes(amplitudes, error)) << error.toStdString();
    // Number of slices in one cell, rounded because the thickness is a float; a thickness of
    // 1.9525 would give 2, and so 20 slices for the ten cells.
    const int perCell = std::max(1, int(std::lround(3.905 / sim.mSliceThickness)));
    EXPECT_EQ(amplitudes.slices, 10 * perCell);
    EXPECT_NEAR(amplitudes.Thickness(amplitudes.slices - 1), 39.05, 1e-3);
    // What other programs read of the file: the document's title line, and
    // the slice thickness once per slice as the last block.
    EXPECT_EQ(amplitudes.title, QByteArray("SrTiO3 perovskite"));
    QFile raw(sim.ResultFilePath(".aout"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    ASSERT_EQ(bytes.size(), amplitudes.FileBytes());
    for (int t = 0; t < amplitudes.slices; ++t) {
        float stored = 0;
        // Offsets count back from the end of the file, so the check does not depend on the size of
        // the blocks before: t = 0 is the start of the block and the last slice sits in the final
        // 4 bytes.
        std::memcpy(&stored, bytes.constData() + bytes.size() - 4 * (amplitudes.slices - t), 4);
        ASSERT_EQ(stored, sim.mSliceThickness) << "slice " << t;
    }

    TResultFileContents waves;
    ASSERT_TRUE(ReadResultFileItems(sim.ResultFilePath(".mout"), waves, error)) << error.toStdString();
    ASSERT_EQ(waves.items.size(), 4u);  // 3.9, 15.6, 27.3, 39.05 A
    for (std::size_t j = 0; j < waves.items.size(); ++j) {
        TArray w(waves.items[j]);
        w.FFT();
        // The transform adds up all pixels, so its values are divided by their number to put them
        // on the scale of the recorded amplitudes.
        const double n = double(w.Count());
        // Wave j leaves after 3j + 1 cells, and slices count from zero. With two slices per cell
        // the waves belong to slices 1, 7, 13 and 19, the last being the final slice of the run.
        const int slice = int(j) * 3 * perCell + perCell - 1;
        for (int i = 0; i < 4; ++i) {
            const auto& g = sim.mReflections[std::size_t(i)];
            const float* c = w.AtWrapped(int(g[0]), int(g[1]));
            const double expected = std::hypot(c[0], c[1]) / n;
            // The absolute part of the tolerance keeps nearly extinct beams from demanding more
            // than float accuracy; the relative part takes over for strong ones.
            EXPECT_NEAR(amplitudes.Amplitude(slice, i), expected, 1e-4 + 1e-3 * expected)
                << "reflection " << i << " wave " << j;
        }
    }
    EXPECT_GT(amplitudes.Amplitude(amplitudes.slices - 1, 2), 0.05);  // 110 is strong
    // Friedel pairs of a centrosymmetric crystal on zone: (1 0) and (0 1) are equivalent in [001].
    for (int s = 0; s < amplitudes.slices; ++s)
        EXPECT_NEAR(amplitudes.Amplitude(s, 0), amplitudes.Amplitude(s, 1), 1e-4);

    EXPECT_TRUE(sim.GetCommandStatus('dppl', &handled, nullptr));
    EXPECT_TRUE(handled);
    ASSERT_TRUE(sim.RunCommand('dppl', &handled, error)) << error.toStdString();
    EXPECT_EQ(shown.back(), std::uint64_t('dppl'));
    // With the file gone the same command has to fail, which shows that it reads the amplitudes
    // from disk and not from memory kept after the run.
    QFile::remove(sim.ResultFilePath(".aout"));
    EXPECT_FALSE(sim.RunCommand('dppl', &handled, error));
    EXPECT_TRUE(error.startsWith("Error opening the file")) << error.toStdString();
}

// Checks the text a run writes about itself, then recomputes its intensity figure from the stored
// wave.
TEST(MultislicePrintout, SettingsStoredBeamsAndTheIntensityLeft)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    QTemporaryDir dir;
    QString error;
    auto doc =
        specimen_fixtures::OpenDocument(dir, "SrTiO3.at", specimen_fixtures::ReadEngineFixture("SrTiO3.at"), error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSimulation& sim = *doc->Simulation();
    // Equal ends and a zero step ask for one thickness, which selects the "Single Thickness
    // output" wording checked below.
    sim.SetThicknessRange(39.05, 39.05, 0);
    sim.mStoreAmplitudes = true;
    sim.mReflections = {{1, 0, 0, 0}, {-1, 1, 0, 0}};
    QStringList log;
    sim.mRunControl.log = [&](const QString& line) { log << line; };
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('clpp', &handled, error)) << error.toStdString();
    // The first argument asks for the printout; the flag must be down again afterwards so that
    // later runs do not write one unasked.
    ASSERT_TRUE(sim.CalculateExitWaveFunctions(true, error)) << error.toStdString();
    EXPECT_FALSE(sim.mWritePrintout);  // only for that run

    QFile printout(sim.ResultFilePath(".m_prnt"));
    ASSERT_TRUE(printout.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(printout.readAll());
    EXPECT_TRUE(text.contains("This is output from the multislice calculation for SrTiO3"));
    EXPECT_TRUE(text.contains(" [1,0,0]\n [-1,1,0]\n"));
    EXPECT_TRUE(text.contains("Single Thickness output at T = 39.05 Angstrom"));
    EXPECT_TRUE(text.contains("Phasegrating: "));
    EXPECT_TRUE(text.contains("Wavefunction(Thick=39.05A): "));
    EXPECT_TRUE(log.join(QString()).contains("Electron Energy 300.00 KeV"));
    // The remaining intensity is that of the exit wave in the file.
    const int at = text.indexOf("at the end of the calculation : ");
    // indexOf gives -1 when the phrase is missing, and the text taken below would then start at an
    // unrelated place.
    ASSERT_GE(at, 0);
    // The phrase is 32 characters long. Skipping empty sections passes over padding spaces before
    // the number.
    const double percent = text.mid(at + 32).section(' ', 0, 0, QString::SectionSkipEmpty).toDouble();
    TResultFileContents waves;
    ASSERT_TRUE(ReadResultFileItems(sim.ResultFilePath(".mout"), waves, error));
    double sum = 0;
    for (int i = 0; i < waves.items.back().FloatCount(); ++i)
        sum += double(waves.items.back().Data()[i]) * waves.items.back().Data()[i];
    // The sum takes the squares of real and imaginary parts; divided by the pixel count it is the
    // mean intensity, where 1 corresponds to 100 percent.
    EXPECT_NEAR(percent, 100.0 * sum / waves.items.back().Count(), 1e-3);
    EXPECT_GT(percent, 90.0);
}

} // namespace
