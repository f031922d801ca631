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
#include "simulation/engine/BlockedFFT.h"
#include "simulation/engine/EngineWarmUp.h"
#include "simulation/engine/MultisliceStep.h"

using namespace simwin;

TEST(SimulationWarmUp, AShownDocumentsPlansAreMadeBeforeItsFirstCalculation)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim);
    const int width = sim->mSamplingWidth, height = sim->mSamplingHeight;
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
    delete w;
}
