// A multislice run from a given incident wave, and that wave read from a
// result file whose header must match the simulation.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "LiveFixtures.h"
#include "simulation/engine/SimulationResultFile.h"

namespace {

using live_fixtures::LiveFixture;
using live_fixtures::RelativeDifference;

TEST(StartingWave, RunFromAWaveContinuesThroughThickness)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TSimulation& sim = *f.sim;
    TArray start(1, 1, TArray::kComplex);
    ASSERT_TRUE(sim.ReadStartingExitWave(sim.ResultFilePath(".mout"), start, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(start, f.waves.items[0]), 1e-7);  // the 8 A wave, whole cells

    // 8 A more from the 8 A wave is the 16 A wave; 16 A more the 24 A wave.
    ASSERT_TRUE(sim.ComputeExitWavesFrom(start, error)) << error.toStdString();
    TResultFileContents again;
    ASSERT_TRUE(ReadResultFileItems(sim.ResultFilePath(".mout"), again, error));
    EXPECT_LT(RelativeDifference(again.items[0], f.waves.items[1]), 1e-4);
    EXPECT_LT(RelativeDifference(again.items[1], f.waves.items[2]), 1e-4);

    // A wave of another size is refused before the exit-wave file is touched.
    const qint64 size = QFileInfo(sim.ResultFilePath(".mout")).size();
    EXPECT_FALSE(sim.ComputeExitWavesFrom(TArray(8, 8, TArray::kComplex), error));
    EXPECT_EQ(QFileInfo(sim.ResultFilePath(".mout")).size(), size);
}

// The Alt start wave of the exit-wave command: the run goes on from the
// chosen file's first wave (8 A more from the 8 A wave is the 16 A wave),
// for that run only; a file that cannot be read refuses the run instead of
// starting from nothing.
TEST(StartingWave, ExitWaveCommandStartsFromTheChosenFileOnce)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TSimulation& sim = *f.sim;
    const QString start = f.dir.filePath("start.mout");
    ASSERT_TRUE(QFile::copy(sim.ResultFilePath(".mout"), start));
    sim.SetStartWaveFile(start);
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('clxw', &handled, error)) << error.toStdString();
    EXPECT_TRUE(sim.StartWaveFile().isEmpty());
    TResultFileContents again;
    ASSERT_TRUE(ReadResultFileItems(sim.ResultFilePath(".mout"), again, error));
    ASSERT_EQ(again.items.size(), 3u);
    EXPECT_LT(RelativeDifference(again.items[0], f.waves.items[1]), 1e-4);
    EXPECT_LT(RelativeDifference(again.items[1], f.waves.items[2]), 1e-4);

    sim.SetCalculationState(kStateParameters | kStatePotentials);
    sim.SetStartWaveFile(f.dir.filePath("none.mout"));
    EXPECT_FALSE(sim.RunCommand('clxw', &handled, error));
    EXPECT_TRUE(error.endsWith("Failed to open the file none.mout")) << error.toStdString();
    EXPECT_FALSE(sim.CalculationState() & kStateExitWaves);
    EXPECT_TRUE(sim.StartWaveFile().isEmpty());
    // The next run starts from a plane wave again.
    ASSERT_TRUE(sim.RunCommand('clxw', &handled, error)) << error.toStdString();
    ASSERT_TRUE(ReadResultFileItems(sim.ResultFilePath(".mout"), again, error));
    EXPECT_LT(RelativeDifference(again.items[0], f.waves.items[0]), 1e-6);
}

TEST(StartingWave, HeadersThatDoNotMatchAreRefused)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TSimulation& sim = *f.sim;
    const int w = sim.mSamplingWidth, h = sim.mSamplingHeight;
    const TArray& wave = f.waves.items[1];
    auto write = [&](const QString& name, const QByteArray& header, int items) {
        QFile file(f.dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header);
        file.write(reinterpret_cast<const char*>(wave.Data()), qint64(items) * w * h * 8);
        return file.fileName();
    };
    TResultFileHeader header = sim.ResultHeader(w, h, true);
    TArray read(1, 1, TArray::kComplex);

    // No header: the samples from byte 0.
    ASSERT_TRUE(sim.ReadStartingExitWave(write("raw.bin", QByteArray(), 1), read, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(read, wave), 1e-7);

    TResultFileHeader other = header;
    other.width = std::int16_t(w * 2);
    EXPECT_FALSE(sim.ReadStartingExitWave(write("size.mout", EncodeResultHeader(other), 1), read, error));
    EXPECT_EQ(error, QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                       2 * w, h, w, h));
    other = header;
    other.zone[0] = 7;
    EXPECT_FALSE(sim.ReadStartingExitWave(write("zone.mout", EncodeResultHeader(other), 1), read, error));
    EXPECT_TRUE(error.startsWith("The Zone [7,")) << error.toStdString();

    // The header records the specimen's g-max, not the simulation's.
    ASSERT_NE(sim.mSpecimen, nullptr);
    const float simulationGMax = sim.mGMax;
    sim.mGMax = sim.mSpecimen->gMax + 0.05f;
    EXPECT_EQ(sim.ResultHeader(w, h, true).gMax, sim.mSpecimen->gMax);
    sim.mGMax = simulationGMax;

    const QString shortFile = write("short.mout", EncodeResultHeader(header), 0);
    EXPECT_FALSE(sim.ReadStartingExitWave(shortFile, read, error));
    EXPECT_EQ(error, QStringLiteral("Failed to read the file ") + shortFile);
    EXPECT_FALSE(sim.ReadStartingExitWave(f.dir.filePath("none.mout"), read, error));
    EXPECT_EQ(error, QStringLiteral("Failed to open the file none.mout"));
}

} // namespace
