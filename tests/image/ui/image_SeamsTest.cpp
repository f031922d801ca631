// The image's seams to window modules: display, naming, detaching, masks.
#include <gtest/gtest.h>

#include <QWidget>

#include "image/ImageTestHelpers.h"
#include "image/ImageSeams.h"

using imagetest::RealImage;

namespace {

// Minimal window-kind host, so an image can be given a window without any real widget;
// HostWidget() returns null.
struct StubWindow : TObjectHost {
    Kind HostKind() const override { return Kind::Window; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return QRect(0, 0, 100, 100); }
    void AddDisplayObject(TObject*) override {}
};

StubWindow gStub;
// The hook lambdas capture nothing and report through these file-level variables, so a test that
// checks the counts sets them to zero first.
int gOpened = 0, gShown = 0, gControl = 0;
QString gTitle;
TImage* gDetached = nullptr;

// Installs the process-wide hooks for one test and puts empty ones back on leaving the scope, even
// when an ASSERT returns early. The destructor also clears the mask collector, which a test sets
// itself.
struct HookScope {
    HookScope()
    {
        TImageWindowHooks hooks;
        // Attaching the stub is what makes the second Display() raise the window through
        // showInOwnerWindow instead of opening another.
        hooks.openWindow = [](TImage* image) {
            ++gOpened;
            image->SetWindow(&gStub);
        };
        hooks.showInOwnerWindow = [](TImage*) { ++gShown; };
        hooks.nameChanged = [](TImage*, const QString& name) { gTitle = "A3 : " + name; };
        // Counts forced updates only; unforced calls add nothing.
        hooks.updateControlWindow = [](TImage*, bool force) { gControl += force ? 1 : 0; };
        SetImageWindowHooks(hooks);
        SetDetachImageHandler([](TImage* image) { gDetached = image; });
    }
    ~HookScope()
    {
        SetImageWindowHooks(TImageWindowHooks{});
        SetDetachImageHandler(nullptr);
        SetMaskCollector(nullptr);
    }
};

} // namespace

TEST(ImageSeams, DisplayOpensOneWindowAndThenRaisesIt)
{
    HookScope scope;
    gOpened = gShown = gControl = 0;
    auto* image = new TImage(RealImage(6, 4, [](int x, int) { return float(x); }));
    image->SetName("Before");
    EXPECT_TRUE(gTitle.isEmpty()); // no window yet: only stored
    image->Display();
    EXPECT_EQ(gOpened, 1);
    EXPECT_EQ(gControl, 1);
    ASSERT_NE(image->GetDisplayPicture(), nullptr);
    image->Display();
    EXPECT_EQ(gOpened, 1);
    EXPECT_EQ(gShown, 1);
    image->SetName("Result");
    EXPECT_EQ(gTitle, "A3 : Result");
    // The detach handler has to run during the delete and record this image's address.
    delete image;
    EXPECT_EQ(gDetached, image);
}

TEST(ImageSeams, MasksFromAnotherImageCombineByKind)
{
    HookScope scope;
    SetMaskCollector([](TImage*, const TImage& target) {
        std::vector<TMaskWeights> masks;
        // Builds a mask of the target's size with weight 1 everywhere except the pixel at (column,
        // 0), so row 1 stays unweighted.
        auto make = [&](int kind, float inside, int column) {
            TMaskWeights m;
            m.kind = kind;
            m.weights = std::make_unique<TArray>(target.Width(), target.Height(), TArray::kReal);
            *m.weights = 1.0f;
            *m.weights->At(column, 0) = inside;
            masks.push_back(std::move(m));
        };
        make(0, 0.0f, 0);  // circle blocks column 0
        make(3, 0.25f, 1); // wedge weakens column 1
        masks.push_back(TMaskWeights{4, nullptr}); // a mask without weights is left out
        return masks;
    });
    TImage source = RealImage(4, 2, [](int, int) { return 0.0f; });
    TImage target = RealImage(4, 2, [](int, int) { return 2.0f; });
    // The collector is already installed here, so the unchanged pixel shows that a source without
    // a window is skipped before any mask is applied.
    target.ApplyMasksFromImage(&source); // no window: nothing
    EXPECT_FLOAT_EQ(target.GetPixelValue(0, 0), 2.0f);
    source.SetWindow(&gStub);
    // Weights multiply the pixels: 2 * 0 = 0 at (0, 0), 2 * 0.25 = 0.5 at (1, 0), and 2 * 1 = 2 at
    // (2, 1).
    target.ApplyMasksFromImage(&source);
    EXPECT_FLOAT_EQ(target.GetPixelValue(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(target.GetPixelValue(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(target.GetPixelValue(2, 1), 2.0f);
    source.SetWindow(nullptr);
}

TEST(ImageSeams, ClearOutsideSelectionInBothOrders)
{
    TImage image = RealImage(4, 4, [](int, int) { return 1.0f; });
    // Only points with x >= 12 (left 10 + 2) are inside.
    image.ClearOutsideSelection(10, 0, [](QPoint p) { return p.x() >= 12; });
    // Column 1 is tested as x = 10 + 1 = 11 and cleared; column 2 gives 12 and is kept.
    EXPECT_FLOAT_EQ(image.GetPixelValue(1, 3), 0.0f);
    EXPECT_FLOAT_EQ(image.GetPixelValue(2, 3), 1.0f);

    TImage spectrum = RealImage(4, 4, [](int, int) { return 1.0f; });
    // The transform makes the array complex; its values are then overwritten with 1 + i, so a
    // cleared element shows as 0 in both parts.
    spectrum.FFT();
    *spectrum.GetArray() = std::complex<float>(1.0f, 1.0f);
    // Display position (2, 2) is the zero frequency; clear only it.
    spectrum.ClearOutsideSelection(0, 0, [](QPoint p) { return !(p.x() == 2 && p.y() == 2); });
    // The array stores the zero frequency at (0, 0), though it is displayed at the centre, 4 / 2 =
    // 2. The selection test therefore has to use display positions, not array indices.
    EXPECT_FLOAT_EQ(spectrum.GetArray()->At(0, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(spectrum.GetArray()->At(0, 0)[1], 0.0f);
    EXPECT_FLOAT_EQ(spectrum.GetArray()->At(1, 0)[0], 1.0f);
}
