// Spectra opened as the program opens files are plotted at their energies:
// the first channel at the file's calibrated origin, not at 0.
#include "fileformats/FixtureWriters.h"
#include "support/TestSupport.h"

#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "image/TImage.h"
#include "imagewindow/ImageFromFile.h"
#include "imagewindow/TImageWindow.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SpectrumPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallImageWindows();
        InstallPlotWindows();
    }
    void TearDown() override
    {
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
    }
    // Opens the file as File > Open Image does; the plot window it shows.
    static TGraphWindow* OpenPlot(const QString& path)
    {
        testsupport::AlertRecorder alerts;
        const int before = gWindowList.size();
        EXPECT_TRUE(OpenAndDisplayImageFile(path)) << alerts.Alerts().join("|").toStdString();
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("|").toStdString();
        return gWindowList.size() > before ? dynamic_cast<TGraphWindow*>(gWindowList.last()) : nullptr;
    }
    QTemporaryDir fDir;
};

} // namespace

TEST_F(SpectrumPlot, SERSpectrumStartsAtItsCalibratedEnergy)
{
    // Offset 100 eV at channel 10, 0.5 eV per channel: channel 0 lies at 95 eV.
    fixtures::SERElement s;
    s.width = 4;
    s.data = fixtures::Floats({1, 2, 3, 4});
    s.calOffset = 100;
    s.deltaX = 0.5;
    s.calElement = 10;
    const QString path = fDir.filePath("edge.ser");
    ASSERT_TRUE(fixtures::WriteBytes(path, fixtures::MakeSERFile({s}, 1, true)));
    TGraphWindow* plot = OpenPlot(path);
    ASSERT_NE(plot, nullptr);
    const TPlotData& data = plot->Plot();
    ASSERT_EQ(data.PointCount(0), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(data.X(0)[i], 95.0f + 0.5f * float(i)) << i;
    EXPECT_FLOAT_EQ(data.dataXMin, 95.0f);
    EXPECT_FLOAT_EQ(data.dataXMax, 96.5f);
}

TEST_F(SpectrumPlot, DMCarbonSpectrumShowsItsKEdgeAtItsEnergy)
{
    // A measured energy-loss spectrum of carbon: its steepest rise is the
    // carbon K edge, 284 eV, whatever calibration the reader takes.
    TGraphWindow* plot = OpenPlot(testsupport::RealDataPath("dm/08_carbon.dm3"));
    ASSERT_NE(plot, nullptr);
    const TPlotData& data = plot->Plot();
    const int n = data.PointCount(0);
    ASSERT_EQ(n, 2048);
    const float* x = data.X(0);
    const float* y = data.Y(0);
    // The rise over 10 channels of 10-channel means.
    constexpr int w = 10;
    auto mean = [&](int i) {
        double sum = 0;
        for (int k = i; k < i + w; ++k)
            sum += y[k];
        return sum / w;
    };
    int steepest = 0;
    double rise = -1e30;
    for (int i = 0; i + 2 * w < n; ++i)
        if (mean(i + w) - mean(i) > rise) {
            rise = mean(i + w) - mean(i);
            steepest = i + w;
        }
    EXPECT_NEAR(x[steepest], 284.0, 4.0);
    EXPECT_NEAR(x[2047] - x[0], 204.7, 1e-2);
}
