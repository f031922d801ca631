// Values read at peaks: the probes of an image in real-space order and of a
// transform shown centred, and the log of a list's complex values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/Alerts.h"
#include "core/TObjectHost.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/PeakValueProbes.h"
#include "peaks/TPeakList.h"

namespace peak_value_probes_test {

// 4 x 4 complex pixels (x + 10 y, -(x + 10 y)).
TImage* ComplexRamp(bool realSpace)
{
    std::vector<float> v;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            v.push_back(float(x + 10 * y));
            v.push_back(-float(x + 10 * y));
        }
    auto* image = new TImage(4, 4, kPixelComplex32, v.data());
    image->SetRealSpace(realSpace);
    return image;
}

class TImageHostForProbes : public TObjectHost {
public:
    Kind HostKind() const override { return Kind::Window; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return QRect(0, 0, 4, 4); }
    void AddDisplayObject(TObject*) override {}
};

TImage* gProbedImage = nullptr;
QString gProbeLog;

} // namespace peak_value_probes_test

using namespace peak_value_probes_test;

TEST(PeakValueProbes, RealSpaceImagesAreReadDirectlyAndTransformsCentred)
{
    std::unique_ptr<TImage> raw(ComplexRamp(true));
    EXPECT_FLOAT_EQ(GetRealAtPixel(*raw, 1, 2), 21.0f);
    EXPECT_FLOAT_EQ(GetImaginaryAtPixel(*raw, 1, 2), -21.0f);
    EXPECT_FLOAT_EQ(GetRealAt(*raw, 1.5f, 2.0f), 21.5f); // between two pixels
    EXPECT_FLOAT_EQ(GetImaginaryAt(*raw, 1.0f, 2.5f), -26.0f);
    EXPECT_NEAR(GetModulusAt(*raw, 1.0f, 2.0f), 21.0 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(GetPhaseAt(*raw, 1.0f, 2.0f), -M_PI / 4, 1e-6);
    EXPECT_EQ(GetModulusAt(*raw, 7.0f, 1.0f), 0.0f) << "outside";

    // Shown centred: pixel (1, 3) is stored at (1 - 2 + 4, 3 - 2) = (3, 1).
    std::unique_ptr<TImage> centred(ComplexRamp(false));
    EXPECT_FLOAT_EQ(GetRealAtPixel(*centred, 1, 3), 13.0f);
    EXPECT_FLOAT_EQ(GetImaginaryAtPixel(*centred, 2, 2), -0.0f);
    EXPECT_FLOAT_EQ(GetRealAt(*centred, 1.4f, 2.6f), 13.0f);
    EXPECT_FLOAT_EQ(GetImaginaryAt(*centred, 0.5f, 3.0f), -13.0f); // rounds away from zero to 1
    EXPECT_NEAR(GetPhaseAt(*centred, 1.0f, 3.0f), -M_PI / 4, 1e-6);

    // Real data have no imaginary part or phase.
    TImage real(4, 4, kPixelFloat32);
    real.SetRealSpace(true);
    real.SetPixel(1, 1, -5.0f);
    EXPECT_EQ(GetPhaseAt(real, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(GetImaginaryAtPixel(real, 1, 1), 0.0f);
    EXPECT_EQ(GetRealAtPixel(real, 1, 1), -5.0f);
}

TEST(PeakValueProbes, PeakListLogsAmplitudeAndPhaseOrDiscMeans)
{
    std::unique_ptr<TImage> raw(ComplexRamp(true));
    TImage real(4, 4, kPixelFloat32);
    const TPeakDisplayHooks installed = PeakDisplayHooks();
    TPeakDisplayHooks hooks = installed;
    hooks.windowKind = [](TObjectHost* h) -> std::uint32_t { return h ? 'iwnd' : 0; };
    hooks.hostImage = [](TObjectHost*) { return gProbedImage; };
    SetPeakDisplayHooks(hooks);
    const TLogHandler installedLog = CurrentLogHandler();
    SetLogHandler([](const QString& text) { gProbeLog += text; });

    TImageHostForProbes window;
    TPeakList list;
    const TPeak far(3.0, 3.0, 1.0f), near(1.4, 2.3, 1.0f);
    list.AddPeak(&far);
    list.AddPeak(&near); // the newest is number 1
    list.SetWindow(&window);
    auto logOf = [&](TImage* image, int radius) {
        gProbedImage = image;
        gProbeLog.clear();
        list.PrintPeakValues(radius);
        return gProbeLog;
    };
    const QString amplitudes = logOf(raw.get(), -1);
    // Radius 1 is the pixel and its four neighbours; at (3, 3) two of them
    // lie outside and are left out: (33 + 32 + 23) / 3.
    const QString discs = logOf(raw.get(), 1);
    const QString ofReal = logOf(&real, 0);
    const QString withoutImage = logOf(nullptr, 0);
    list.SetWindow(nullptr);
    SetLogHandler(installedLog);
    SetPeakDisplayHooks(installed);

    // The values are single precision.
    const double phase = float(-M_PI / 4);
    EXPECT_EQ(amplitudes, QString::asprintf("Num\tAmplitude\tPhase\n1\t%f\t%f\n2\t%f\t%f\n\n",
                                            double(float(21 * std::sqrt(2.0))), phase,
                                            double(float(33 * std::sqrt(2.0))), phase));
    EXPECT_EQ(discs, QString::asprintf("Num\tReal\tImaginary\n1\t%f\t%f\n2\t%f\t%f\n\n", 21.0, -21.0, 88.0 / 3,
                                       -88.0 / 3));
    EXPECT_TRUE(ofReal.isEmpty());
    EXPECT_TRUE(withoutImage.isEmpty());
}
