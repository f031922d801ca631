// propagatewave on the current simulation: a thin copper cell, the wave after
// each slice conserving the incident intensity (a phase object without
// absorption) and changing from slice to slice.
#include "BuiltinTestSupport.h"
#include "SimulationScriptFixture.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>
#include <gtest/gtest.h>

namespace propagate_wave_test {

using builtin_test_support::RunBuiltinScript;

TEST(PropagateWaveBuiltin, WaveThroughEverySliceKeepsItsIntensity)
{
    const simulation_script_fixture::TSimulationFolder folder;
    const auto run = RunBuiltinScript(folder.Open() + QStringLiteral("s.calculatepotential()\nimage3d thin := propagatewave(8)\n"
                                                                     "image3d thick := propagatewave(16)\n"),
                                      {"thin", "thick"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage3D* thin = run["thin"]->Image3D();
    const TImage3D* thick = run["thick"]->Image3D();
    ASSERT_TRUE(thin && thick);
    ASSERT_TRUE(thin->IsComplex());
    const TArray3D& a = *thin->GetData();
    const TArray3D& b = *thick->GetData();
    ASSERT_GT(a.Nz(), 0);
    EXPECT_EQ(b.Nz(), 2 * a.Nz()); // twice the thickness, twice the slices
    const std::int64_t pixels = a.SectionCount();
    for (int z = 0; z < a.Nz(); ++z) {
        double intensity = 0, change = 0;
        for (std::int64_t i = 0; i < pixels; ++i) {
            const float* p = a.Data() + 2 * (z * pixels + i);
            const float* q = b.Data() + 2 * (z * pixels + i);
            intensity += double(p[0]) * p[0] + double(p[1]) * p[1];
            change += std::hypot(p[0] - 1.0, double(p[1]));
            // The thicker run starts with the same slices.
            EXPECT_NEAR(p[0], q[0], 1e-5);
            EXPECT_NEAR(p[1], q[1], 1e-5);
        }
        EXPECT_NEAR(intensity / pixels, 1.0, 0.02) << "slice " << z;
        EXPECT_GT(change / pixels, 1e-3) << "slice " << z; // the atoms shift the phase
    }
    // Without a simulation: no value and the script goes on.
    const auto none = RunBuiltinScript(QStringLiteral("propagatewave(8)\nnumber after = 1\n"), {"after"});
    ASSERT_TRUE(none.completed) << none.FirstAlert().toStdString();
    EXPECT_TRUE(none.alerts.isEmpty());
    EXPECT_FLOAT_EQ(none.Number("after"), 1.0f);
    // A propagation that fails (no potential calculated nor on file): no
    // value, the reason in the log, and the script goes on.
    const simulation_script_fixture::TSimulationFolder fresh;
    const auto failed = RunBuiltinScript(fresh.Open() + QStringLiteral("propagatewave(8)\nnumber after = 1\n"), {"after"});
    ASSERT_TRUE(failed.completed) << failed.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(failed.Number("after"), 1.0f);
    EXPECT_TRUE(failed.log.contains(QStringLiteral("PropagateWave: "))) << failed.log.toStdString();
    // No thickness propagates through nothing: no value, the reason in the
    // log, and the script goes on.
    for (const char* thickness : {"0", "-1"}) {
        const auto thin = RunBuiltinScript(
            folder.Open() + QStringLiteral("propagatewave(%1)\nnumber after = 1\n").arg(QLatin1String(thickness)), {"after"});
        ASSERT_TRUE(thin.completed) << thickness << ": " << thin.FirstAlert().toStdString();
        EXPECT_FLOAT_EQ(thin.Number("after"), 1.0f) << thickness;
        EXPECT_TRUE(thin.log.contains(QStringLiteral("PropagateWave: the thickness must be above 0"))) << thickness;
    }
}

} // namespace propagate_wave_test
