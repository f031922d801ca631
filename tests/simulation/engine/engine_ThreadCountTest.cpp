// Every pool sizes itself from the process's CPU set: the test runs itself
// again as a child limited to two processors (and once more with the
// override) and the child counts the distinct threads that did the work of
// each kind of parallel loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <chrono>
#include <mutex>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

#include "core/platform/ProcessorCount.h"
#include "crystal/model/ScatteringFactors.h"
#include "microscope/ParallelRows.h"
#include "core/platform/ParallelBlocks.h"
#include "simulation/engine/variants/FrozenPhonon.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace EngineThreadCountTest {

constexpr const char* kChildVariable = "QUOREL_THREAD_COUNT_CHILD";

// The threads that ran some work. Each item waits (ten seconds at most) for
// `wanted` threads to have come: on a loaded machine the first threads could
// otherwise run out of items before the last worker of a pool wakes.
class TThreadSet {
public:
    void Mark(int wanted)
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fIds.insert(std::this_thread::get_id());
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Count() < wanted && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int Count() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return int(fIds.size());
    }

private:
    mutable std::mutex fLock;
    std::set<std::thread::id> fIds;
};

#if defined(__linux__)
// The first `count` processors of this process's set; false when it has fewer.
bool FirstProcessors(int count, cpu_set_t& chosen)
{
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_ZERO(&chosen);
    if (sched_getaffinity(0, sizeof(own), &own) != 0)
        return false;
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < count; ++c)
        if (CPU_ISSET(c, &own)) {
            CPU_SET(c, &chosen);
            ++taken;
        }
    return taken == count;
}

// Runs the child test of this binary on `set` with the environment given;
// its output when it failed.
bool RunChild(const cpu_set_t& set, int expected, const char* override, QString& output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QString::number(expected));
    env.remove(QStringLiteral("QUOREL_THREADS"));
    if (override)
        env.insert(QStringLiteral("QUOREL_THREADS"), QString::fromLatin1(override));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const cpu_set_t copy = set;
    child.setChildProcessModifier([copy] { sched_setaffinity(0, sizeof(copy), &copy); });
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ThreadCountChild.*")});
    const bool finished = child.waitForFinished(120000);
    output = QString::fromLocal8Bit(child.readAll());
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
           output.contains(QStringLiteral("[  PASSED  ] 1 test"));
}
#endif

TPotentialModel SmallGoldCell(TScatteringFactorSet& factors)
{
    factors.Load({79}, {"Au"}, true, false);
    TPotentialModel model;
    model.a = model.b = model.c = 4.0;
    model.alpha = model.beta = model.gamma = std::numbers::pi / 2;
    model.volume = 64.0;
    model.factors = &factors;
    model.voltage = 300.0f;
    model.wavelength = 0.0196875f;
    TPotentialAtom atom;
    atom.atomicNumber = 79;
    atom.x = atom.y = atom.z = 0.5;
    atom.B = 0.5;
    model.atoms = {atom};
    return model;
}

} // namespace EngineThreadCountTest

// The work of the child process: what each pool ran on.
TEST(ThreadCountChild, PoolsRunOnTheCpuSet)
{
    using namespace EngineThreadCountTest;
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "run by ThreadCount.PoolsFollowTheCpuSetAndTheOverride in a child process";
    const int expected = qEnvironmentVariableIntValue(kChildVariable);
    EXPECT_EQ(UsableThreadCount(), expected);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), expected);

    TThreadSet blocks;  // the engine's kept threads, the caller working as one of them
    RunParallelBlocks(8 * expected, 0, [&](int) { blocks.Mark(expected); });
    EXPECT_EQ(blocks.Count(), expected);

    TThreadSet rows;  // the toolkit's global pool
    RunRowBlocks(64 * expected, [&](int, int) { rows.Mark(expected); }, 8);
    EXPECT_LE(rows.Count(), expected + 1);  // the pool's workers and, at most, the caller
    EXPECT_GE(rows.Count(), expected);

    TThreadSet maps;
    std::vector<int> items(size_t(8 * expected));
    QtConcurrent::blockingMap(items, [&](int&) { maps.Mark(expected); });
    EXPECT_LE(maps.Count(), expected + 1);

    // Frozen phonons: one configuration per worker of the kept threads.
    TScatteringFactorSet factors;
    TFrozenPhononJob job;
    job.cell = SmallGoldCell(factors);
    job.setup.width = job.setup.height = 32;
    job.setup.aStar = job.setup.bStar = 0.25;
    job.setup.gMax = 2.5;
    job.setup.sliceThickness = 4.0;
    job.setup.wavelength = 0.0196875;
    job.setup.sigma = 6.5262e-4;
    job.totalSlices = 2;
    job.configurations = 4 * expected;
    TThreadSet configurations;
    job.slicePotential = [&](int, int, const TArray&) { configurations.Mark(expected); };
    TFrozenPhononResult result;
    QString error;
    ASSERT_TRUE(RunFrozenPhonons(job, TFrozenPhononControl{}, result, error)) << error.toStdString();
    EXPECT_EQ(configurations.Count(), expected);
}

TEST(ThreadCount, PoolsFollowTheCpuSetAndTheOverride)
{
#if defined(__linux__)
    using namespace EngineThreadCountTest;
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "inside the child";
    cpu_set_t two;
    if (!FirstProcessors(2, two))
        GTEST_SKIP() << "this process runs on fewer than 2 processors";
    QString output;
    EXPECT_TRUE(RunChild(two, 2, nullptr, output)) << "under a 2-processor set:\n" << output.toStdString();
    // The override wins over the set, up or down.
    EXPECT_TRUE(RunChild(two, 3, "3", output)) << "with QUOREL_THREADS=3:\n" << output.toStdString();
    EXPECT_TRUE(RunChild(two, 1, "1", output)) << "with QUOREL_THREADS=1:\n" << output.toStdString();
#else
    GTEST_SKIP() << "CPU sets are read on Linux only";
#endif
}
