// A display window showing a document makes the transform plans of its size
// in the background: once that is done, the multislice step and the blocked
// inverse transform of the size find their plans while another thread holds
// the planner's lock (as the background measuring does for seconds), so the
// first calculation does not wait for planning.
#include "WindowFixtures.h"

#include <chrono>
#include <future>
#include <mutex>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/BlockedFFT.h"
#include "simulation/engine/EngineWarmUp.h"
#include "simulation/engine/MultisliceStep.h"

using namespace simwin;

namespace windows_WarmUpTest {

// Once the warm-up has ended, the multislice step and the blocked inverse
// transform of the size find their plans while this thread holds the
// planner's lock: they were made ahead.
void ExpectPlansMadeAhead(int width, int height)
{
    WaitForSimulationWarmUp();
    std::unique_lock<std::mutex> planner(FFTPlannerMutex());
    auto prepared = std::async(std::launch::async, [=] {
        TMultisliceStep step;
        QString error;
        return step.Prepare(width, height, error) && PrepareBlockedInverseFFT(width, height);
    });
    const bool found = prepared.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    planner.unlock();
    EXPECT_TRUE(found) << "the plans of " << width << " x " << height << " were not made ahead";
    EXPECT_TRUE(prepared.get());
}

} // namespace windows_WarmUpTest

TEST(SimulationWarmUp, AShownDocumentsPlansAreMadeBeforeItsFirstCalculation)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim);
    const int width = sim->mSamplingWidth, height = sim->mSamplingHeight;
    windows_WarmUpTest::ExpectPlansMadeAhead(width, height);
    delete w;
}

// The warm-up runs the size's transforms on scratch and leaves pixel buffers
// with the array allocator: odd, single-row and single-column sizes and a
// slice count past its memory budget end cleanly, and a transform of the
// size on a buffer handed out afterwards is still right.
TEST(SimulationWarmUp, OddSizesAndLargeSliceCountsEndCleanly)
{
    struct Case {
        int width, height, slices;
    };
    for (const Case c : {Case{1, 1, 1}, Case{7, 1, 3}, Case{1, 9, 2}, Case{30, 18, 1}, Case{64, 64, 1000}}) {
        WarmUpSimulationEngine(c.width, c.height, c.slices);
        WaitForSimulationWarmUp();
        // A delta's transform is flat.
        TArray a(c.width, c.height, TArray::kComplex);
        a.At(0, 0)[0] = 1.0f;
        ForwardFFTOfBuffer(a.Data(), c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                ASSERT_FLOAT_EQ(a.At(x, y)[0], 1.0f) << c.width << " x " << c.height << " at " << x << "," << y;
                ASSERT_NEAR(a.At(x, y)[1], 0.0f, 1e-6f);
            }
    }
}

// Opening a document under the program's own planning (no window yet) starts
// the same warm-up: a script that opens and then calculates finds the plans
// made. Test programs plan otherwise, and then opening starts nothing.
TEST(SimulationWarmUp, OpeningADocumentMakesItsPlansAhead)
{
    const FFTRigor saved = FFTPlanningRigor();
    SetFFTPlanningRigor(FFTRigor::Background);
    QTemporaryDir dir;
    auto doc = OpenSrTiO3(dir);
    SetFFTPlanningRigor(saved);
    ASSERT_TRUE(doc);
    const int width = doc->Simulation()->mSamplingWidth, height = doc->Simulation()->mSamplingHeight;
    windows_WarmUpTest::ExpectPlansMadeAhead(width, height);
}
