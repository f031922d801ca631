// Object Info, Align Stack and their dialogs, reached as a user reaches
// them: the menus on the way are opened (each refreshes its rules), the
// item must be enabled, then it is triggered; dialogs are answered by the
// modal-dialog hook.
#include "analysis/alignment/ImageSeriesAlignment.h"
#include "support/MenuTitles.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/TIERecord.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/PotentialReconstructor.h"
#include "imagewindow/SymmetryCommands.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TImageEditDialog.h"
#include "imagewindow/dialogs/TRunAlignImageStackDialog.h"
#include "overlays/selections/TSelection.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Gaussian spots on a smooth periodic background, the content displaced by
// (dx, dy) pixels: what the stack alignment has to undo.
std::vector<float> SpotScene(int n, double dx, double dy)
{
    // Centre (x, y), width s and height a of one Gaussian: a pixel at distance r from the centre
    // gains a * exp(-r² / (2 s²)).
    struct Spot { double x, y, s, a; };
    // The centres are fixed pixel positions that do not scale with n. All four lie inside the
    // 64-pixel images of the stack tests; at n = 8 or 16 every centre falls outside the image and
    // little but the background remains.
    const Spot spots[] = {{20, 25, 2.0, 100}, {40, 15, 3.0, 70}, {30, 45, 2.0, 120}, {48, 42, 3.5, 50}};
    std::vector<float> v(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Sampling at (x - dx, y - dy) moves the content by +dx and +dy. With dx = 3 and dy =
            // -2, the spot centred at (20, 25) peaks at pixel (23, 23).
            const double u = x - dx, w = y - dy;
            // The background runs between 15 and 25 and varies along x only. One full period spans
            // the width, so its left and right edges join without a step.
            double value = 20.0 + 5.0 * std::cos(2 * std::numbers::pi * u / n);
            for (const Spot& s : spots)
                value += s.a * std::exp(-((u - s.x) * (u - s.x) + (w - s.y) * (w - s.y)) / (2 * s.s * s.s));
            // Rows follow one another, x running fastest, in the order the image constructors are
            // given the data.
            v[std::size_t(y) * n + x] = float(value);
        }
    return v;
}

// Returns the largest absolute pixel difference, leaving out a frame of margin pixels on every
// side, because a shifted image has no true content there. With n = 64 and margin 12 it compares
// columns and rows 12 to 51. The bounds come from a alone, so b must be at least as large; a
// margin that leaves no pixels gives 0.
double LargestDifference(TImage& a, TImage& b, int margin)
{
    double m = 0.0;
    for (int y = margin; y < a.Height() - margin; ++y)
        for (int x = margin; x < a.Width() - margin; ++x)
            m = std::max(m, std::fabs(double(*a.GetArray()->At(x, y)) - double(*b.GetArray()->At(x, y))));
    return m;
}

class ImageWindowAnalysisCommands : public ::testing::Test {
protected:
    // Runs before every test, so a test that takes the aligner away does not affect the next one.
    void SetUp() override
    {
        InstallImageWindows();
        InstallAlignmentSeams();
    }
    void TearDown() override
    {
        // The hook goes first: the test body has returned by now, and a hook lambda may hold
        // references to its local variables.
        SetModalDialogHook({});
        // The loop walks a copy of the window list, so it stays valid when deleting a window
        // changes the list itself.
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        // Lets events posted while the windows were deleted run before the next test begins.
        QCoreApplication::processEvents();
    }

    // Opens the menus above the item as a user does (each refreshes its
    // rules); true when they and the item are enabled.
    static bool Reachable(TImageWindow* w, const char* action)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w))
            if (item.action == QLatin1String(action))
                return testsupport::OpenMenusOf(w, item);
        // An action that is in no menu counts as unreachable, just like a disabled one.
        return false;
    }
    static void Trigger(TImageWindow* w, const char* action)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The action is then not
        // triggered, and the caller goes on to its own expectations.
        ASSERT_TRUE(Reachable(w, action)) << action;
        w->findChild<QAction*>(QLatin1String(action))->trigger();
    }

    static TImageWindow* OpenImage(int n, const QString& name)
    {
        const std::vector<float> v = SpotScene(n, 0, 0);
        auto* image = new TImage(n, n, kPixelFloat32, v.data());
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    // Three images of one scene, the second and third displaced.
    static TImageWindow* OpenShiftedStack(TImageStack*& stack)
    {
        // Large enough for every spot to stay inside the image under the largest shift, 4 pixels.
        constexpr int n = 64;
        stack = new TImageStack();
        const double shifts[3][2] = {{0, 0}, {3, -2}, {-2, 4}};
        for (const auto& s : shifts) {
            const std::vector<float> v = SpotScene(n, s[0], s[1]);
            EXPECT_TRUE(stack->Add(new TStackImage(stack, n, n, v.data(), kPixelFloat32)));
        }
        stack->SetCurrentImage(0);
        stack->Display();
        // Takes the last window in the list as the one just displayed. Callers check for null
        // before using it.
        return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last();
    }
};

TEST_F(ImageWindowAnalysisCommands, ObjectInfoOpensTheImageInformation)
{
    TImageWindow* w = OpenImage(16, "grain");
    ASSERT_NE(w, nullptr);
    QString shown;
    // The lambda stands in for the user: it inspects the dialog and returns its result code. If
    // another kind of dialog appears, shown stays empty and the name check fails.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* edit = dynamic_cast<TImageEditDialog*>(d))
            if (auto* name = edit->findChild<QLineEdit*>(QStringLiteral("imageName")))
                shown = name->text();
        return int(QDialog::Rejected);
    });
    Trigger(w, "actionObject_Info");
    EXPECT_EQ(shown, "grain");
    // Read after Trigger, since opening the menus refreshes the rules that may change the item's
    // text.
    EXPECT_EQ(w->findChild<QAction*>("actionObject_Info")->text(), "Image Info...");
    // A four-character constant is an int code. The hook is still set, so a dialog opened this way
    // is answered too.
    EXPECT_TRUE(w->handleCommand('Info')) << "the code reaches the same dialog";
}

TEST_F(ImageWindowAnalysisCommands, AlignStackUndoesTheShiftsBetweenImages)
{
    TImageStack* stack = nullptr;
    TImageWindow* w = OpenShiftedStack(stack);
    ASSERT_NE(w, nullptr);
    // Makes sure there is something to undo. At the centre (30, 45) of the strongest spot, the
    // shift (3, -2) lowers the spot from 120 to about 24, a difference near 96, well above 40.
    ASSERT_GT(LargestDifference(*stack->GetImage(0), *stack->GetImage(1), 12), 40.0);
    const int methodBefore = ApplicationIERecord().alignmentMethod;
    QStringList titles;
    bool phaseChosen = false;
    SetModalDialogHook([&](QDialog* d) {
        titles << d->windowTitle();
        phaseChosen = d->findChild<QRadioButton*>("phaseCorrelation")->isChecked();
        auto* cutoff = d->findChild<QLineEdit*>("cutoff");
        cutoff->setText("0.25");
        return int(QDialog::Accepted);
    });
    Trigger(w, "actionAlign_Stack");
    // Comparing the whole list also proves that exactly one dialog appeared.
    EXPECT_EQ(titles, QStringList{"Align Image Stack"});
    EXPECT_TRUE(phaseChosen) << "opens with phase correlation chosen";
    // Image 0 is the common reference. The limit of 6 leaves room for interpolation error, being
    // 5% of the strongest spot's height.
    EXPECT_LT(LargestDifference(*stack->GetImage(0), *stack->GetImage(1), 12), 6.0);
    EXPECT_LT(LargestDifference(*stack->GetImage(0), *stack->GetImage(2), 12), 6.0);
    EXPECT_EQ(ApplicationIERecord().alignmentMethod, methodBefore) << "the dialog worked on a copy";
}

TEST_F(ImageWindowAnalysisCommands, AlignStackCancelledOrUnavailableAlignsNothing)
{
    TImageStack* stack = nullptr;
    TImageWindow* w = OpenShiftedStack(stack);
    ASSERT_NE(w, nullptr);
    const double before = LargestDifference(*stack->GetImage(0), *stack->GetImage(1), 12);
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    Trigger(w, "actionAlign_Stack");
    // Exact equality is intended: untouched pixels give the very same number, while even a slight
    // resampling would change it.
    EXPECT_EQ(LargestDifference(*stack->GetImage(0), *stack->GetImage(1), 12), before);
    // Without an aligner, and for a single image, the item is off.
    SetImageSeriesAligner(nullptr);
    EXPECT_FALSE(Reachable(w, "actionAlign_Stack"));
    // With the aligner back, the single image alone must account for the disabled item below.
    InstallAlignmentSeams();
    TImageWindow* single = OpenImage(32, "single");
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(Reachable(single, "actionAlign_Stack"));
}

TEST_F(ImageWindowAnalysisCommands, PotentialReconstructionTakesEveryPixelUnderTheSelection)
{
    // A complex wave whose pixel (x, y) holds x + i y; the selection spans
    // columns 6 ... 19 and rows 4 ... 13.
    auto* wave = new TImage(32, 32, kPixelComplex32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // At gives a pointer to the pixel's two floats, real part first. Storing x and y there
            // lets each copied pixel tell where it came from.
            wave->GetArray()->At(x, y)[0] = float(x);
            wave->GetArray()->At(x, y)[1] = float(y);
        }
    wave->SyncWithArray();
    wave->SetName("wave");
    wave->Display();
    TImageWindow* w = wave->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    std::unique_ptr<TImage> handed;
    SetPotentialReconstructor({[&](std::unique_ptr<TImage> copy) { handed = std::move(copy); }, [] { return false; }});
    // The bottom and right edges are exclusive: 20 - 6 = 14 columns and 14 - 4 = 10 rows.
    w->SetCurrentSelection(new TSelection(TDoubleRect{4.0, 6.0, 14.0, 20.0})); // top, left, bottom, right
    Trigger(w, "actionReconstruct_Potential_From_Exit_Wave");
    // Removed before the assertions, which may return early, because the lambda refers to the
    // local variable handed.
    SetPotentialReconstructor({});
    ASSERT_TRUE(handed);
    ASSERT_EQ(handed->Width(), 14);
    ASSERT_EQ(handed->Height(), 10);
    // The four corners reveal an offset, a swapped axis or a missing last row or column. Copy
    // pixel (13, 9), for example, must hold 19 + 13i.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{13, 0}, std::pair{0, 9}, std::pair{13, 9}}) {
        EXPECT_EQ(handed->GetArray()->At(x, y)[0], float(6 + x)) << x << "," << y;
        EXPECT_EQ(handed->GetArray()->At(x, y)[1], float(4 + y)) << x << "," << y;
    }
}

TEST_F(ImageWindowAnalysisCommands, CrystallographicProcessingTakesAnEvenCopyClearedOutsideAnOval)
{
    // Every pixel nonzero: a cleared pixel cannot pass for a copied one.
    auto* image = new TImage(40, 40, kPixelFloat32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            image->SetPixel(x, y, float(1 + x + 100 * y));
    image->SetName("lattice");
    image->Display();
    TImageWindow* w = image->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    std::unique_ptr<TImage> handed;
    // Starts as true, so the expected false can only come from the call.
    bool processing = true;
    SetCrystallographicProcessor([&](TImage* copy, bool processingWindow) {
        // The processor receives a raw pointer and takes ownership of it; reset also frees any
        // earlier copy.
        handed.reset(copy);
        processing = processingWindow;
    });
    // An oval over columns 10 ... 30 and rows 10 ... 30: 21 wide and high,
    // made even by one more column and row.
    w->SetCurrentSelection(new TOvalSelection(TDoubleRect{10.0, 10.0, 31.0, 31.0}));
    Trigger(w, "actionCrystallographic_Image_Processing");
    ASSERT_TRUE(handed);
    EXPECT_FALSE(processing) << "without Alt: the Fourier analysis window";
    EXPECT_EQ(handed->Width(), 22);
    EXPECT_EQ(handed->Height(), 22);
    EXPECT_EQ(handed->GetName(), QString("lattice"));
    EXPECT_EQ(handed->GetPixelValue(0, 0), 0.0f) << "a corner outside the oval";
    EXPECT_EQ(handed->GetPixelValue(21, 21), 0.0f);
    // The copy starts at column 10 and row 10, so its pixel (10, 10) is image pixel (20, 20),
    // which holds 2021.
    EXPECT_EQ(handed->GetPixelValue(10, 10), float(1 + 20 + 100 * 20)) << "the centre is copied";

    // An odd side that reaches the image's last pixel grows at its near end.
    handed.reset();
    // Columns 10 ... 38 and rows 0 ... 28: the rows grow at the bottom.
    w->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 10.0, 29.0, 39.0}));
    // handed was emptied above, so the check below cannot pass on the first copy.
    Trigger(w, "actionCrystallographic_Image_Processing");
    SetCrystallographicProcessor({});
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->Width(), 30);
    EXPECT_EQ(handed->Height(), 30);
    // Value 10 belongs to column 9, row 0: the 29 columns gained one on the left. The last pixel,
    // 2939, is column 38, row 29: the rows gained one at the bottom.
    EXPECT_EQ(handed->GetPixelValue(0, 0), float(1 + 9));
    EXPECT_EQ(handed->GetPixelValue(29, 29), float(1 + 38 + 100 * 29));
}

TEST(RunAlignImageStackDialog, CrossCorrelationWritesOnlyTheMethod)
{
    TIERecord record;
    // Starts at 1, phase correlation, so the 0 expected at the end must have been written by
    // accept.
    record.alignmentMethod = 1;
    record.phaseCorrelationCutoff = 0.3f;
    record.sampling = 0.25f;
    record.microscope.focusIncrement = 12.0f;
    record.microscope.voltage = 200.0f;
    TRunAlignImageStackDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Align Image Stack");
    EXPECT_EQ(dialog.findChild<QLabel*>("frequencyUnit")->text(), "1/A");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("cutoff")->text(), "0.3");
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("focusShift")->isEnabled()) << "the focus group is not ticked";
    dialog.findChild<QRadioButton*>("crossCorrelation")->setChecked(true);
    // Typed after the switch to cross correlation; accepting must ignore it and leave 0.3 in the
    // record.
    dialog.findChild<QLineEdit*>("cutoff")->setText("0.9");
    dialog.accept();
    EXPECT_EQ(record.alignmentMethod, 0);
    EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.3f);
    EXPECT_FLOAT_EQ(record.sampling, 0.25f);
}

TEST(RunAlignImageStackDialog, PhaseCorrelationReadsItsFieldsAndTheFocusOnlyWhenTicked)
{
    TIERecord record;
    record.alignmentMethod = 7; // neither button; accepting gives phase correlation
    record.sampling = 0.2f;
    record.microscope.focusIncrement = 5.0f;
    record.microscope.voltage = 300.0f;
    {
        TRunAlignImageStackDialog dialog(&record, nullptr);
        EXPECT_EQ(dialog.findChild<QLabel*>("frequencyUnit")->text(), "of range");
        EXPECT_FALSE(dialog.findChild<QRadioButton*>("crossCorrelation")->isChecked());
        EXPECT_FALSE(dialog.findChild<QRadioButton*>("phaseCorrelation")->isChecked());
        dialog.findChild<QLineEdit*>("cutoff")->setText("abc");
        // The text is set although the group is not ticked, to show that the tick decides and not
        // the field's content.
        dialog.findChild<QLineEdit*>("focusShift")->setText("40");
        dialog.accept();
    }
    EXPECT_EQ(record.alignmentMethod, 1);
    EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.0f) << "text that is no number reads as 0";
    EXPECT_FALSE(record.useFocusShift);
    EXPECT_FLOAT_EQ(record.microscope.focusIncrement, 5.0f) << "not ticked: the step stays";
    {
        // A second dialog on the same record, which now holds what the first one wrote, including
        // method 1.
        TRunAlignImageStackDialog dialog(&record, nullptr);
        dialog.findChild<QGroupBox*>("useFocusShift")->setChecked(true);
        dialog.findChild<QLineEdit*>("focusShift")->setText("40");
        dialog.findChild<QLineEdit*>("voltage")->setText("120");
        dialog.accept();
    }
    EXPECT_TRUE(record.useFocusShift);
    EXPECT_FLOAT_EQ(record.microscope.focusIncrement, 40.0f);
    EXPECT_FLOAT_EQ(record.microscope.voltage, 120.0f);
}

TEST_F(ImageWindowAnalysisCommands, EveryMenuTitleStaysInTheBarOfASmallImage)
{
    // Declared before the window, so it already exists while the window and its menu bar are
    // built, and it is gone before TearDown runs.
    testsupport::TSmallApplicationFont smallFont;
    TImageWindow* w = OpenImage(8, "tiny");
    ASSERT_NE(w, nullptr);
    testsupport::ExpectEveryMenuTitleInView(*w);
}

} // namespace
