#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "core/ui/DialogRunner.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TImagestackProcessModeDialog.h"
#include "overlays/masks/MaskCombination.h"
#include "overlays/masks/TMask.h"
#include "overlays/selections/TSelection.h"
#include "stack/StackSeams.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TMRCHeader.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "support/MenuWalk.h"
#include <QMessageBox>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// A mask whose weights are a function of the pixel.
class TestMask : public TMask {
public:
    TestMask(MaskKind kind, std::function<float(int, int)> weight) : TMask(kind), fWeight(std::move(weight)) {}
    std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const override
    {
        auto a = std::make_unique<TArray>(image.Width(), image.Height(), TArray::kReal);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                a->Data()[std::size_t(y) * image.Width() + x] = fWeight(x, y);
        return a;
    }

private:
    std::function<float(int, int)> fWeight;
};

float Pattern(int x, int y, int z = 0) { return float(std::sin(0.37 * x + z) * std::cos(0.21 * y) + 0.01 * x * y); }

class FourierCommandTest : public ::testing::Test {
protected:
    void SetUp() override { InstallImageWindows(); }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    static TImage* MakeImage(int w, int h)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, Pattern(x, y));
        return image;
    }

    static TImageWindow* Open(int w, int h, const QString& name)
    {
        TImage* image = MakeImage(w, h);
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    static TImageStack* MakeStack(int w, int h, int n)
    {
        auto* stack = new TImageStack();
        std::vector<float> v(std::size_t(w) * h);
        for (int i = 0; i < n; ++i) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    v[std::size_t(y) * w + x] = Pattern(x, y, i);
            EXPECT_TRUE(stack->Add(new TStackImage(stack, w, h, v.data(), kPixelFloat32)));
        }
        stack->SetName("series");
        stack->SetCurrentImage(0);
        return stack;
    }

    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    // Values (both parts of complex images) agree.
    static void ExpectSameValues(const TImage& a, const TImage& b, float tolerance = 1e-4f)
    {
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        ASSERT_EQ(a.IsComplex(), b.IsComplex());
        const std::int64_t n = a.PixelCount() * (a.IsComplex() ? 2 : 1);
        for (std::int64_t i = 0; i < n; ++i)
            ASSERT_NEAR(a.GetData()[i], b.GetData()[i], tolerance * (1.0f + std::fabs(b.GetData()[i]))) << i;
    }

    static bool Enabled(TImageWindow* w, std::uint32_t code)
    {
        bool e = false, c = false;
        w->CommandStatus(code, &e, &c, nullptr);
        return e;
    }
};

TEST_F(FourierCommandTest, OvalAndPolygonSelectionsClearTheCopyOutsideThemBeforeTheTransform)
{
    TImageWindow* w = Open(64, 64, "pattern");
    const TDoubleRect r{8.0, 4.0, 40.0, 36.0}; // top, left, bottom, right: 32 x 32
    const QRect region(QPoint(4, 8), QPoint(36, 40));
    struct Case {
        TSelection* selection;
        bool clears;
    } cases[] = {{new TSelection(r), false},
                 {new TOvalSelection(r), true},
                 {new TPolygonSelection({{4, 8}, {36, 8}, {4, 40}}), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selection->GetType()));
        w->SetCurrentSelection(c.selection);
        ASSERT_TRUE(w->handleCommand('fft '));
        TImage expected(*w->Image(), &region);
        if (c.clears)
            expected.ClearOutsideSelection(region.left(), region.top(),
                                           [&](QPoint p) { return c.selection->ContainsPixel(p.x(), p.y()); });
        expected.FFT();
        ExpectSameValues(*Newest()->Image(), expected);
        EXPECT_EQ(Newest()->Image()->GetName(), QString("Fourier Transform of pattern"));
    }
    // The oval is inscribed: a corner of its rectangle is outside, the centre inside.
    TOvalSelection oval(r);
    EXPECT_FALSE(oval.ContainsPixel(4, 8));
    EXPECT_TRUE(oval.ContainsPixel(20, 24));
}

TEST_F(FourierCommandTest, TransformsCloseWithoutAQuestionPowerSpectraAndTheSourceAsk)
{
    TImageWindow* source = Open(32, 32, "lattice");
    ASSERT_NE(source, nullptr);
    int questions = 0;
    SetModalDialogHook([&questions](QDialog*) {
        ++questions;
        return int(QMessageBox::Discard);
    });
    auto trigger = [](TImageWindow* w, const char* action) {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w))
            if (item.action == QLatin1String(action)) {
                ASSERT_TRUE(testsupport::OpenMenusOf(w, item)) << action;
                w->findChild<QAction*>(QLatin1String(action))->trigger();
                return;
            }
        FAIL() << action << " is not in the menu bar";
    };
    // A transform (reciprocal space) closes without a question; a power
    // spectrum holds real-space values of its own and asks like any image.
    const struct {
        const char* action;
        int questions;
    } results[] = {{"actionFFT", 0}, {"actionPower_Spectrum", 1}};
    for (const auto& r : results) {
        const int before = ImageWindowList().size();
        trigger(source, r.action);
        ASSERT_EQ(ImageWindowList().size(), before + 1) << r.action;
        TImageWindow* result = Newest();
        ASSERT_TRUE(result->IsModified()) << r.action;
        EXPECT_TRUE(result->close()) << r.action;
        EXPECT_EQ(questions, r.questions) << r.action;
    }
    // The modified source still asks.
    source->SetModified(true);
    EXPECT_TRUE(source->close());
    EXPECT_EQ(questions, 2);
}

TEST_F(FourierCommandTest, StackWithAnOvalSelectionIsTransformedOverTheRectangleWithoutClearing)
{
    TImageStack* stack = MakeStack(32, 32, 3);
    stack->Display();
    auto* w = stack->GetCurrentImage()->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    w->SetCurrentSelection(new TOvalSelection(TDoubleRect{2.0, 2.0, 18.0, 18.0}));
    w->handleCommand('fft ');
    TImageStack* copy = Newest()->Image()->GetOwningStack();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, stack);
    ASSERT_EQ(copy->GetCount(), 3);
    EXPECT_EQ(copy->GetName(), QString("Fourier Transform of ") + stack->GetImage(0)->GetName());
    const QRect region(QPoint(2, 2), QPoint(18, 18));
    for (int i = 0; i < 3; ++i) {
        TImage expected(*stack->GetImage(i), &region);
        expected.FFT();
        ExpectSameValues(*copy->GetImage(i), expected);
    }
    EXPECT_FALSE(stack->GetImage(0)->IsComplex());
}

TEST_F(FourierCommandTest, InverseTransformsKeepComplexOnlyWhereTheSourceWasComplex)
{
    // A complex image in real space: its transform's inverse stays complex.
    TImage* real = MakeImage(32, 32);
    TImage* imaginary = MakeImage(32, 32);
    auto* complex = new TImage(*real, *imaginary);
    delete real;
    delete imaginary;
    complex->SetName("wave");
    complex->Display();
    TImageWindow* wave = complex->GetWindowAs<TImageWindow>();
    wave->handleCommand('fft ');
    TImageWindow* transform = Newest();
    ASSERT_FALSE(transform->Image()->IsTransformOfReal());
    transform->handleCommand('ifft');
    EXPECT_TRUE(Newest()->Image()->IsComplex());
    ExpectSameValues(*Newest()->Image(), *wave->Image(), 1e-3f);

    // Every image of a stack comes back real.
    TImageStack* stack = MakeStack(16, 16, 2);
    stack->FFT();
    stack->Display();
    auto* sw = stack->GetCurrentImage()->GetWindowAs<TImageWindow>();
    ASSERT_TRUE(Enabled(sw, 'ifft'));
    sw->handleCommand('ifft');
    TImageStack* back = Newest()->Image()->GetOwningStack();
    ASSERT_NE(back, stack);
    for (int i = 0; i < back->GetCount(); ++i) {
        EXPECT_FALSE(back->GetImage(i)->IsComplex());
        EXPECT_NEAR(back->GetImage(i)->GetPixelValue(5, 7), Pattern(5, 7, i), 1e-3);
    }
}

TEST_F(FourierCommandTest, SectionTransformIsAVolumeOfTheWholeVolumeWhateverTheSelection)
{
    auto* volume = new TImage3D(16, 16, 4, TArray3D::kReal);
    float* d = volume->GetData()->Data();
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                d[(std::size_t(z) * 16 + y) * 16 + x] = Pattern(x, y, z);
    volume->SetName("cube");
    volume->GetSectionImage()->SetName("cube");
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    auto* w = section->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    w->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 8.0, 8.0}));
    const int before = ImageWindowList().size();
    w->handleCommand('fft ');
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImage* shown = Newest()->Image();
    ASSERT_EQ(shown->GetType(), TSectionImage::kSectionKind);
    TImage3D* result = static_cast<TSectionImage*>(shown)->GetVolume();
    EXPECT_EQ(result->Nx(), 16);
    EXPECT_EQ(result->Ny(), 16);
    EXPECT_EQ(result->Nz(), 4);
    EXPECT_TRUE(result->IsComplex());
    EXPECT_EQ(result->GetName(), QString("Fourier Transform of cube"));
    TImage3D expected(*volume, static_cast<TIntBox*>(nullptr));
    expected.FFT();
    for (int i = 0; i < 16 * 16 * 4 * 2; i += 37)
        EXPECT_NEAR(result->GetData()->Data()[i], expected.GetData()->Data()[i], 1e-3);

    // The modulus of the section's transform: a real volume of the region.
    Newest()->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 8.0, 8.0}));
    Newest()->handleCommand('MODU');
    auto* modulus = static_cast<TSectionImage*>(Newest()->Image())->GetVolume();
    EXPECT_EQ(modulus->Nx(), 8);
    EXPECT_EQ(modulus->Nz(), 4);
    EXPECT_FALSE(modulus->IsComplex());
    EXPECT_TRUE(modulus->IsRealTransform());
    EXPECT_FALSE(Newest()->Image()->IsComplex());
    EXPECT_EQ(modulus->GetName(), QString("Modulus of Fourier Transform of cube"));
}

TEST_F(FourierCommandTest, SectionPartOfARegionKeepsItsLastColumnAndRow)
{
    // A plane wave of frequencies (3, 2, 0) in a 16 x 16 x 4 volume: its
    // transform holds two voxels, shown at columns 8 -+ 3 and rows 8 -+ 2.
    // A selection from column 5 to 11 and row 6 to 10 (right and bottom
    // edges 12 and 11) has them in its first and last column and row.
    auto* volume = new TImage3D(16, 16, 4, TArray3D::kReal);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                volume->GetData()->At(x, y, z)[0] = float(std::cos(2 * M_PI * (3 * x + 2 * y) / 16.0));
    volume->SetName("wave");
    volume->GetSectionImage()->SetName("wave");
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    section->GetWindowAs<TImageWindow>()->handleCommand('fft ');
    const TArray3D* transform = static_cast<TSectionImage*>(Newest()->Image())->GetVolume()->GetData();
    double whole = 0;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float* v = transform->At(x, y, z);
                whole += double(v[0]) * v[0] + double(v[1]) * v[1];
            }
    ASSERT_GT(whole, 0.0);

    Newest()->SetCurrentSelection(new TSelection(TDoubleRect{6.0, 5.0, 11.0, 12.0})); // top, left, bottom, right
    Newest()->handleCommand('MODU');
    const TImage3D* modulus = static_cast<TSectionImage*>(Newest()->Image())->GetVolume();
    ASSERT_EQ(modulus->Nx(), 7);
    ASSERT_EQ(modulus->Ny(), 5);
    ASSERT_EQ(modulus->Nz(), 4);
    // Frequencies -3 ... 3 and -2 ... 2 kept in transform order: (3, 2) at
    // (3, 2), (-3, -2) at (4, 3). All of the wave's power is in the copy.
    const TArray3D* m = modulus->GetData();
    const float peak = m->At(3, 2, 0)[0];
    EXPECT_NEAR(m->At(4, 3, 0)[0], peak, 1e-4 * peak);
    double kept = 0;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const double v = m->At(x, y, z)[0];
                kept += v * v;
                if ((x != 3 || y != 2 || z != 0) && (x != 4 || y != 3 || z != 0))
                    EXPECT_LT(v, 1e-4 * peak) << x << "," << y << "," << z;
            }
    EXPECT_NEAR(kept / whole, 1.0, 1e-4);
}

TEST_F(FourierCommandTest, SoftCircularMaskedTransformReachesTheBorderWithATenPixelEdge)
{
    TImageWindow* w = Open(512, 512, "big");
    w->handleCommand('Cfft');
    TImage expected(*w->Image());
    expected.Mask(kSoftCircularMask, 246, 10);
    expected.FFT();
    EXPECT_EQ(Newest()->Image()->GetName(), QString("Soft Circular Masked FFT of big"));
    ExpectSameValues(*Newest()->Image(), expected);

    TImageStack* stack = MakeStack(32, 32, 2);
    stack->Display();
    auto* sw = stack->GetCurrentImage()->GetWindowAs<TImageWindow>();
    sw->handleCommand('Cfft');
    TImageStack* copy = Newest()->Image()->GetOwningStack();
    ASSERT_NE(copy, stack);
    EXPECT_EQ(copy->GetName(), QString("Circular Masked FFT of ") + sw->Image()->GetName());
    TImage one(*stack->GetImage(1));
    one.Mask(kSoftCircularMask, 6, 10);
    one.FFT();
    ExpectSameValues(*copy->GetImage(1), one);

    // Hanning: the weighted transform, named after the source.
    w->handleCommand('Hfft');
    TImage hanning(*w->Image());
    hanning.Mask(kHanningMask, 0, 0);
    hanning.FFT();
    EXPECT_EQ(Newest()->Image()->GetName(), QString("Hanning Masked FFT of big"));
    ExpectSameValues(*Newest()->Image(), hanning);
}

TEST_F(FourierCommandTest, MasksCombineBySumPerKindThenMinimumAcrossKinds)
{
    const int n = 4;
    auto weights = [](float v) { return [v](int x, int) { return x < 2 ? v : 0.25f; }; };
    struct Case {
        std::vector<std::pair<TMask::MaskKind, float>> masks;
        float left, right; // expected weight for x < 2 and x >= 2
    } cases[] = {
        {{}, -1.0f, -1.0f},
        {{{TMask::kCircle, 0.7f}}, 0.7f, 0.25f},                            // alone: as it is
        {{{TMask::kSpot, 0.9f}, {TMask::kCircle, 0.7f}}, 0.7f, 0.25f},      // minimum of the kinds
        {{{TMask::kSpot, 0.8f}, {TMask::kSpot, 0.6f}}, 1.0f, 0.5f},         // one kind sums, capped at 1
        {{{TMask::kSpot, 0.3f}, {TMask::kLattice, 0.3f}, {TMask::kWedge, 0.5f}}, 0.5f, 0.25f}, // spots and lattices unite
    };
    TImage image(n, n, kPixelFloat32);
    for (const Case& c : cases) {
        TDisplayObjectList list;
        for (auto [kind, v] : c.masks)
            list.Add(new TestMask(kind, weights(v)));
        std::unique_ptr<TArray> m = CombinedMask(&list, image);
        if (c.left < 0.0f) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->Data()[0], c.left, 1e-6);
        EXPECT_NEAR(m->Data()[3], c.right, 1e-6);
    }
}

TEST_F(FourierCommandTest, ApplyMasksMultipliesAWholeCopyAndWithoutMasksDoesNothing)
{
    TImageWindow* w = Open(16, 16, "pattern");
    const int before = ImageWindowList().size();
    EXPECT_FALSE(Enabled(w, 'amsk'));
    EXPECT_TRUE(w->handleCommand('amsk'));
    EXPECT_EQ(ImageWindowList().size(), before);

    w->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 4.0, 4.0})); // plays no part
    w->AddDisplayObject(new TestMask(TMask::kSpot, [](int x, int) { return x < 8 ? 0.8f : 0.0f; }));
    w->AddDisplayObject(new TestMask(TMask::kCircle, [](int, int y) { return y < 4 ? 0.5f : 1.0f; }));
    EXPECT_TRUE(Enabled(w, 'amsk'));
    w->handleCommand('amsk');
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImage* masked = Newest()->Image();
    EXPECT_EQ(masked->GetName(), QString("Masked pattern"));
    ASSERT_EQ(masked->Width(), 16);
    for (auto [x, y] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{12, 9}}) {
        const float m = std::min({1.0f, x < 8 ? 0.8f : 0.0f, y < 4 ? 0.5f : 1.0f});
        EXPECT_NEAR(masked->GetPixelValue(x, y), m * w->Image()->GetPixelValue(x, y), 1e-5);
    }

    // An in-memory stack: every image of a whole copy times the same mask.
    TImageStack* stack = MakeStack(8, 8, 2);
    stack->Display();
    auto* sw = stack->GetCurrentImage()->GetWindowAs<TImageWindow>();
    sw->AddDisplayObject(new TestMask(TMask::kWedge, [](int x, int) { return x % 2 ? 1.0f : 0.0f; }));
    sw->handleCommand('amsk');
    TImageStack* copy = Newest()->Image()->GetOwningStack();
    ASSERT_NE(copy, stack);
    EXPECT_EQ(copy->GetName(), QString("Masked ") + sw->Image()->GetName());
    EXPECT_EQ(copy->GetImage(1)->GetPixelValue(2, 3), 0.0f);
    EXPECT_FLOAT_EQ(copy->GetImage(1)->GetPixelValue(3, 3), stack->GetImage(1)->GetPixelValue(3, 3));
}

TEST_F(FourierCommandTest, DisplayModesStoreTheModeOnAnyImageAndCodesAnswerTrue)
{
    TImageWindow* w = Open(16, 16, "real");
    const int before = ImageWindowList().size();
    EXPECT_TRUE(w->handleCommand('phas'));
    EXPECT_EQ(w->Image()->GetComplexDisplayMode(), 2);
    EXPECT_FALSE(w->Image()->IsComplex());
    EXPECT_EQ(ImageWindowList().size(), before);

    // Codes of commands that do not apply still count as handled.
    TImageWindow* wide = Open(32, 16, "wide");
    for (int code : {int('fft '), int('ifft'), int('Lfft'), int('pwsp'), int('Cfft'), int('Hfft'), int('amsk')})
        EXPECT_TRUE(wide->handleCommand(code)) << code;
    EXPECT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_FALSE(wide->handleCommand('fftx'));
}

// The parts of a real image, asked for by their codes, are made without a
// question: the real part is the image, its square the modulus square.
TEST_F(FourierCommandTest, PartsOfARealImageByTheirCodesOpenTheirWindows)
{
    TImageWindow* w = Open(16, 12, "plain");
    bool enabled = true;
    w->CommandStatus('REAL', &enabled, nullptr, nullptr);
    EXPECT_FALSE(enabled);
    struct Case {
        int code;
        const char* prefix;
    } cases[] = {{'REAL', "Real Part of "}, {'IMAG', "Imaginary Part of "}, {'MODU', "Modulus of "},
                 {'MDSQ', "Modulus Square of "}, {'PHAS', "Phase of "}};
    for (const Case& c : cases) {
        const int before = ImageWindowList().size();
        EXPECT_TRUE(w->handleCommand(c.code)) << c.prefix;
        ASSERT_EQ(ImageWindowList().size(), before + 1) << c.prefix;
        const TImage* result = ImageWindowList().last()->Image();
        EXPECT_EQ(result->GetName(), QString::fromLatin1(c.prefix) + QStringLiteral("plain"));
        EXPECT_FALSE(result->IsComplex());
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const float v = w->Image()->GetPixelValue(x, y);
                if (c.code == 'REAL')
                    ASSERT_FLOAT_EQ(result->GetPixelValue(x, y), v);
                else if (c.code == 'MDSQ')
                    ASSERT_FLOAT_EQ(result->GetPixelValue(x, y), v * v);
            }
    }
}

TEST_F(FourierCommandTest, SquareRegionDecidesTheForwardTransforms)
{
    TImageWindow* square = Open(32, 32, "square");
    TImageWindow* wide = Open(48, 32, "wide");
    for (std::uint32_t code : {'fft ', 'pwsp', 'Cfft', 'Hfft', 'Lfft'}) {
        EXPECT_TRUE(Enabled(square, code)) << code;
        EXPECT_FALSE(Enabled(wide, code)) << code;
    }
    square->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 10.0, 20.0}));
    wide->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 16.0, 16.0}));
    square->on_actionImageMenuAboutToShow();
    wide->on_actionImageMenuAboutToShow();
    for (const char* a : {"actionFFT", "actionPower_Spectrum", "actionHanning_Masked_FFT",
                          "actionSoft_Circular_Masked_FFT", "actionLinked_Fourier_Transform"}) {
        EXPECT_FALSE(square->FindAction(a)->isEnabled()) << a;
        EXPECT_TRUE(wide->FindAction(a)->isEnabled()) << a;
    }
    // A disabled command sent as a code does nothing.
    const int before = ImageWindowList().size();
    square->handleCommand('fft ');
    EXPECT_EQ(ImageWindowList().size(), before);
    wide->handleCommand('fft ');
    EXPECT_EQ(Newest()->Image()->Width(), 16);
}

TEST_F(FourierCommandTest, LinkedTransformFollowsTheRegionOrFiltersTheSourceThroughMasks)
{
    // With a selection the transform window follows the selected region.
    TImageWindow* source = Open(32, 32, "source");
    source->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 16.0, 16.0}));
    source->handleCommand('Lfft');
    TImageWindow* follower = Newest();
    ASSERT_NE(follower, source);
    EXPECT_EQ(follower->Image()->GetName(), QString("Linked Fourier Transform of source"));
    EXPECT_TRUE(follower->ListensTo('Lfft'));
    EXPECT_FALSE(Enabled(source, 'Lfft'));
    source->SetCurrentSelection(new TSelection(TDoubleRect{8.0, 8.0, 24.0, 24.0}));
    source->SendRegionTransform();
    const QRect moved(QPoint(8, 8), QPoint(24, 24));
    TImage expected(*source->Image(), &moved);
    expected.FFT();
    ExpectSameValues(*follower->Image(), expected);
    // No image unlinks.
    TMessage unlink('Lfft');
    source->BroadcastMessage(unlink);
    EXPECT_FALSE(follower->ListensTo('Lfft'));

    // Without a selection the source follows the masks of the transform window.
    TImageWindow* plain = Open(32, 32, "plain");
    plain->handleCommand('Lfft');
    TImageWindow* transform = Newest();
    EXPECT_TRUE(transform->ListensTo('cMsk'));
    EXPECT_TRUE(plain->ListensTo('Lfft'));
    auto* mask = new TestMask(TMask::kCircle, [](int x, int y) { return x < 8 && y < 8 ? 1.0f : 0.0f; });
    transform->AddDisplayObject(mask);
    mask->AddListener(transform);
    TImage filtered(*transform->Image());
    mask->NotifyChanged();
    std::unique_ptr<TArray> weights = mask->CreateMaskArray(filtered);
    filtered.MultiplyByMask(*weights);
    filtered.IFFT(!filtered.IsTransformOfReal());
    EXPECT_FALSE(plain->Image()->IsComplex());
    ExpectSameValues(*plain->Image(), filtered, 1e-3f);
    EXPECT_EQ(plain->Image()->GetName(), QString("plain"));
}

// The keys that move or delete the selected selection keep the linked
// transform in step: an arrow sends the moved region's transform, Delete
// ends the link so the transform window stops following.
// The selection and mask slots show in a window the transform of another
// window's region, or of its whole image without a selection. The window
// connects no signal to them: the test connects them as a receiver would.
TEST_F(FourierCommandTest, SelectionAndMaskSlotsShowTheSourceRegionsTransform)
{
    TImageWindow* source = Open(32, 32, "source");
    TImageWindow* shown = Open(16, 16, "shown");
    QObject::connect(source, &TImageWindow::selectionChanged, shown, &TImageWindow::on_actionSelectionChanged);
    QObject::connect(source, &TImageWindow::maskChanged, shown, &TImageWindow::on_actionMaskChanged);
    source->SetCurrentSelection(new TSelection(TDoubleRect{8.0, 4.0, 24.0, 20.0}));
    emit source->selectionChanged(source);
    const QRect region(QPoint(4, 8), QPoint(20, 24));
    TImage expected(*source->Image(), &region);
    expected.FFT();
    ExpectSameValues(*shown->Image(), expected);
    EXPECT_FALSE(shown->Image()->IsRealSpace());
    source->SetCurrentSelection(nullptr);
    emit source->maskChanged(source);
    TImage whole(*source->Image());
    whole.FFT();
    ExpectSameValues(*shown->Image(), whole);
    EXPECT_EQ(shown->Image()->Width(), 32);
}

TEST_F(FourierCommandTest, SelectionKeysMoveOrEndTheLinkedTransform)
{
    TImageWindow* source = Open(32, 32, "source");
    auto* selection = new TSelection(TDoubleRect{0.0, 0.0, 16.0, 16.0});
    source->SetCurrentSelection(selection);
    selection->SetSelected(true);
    ASSERT_TRUE(testsupport::TriggerReachableItem(source, "actionLinked_Fourier_Transform"));
    TImageWindow* follower = Newest();
    ASSERT_NE(follower, source);
    ASSERT_TRUE(follower->ListensTo('Lfft'));
    ASSERT_TRUE(selection->IsSelected());

    QTest::keyClick(source, Qt::Key_Right);
    QTest::keyClick(source, Qt::Key_Down);
    const std::optional<QRect> moved = CommandRegion(source->CurrentSelection(), *source->Image());
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->left(), 0);
    EXPECT_GT(moved->top(), 0);
    TImage expected(*source->Image(), &*moved);
    expected.FFT();
    ExpectSameValues(*follower->Image(), expected);

    QTest::keyClick(source, Qt::Key_Delete);
    EXPECT_EQ(source->CurrentSelection(), nullptr);
    EXPECT_FALSE(follower->ListensTo('Lfft'));
    // A new selection moved later leaves the former transform alone, and
    // the link can be made again.
    const TImage kept(*follower->Image());
    auto* again = new TSelection(TDoubleRect{4.0, 4.0, 20.0, 20.0});
    source->SetCurrentSelection(again);
    again->SetSelected(true);
    QTest::keyClick(source, Qt::Key_Left);
    ExpectSameValues(*follower->Image(), kept, 0.0f);
    EXPECT_TRUE(testsupport::ItemReachable(source, "actionLinked_Fourier_Transform"));
}

TEST_F(FourierCommandTest, AdoptedImagesNeverChangeTheKindOfAStackFrame)
{
    TImage* complexImage = MakeImage(8, 8);
    complexImage->FFT();
    TImageStack* stack = MakeStack(8, 8, 2);
    stack->Display();
    auto* sw = stack->GetCurrentImage()->GetWindowAs<TImageWindow>();
    EXPECT_FALSE(sw->AdoptImage(*complexImage));
    EXPECT_FALSE(stack->GetImage(0)->IsComplex());

    // A single image takes a copy of an image of another size.
    TImageWindow* w = Open(16, 16, "plain");
    ASSERT_TRUE(w->AdoptImage(*complexImage));
    EXPECT_EQ(w->Image()->Width(), 8);
    EXPECT_TRUE(w->Image()->IsComplex());
    EXPECT_EQ(w->Image()->GetName(), QString("plain"));
    EXPECT_EQ(w->Image()->GetWindowAs<TImageWindow>(), w);
    delete complexImage;
}

// ---- a stack kept in its file

class FileBackedFourierTest : public FourierCommandTest {
protected:
    void SetUp() override
    {
        FourierCommandTest::SetUp();
        ASSERT_TRUE(fDir.isValid());
        SetStackOutputFolder(fDir.path());
        const QString path = fDir.filePath("frames.mrc");
        TMRCHeader h;
        h.SetSizes(16, 16, 3);
        h.SetInt(3, 2);
        h.SetCell(16.0f, 16.0f, 3.0f);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(h.FileBytes()), 1024);
        std::vector<float> frame(16 * 16);
        for (int z = 0; z < 3; ++z) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    frame[std::size_t(y) * 16 + x] = Pattern(x, y, z);
            file.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size() * 4));
        }
        file.close();
        fStack = new TImageStack(path, 0);
        ASSERT_TRUE(fStack->IsFileBacked());
        fStack->SetCurrentImage(1);
        fStack->Display();
        fWindow = fStack->GetCurrentImage() ? fStack->GetCurrentImage()->GetWindowAs<TImageWindow>() : nullptr;
        if (!fWindow && fStack->GetImage(1))
            fWindow = fStack->GetImage(1)->GetWindowAs<TImageWindow>();
        ASSERT_NE(fWindow, nullptr);
    }
    void TearDown() override
    {
        SetStackOutputFolder(QString());
        FourierCommandTest::TearDown();
    }

    // Answers the process-mode question: -1 cancel, 0 shown image, 1 whole stack.
    void Answer(int choice)
    {
        fAsked = 0;
        SetModalDialogHook([this, choice](QDialog* d) {
            auto* q = dynamic_cast<TImagestackProcessModeDialog*>(d);
            if (!q)
                return int(QDialog::Rejected);
            ++fAsked;
            EXPECT_TRUE(q->findChild<QRadioButton*>("imageStack")->isChecked());
            if (choice < 0)
                return int(QDialog::Rejected);
            q->findChild<QRadioButton*>(choice ? "imageStack" : "image")->setChecked(true);
            return int(QDialog::Accepted);
        });
    }

    QStringList OutputFiles() const { return QDir(fDir.path()).entryList({"*_*.mrc"}, QDir::Files); }

    QTemporaryDir fDir;
    TImageStack* fStack = nullptr;
    TImageWindow* fWindow = nullptr;
    int fAsked = 0;
};

TEST_F(FileBackedFourierTest, TheQuestionsThreeAnswers)
{
    const int before = ImageWindowList().size();
    Answer(-1);
    fWindow->handleCommand('fft ');
    EXPECT_EQ(fAsked, 1);
    EXPECT_EQ(ImageWindowList().size(), before);
    EXPECT_TRUE(OutputFiles().isEmpty());

    Answer(0);
    fWindow->handleCommand('fft ');
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_EQ(Newest()->Image()->GetName(), QString("Fourier Transform of ") + fWindow->Image()->GetName());
    EXPECT_EQ(Newest()->Image()->GetOwningStack(), nullptr);
    TImage expected(*fWindow->Image());
    expected.FFT();
    ExpectSameValues(*Newest()->Image(), expected);

    Answer(1);
    fWindow->handleCommand('fft ');
    EXPECT_EQ(ImageWindowList().size(), before + 1);
    ASSERT_EQ(OutputFiles().size(), 1);
    TImageStack written(QDir(fDir.path()).filePath(OutputFiles().first()));
    ASSERT_EQ(written.GetCount(), 3);
    EXPECT_TRUE(written.GetImage(2)->IsComplex());

    // The filters ask the same question; the circular masked transform does not.
    Answer(-1);
    fWindow->handleCommand('shrp');
    EXPECT_EQ(fAsked, 1);
    fWindow->handleCommand('Cfft');
    EXPECT_EQ(fAsked, 1);
    EXPECT_EQ(ImageWindowList().size(), before + 2);
    EXPECT_EQ(Newest()->Image()->GetName(), QString("Soft Circular Masked FFT of ") + fWindow->Image()->GetName());
}

TEST_F(FileBackedFourierTest, WholeStackHanningTransformStreamsTheWeightedTransforms)
{
    Answer(1);
    fWindow->handleCommand('Hfft');
    EXPECT_EQ(fAsked, 1);
    const QStringList files = OutputFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().contains("HanningMaskedFFT"));
    TImageStack written(QDir(fDir.path()).filePath(files.first()));
    ASSERT_EQ(written.GetCount(), 3);
    TImage expected(*fStack->GetImage(2));
    expected.Mask(kHanningMask, 0, 0);
    expected.FFT();
    TImage* got = written.GetImage(2);
    ASSERT_TRUE(got->IsComplex());
    for (int i = 0; i < 16 * 16 * 2; i += 7)
        EXPECT_NEAR(got->GetData()[i], expected.GetData()[i], 1e-3f * (1.0f + std::fabs(expected.GetData()[i])));
}

TEST(CommandFrame, RegionRoundsHalfAwayFromZeroAndIsClampedToTheImage)
{
    TImage image(32, 32, kPixelFloat32);
    EXPECT_FALSE(CommandRegion(nullptr, image).has_value());
    TSelection beyond(TDoubleRect{-3.4, 10.5, 20.5, 40.0}); // top, left, bottom, right
    EXPECT_EQ(CommandRegion(&beyond, image), QRect(QPoint(11, 0), QPoint(32, 21)));
    TSelection outside(TDoubleRect{40.0, 40.0, 50.0, 50.0});
    ASSERT_TRUE(CommandRegion(&outside, image).has_value());
    EXPECT_TRUE(CommandRegion(&outside, image)->isEmpty());
}

TEST(ProcessModeDialog, TextsAndPreset)
{
    TImagestackProcessModeDialog d;
    EXPECT_EQ(d.findChild<QRadioButton*>("imageStack")->text(),
              QString("Image Stack (Result will be saved to .mrc file)"));
    EXPECT_EQ(d.findChild<QRadioButton*>("image")->text(),
              QString("Process only Image  in RAM (Copy and Save Result!)"));
    EXPECT_TRUE(d.WholeStackChosen());
    EXPECT_TRUE(d.findChild<QLabel*>()->text().contains("Imagestack is too large to keep in memory."));
}

} // namespace
