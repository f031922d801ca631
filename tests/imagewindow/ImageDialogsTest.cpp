// The kernel and unsharp-mask dialogs driven as a user would, and the image
// context menu and image list reaching real image windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>

#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "core/ui/TChooseTwoImagesDialog.h"
#include "image/TImage.h"
#include "image/TKernel.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/PredefinedKernels.h"
#include "imagewindow/dialogs/TKernelConvolutionDialog.h"
#include "imagewindow/dialogs/TUnsharpMaskDialog.h"
#include "imagewindow/UnsharpReference.h"
#include "support/TestSupport.h"

namespace {

// NaN as the default means "no constant given", so any ordinary number, zero included, can be
// asked for as a flat image. The pattern uses different frequencies in x and y, so a filter that
// swapped the axes would give other values.
std::unique_ptr<TImage> PatternImageDialogs(int w, int h, float constant = NAN)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, std::isnan(constant) ? float(std::sin(0.7 * x) * std::cos(0.3 * y) + 0.05 * x * y)
                                                       : constant);
    image->GetArray()->ResetCaches();
    return image;
}

// Largest absolute difference over the pixels of a. The loops take their limits from a alone, so b
// must be at least as wide and as high.
double MaxDifference(const TImage& a, const TImage& b)
{
    double d = 0.0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            d = std::max(d, std::fabs(double(a.GetPixelValue(x, y)) - b.GetPixelValue(x, y)));
    return d;
}

// Clears the hook when the test's scope ends, also when a failed ASSERT returns early, so a lambda
// from one test cannot answer dialogs in the next.
struct DialogHookGuard {
    ~DialogHookGuard() { SetModalDialogHook({}); }
};

// ------------------------------------------------------------------ kernel dialog

TEST(KernelDialog, OpensOnTheLightLowPass)
{
    TKernelConvolutionDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Convolution Kernel"));
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Convolve"));
    // Cells are numbered 1 to 25 row by row on a 5 x 5 grid, so a 3 x 3 kernel occupies the middle
    // block around cell 13. The weights below are in the same order and add up to 16.
    const int inner[9] = {7, 8, 9, 12, 13, 14, 17, 18, 19};
    const char* values[9] = {"1", "2", "1", "2", "4", "2", "1", "2", "1"};
    for (int n = 1; n <= 25; ++n) {
        const int* at = std::find(std::begin(inner), std::end(inner), n);
        const bool shown = at != std::end(inner);
        // The dialog is never shown, so isVisible() would be false for every cell. isHidden()
        // still tells which cells were hidden explicitly.
        EXPECT_EQ(dialog.Cell(n)->isHidden(), !shown) << n;
        if (shown)
            EXPECT_EQ(dialog.Cell(n)->text(), QString::fromLatin1(values[at - inner])) << n;
    }
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("K_13")), dialog.Cell(13));
}

TEST(KernelDialog, ListsNamedKernelsWithSeparators)
{
    TKernelConvolutionDialog dialog;
    QComboBox* box = dialog.KernelNameBox();
    ASSERT_EQ(box->count(), kPredefinedKernelEntries);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Low Pass Light 3x3"));
    EXPECT_EQ(box->itemText(11), QStringLiteral("High Pass Medium 5x5"));
    EXPECT_EQ(box->itemText(15), QStringLiteral("Laplacian 5x5"));
    // Separators take up an index of their own and have no text, so positions in the box and in
    // the kernel table stay the same.
    EXPECT_TRUE(box->itemText(6).isEmpty());
    EXPECT_TRUE(box->itemText(13).isEmpty());

    box->setCurrentIndex(15);
    for (int n = 1; n <= 25; ++n)
        EXPECT_FALSE(dialog.Cell(n)->isHidden()) << n;
    EXPECT_EQ(dialog.Cell(13)->text(), QStringLiteral("12"));
    dialog.chooseKernel(6); // a separator changes nothing
    // The 5 x 5 kernel chosen before the separator must still be in force, in the kernel itself as
    // well as in the cells.
    EXPECT_EQ(dialog.CurrentKernel().Width(), 5);
    EXPECT_EQ(dialog.Cell(13)->text(), QStringLiteral("12"));
}

TEST(KernelDialog, FiveByFiveKernelsAreSymmetric)
{
    // Runs over all entries of the table, whatever their size; separators yield no kernel and are
    // skipped.
    for (int i = 0; i < kPredefinedKernelEntries; ++i) {
        std::optional<TKernel> k = PredefinedKernel(i);
        if (!k)
            continue;
        const int n = k->Width();
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < n; ++c) {
                sum += k->At(j, c);
                // Compares each coefficient with its mirror image, top to bottom here and left to
                // right below. In a 5 x 5 kernel, row 1 is held against row 3.
                EXPECT_EQ(k->At(j, c), k->At(n - 1 - j, c)) << PredefinedKernelName(i).toStdString();
                EXPECT_EQ(k->At(j, c), k->At(j, n - 1 - c)) << PredefinedKernelName(i).toStdString();
            }
        // Coefficients adding up to 1 leave a flat area at its value, and a sum of 0 turns it into
        // zero. Both sums are compared exactly, so the coefficients must add up without rounding
        // error.
        if (PredefinedKernelName(i).startsWith("High Pass"))
            EXPECT_EQ(sum, 1.0) << PredefinedKernelName(i).toStdString();
        if (PredefinedKernelName(i).startsWith("Laplacian"))
            EXPECT_EQ(sum, 0.0) << PredefinedKernelName(i).toStdString();
    }
}

TEST(KernelDialog, EditedCellsAreReadBackOnAccept)
{
    TKernelConvolutionDialog dialog;
    dialog.Cell(13)->setText(QStringLiteral("0.4"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    std::unique_ptr<TKernel> k(dialog.GetKernel());
    EXPECT_EQ(k->Width(), 3);
    // Cell 13 is the centre, At(1, 1), of the 3 x 3 kernel. The unedited cell 8 above it is At(0,
    // 1) and keeps its 2.
    EXPECT_FLOAT_EQ(k->At(1, 1), 0.4f);
    EXPECT_FLOAT_EQ(k->At(0, 1), 2.0f);
}

TEST(KernelDialog, RefusesACellThatIsNotANumber)
{
    // The recorder has to exist before accept() so that the alert is collected for the checks
    // below.
    testsupport::AlertRecorder alerts;
    TKernelConvolutionDialog dialog;
    dialog.Cell(8)->setText(QStringLiteral("two"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Kernel coefficient K_8 is not a number: \"two\""));
    EXPECT_FLOAT_EQ(dialog.CurrentKernel().At(0, 1), 2.0f); // unchanged
}

TEST(KernelDialog, AcceptedKernelFiltersAsTheFilterDoes)
{
    DialogHookGuard guard;
    // None of these indices may be a separator, because the optional returned by PredefinedKernel
    // is dereferenced below without a test.
    for (int index : {0, 14, 11}) {
        // The hook stands in for the user: it receives the dialog, operates it and returns the
        // result code. The cast relies on the kernel dialog being the one opened while this hook
        // is set.
        SetModalDialogHook([index](QDialog* d) {
            auto* dialog = static_cast<TKernelConvolutionDialog*>(d);
            dialog->KernelNameBox()->setCurrentIndex(index);
            dialog->accept();
            return d->result();
        });
        std::unique_ptr<TKernel> chosen = AskConvolutionKernel();
        ASSERT_NE(chosen, nullptr);
        auto viaDialog = PatternImageDialogs(16, 12);
        auto direct = PatternImageDialogs(16, 12);
        viaDialog->Convolute(chosen.get());
        const TKernel reference = *PredefinedKernel(index);
        direct->Convolute(&reference);
        // Both images start out identical and go through the same filter, so even the smallest
        // difference means the dialog altered the kernel.
        EXPECT_EQ(MaxDifference(*viaDialog, *direct), 0.0) << index;
    }
    // The low pass (sum 16) keeps a constant image constant.
    SetModalDialogHook([](QDialog* d) {
        static_cast<TKernelConvolutionDialog*>(d)->accept();
        return d->result();
    });
    std::unique_ptr<TKernel> low = AskConvolutionKernel();
    auto flat = PatternImageDialogs(8, 8, 3.0f);
    flat->Convolute(low.get());
    // Pixel (4, 4) is far enough inside for the 3 x 3 kernel not to touch the border. The weighted
    // sum is 3 * 16 = 48, and dividing by 16 gives 3 again.
    EXPECT_NEAR(flat->GetPixelValue(4, 4), 3.0f, 1e-5);

    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_EQ(AskConvolutionKernel(), nullptr);
}

// ------------------------------------------------------------------ unsharp mask

TEST(UnsharpMaskDialog, ResultIsTheSharpenedImage)
{
    auto source = PatternImageDialogs(32, 24);
    // The dialog is handed its own copy, which the test does not delete. The source stays
    // untouched as input for the reference results.
    auto* copy = new TImage(*source);
    TUnsharpMaskDialog dialog(copy);
    EXPECT_EQ(dialog.Sigma(), 2.0);
    EXPECT_EQ(dialog.K(), 0.5);
    EXPECT_LT(MaxDifference(*dialog.Result(), *unsharp_reference::DirectUnsharp(*source, 2.0, 0.5)), 1e-4);

    // QSlider clamps a value to its range, so the maximum is set before the value; otherwise sigma
    // might stop short of 3.
    dialog.SigmaSlider()->setMaximum(3);
    dialog.SigmaSlider()->setValue(3);
    EXPECT_EQ(dialog.SigmaLabel()->text(), QStringLiteral("3"));
    EXPECT_LT(MaxDifference(*dialog.Result(), *unsharp_reference::DirectUnsharp(*source, 3.0, 0.5)), 1e-4);

    dialog.KSlider()->setValue(0); // k = 0 gives the source back
    EXPECT_LT(MaxDifference(*dialog.Result(), *source), 1e-5);
}

TEST(UnsharpMaskDialog, ConstantImageIsUnchanged)
{
    auto source = PatternImageDialogs(20, 20, 5.0f);
    TUnsharpMaskDialog dialog(new TImage(*source));
    // A constant image equals its own blur, so there is no detail for k to amplify and the result
    // must not depend on it.
    for (int k : {5, 40}) {
        dialog.KSlider()->setValue(k);
        EXPECT_LT(MaxDifference(*dialog.Result(), *source), 1e-4) << k;
    }
}

TEST(UnsharpMaskDialog, SlidersAndLabels)
{
    TUnsharpMaskDialog dialog(PatternImageDialogs(64, 64).release());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Unsharp Mask"));
    EXPECT_EQ(dialog.size(), QSize(1060, 850));
    EXPECT_EQ(dialog.SigmaSlider()->minimum(), 1);
    // The upper limit depends on the image size: 6 for 64 x 64 here, 1 for the 8 x 8 image at the
    // end.
    EXPECT_EQ(dialog.SigmaSlider()->maximum(), 6);
    EXPECT_EQ(dialog.SigmaSlider()->value(), 2);
    // The slider counts in tenths because it holds integers only: 5 means k = 0.5 and 25 means
    // 2.5.
    EXPECT_EQ(dialog.KSlider()->value(), 5);
    EXPECT_EQ(dialog.KLabel()->text(), QStringLiteral("0.5"));
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("imageWidget")), nullptr);

    // A copy of the pixels and the pointer are both kept, since k only scales the detail. Moving
    // its slider must neither replace the detail image nor change a single value in it.
    const TImage detailBefore(*dialog.Detail());
    TImage* detail = dialog.Detail();
    dialog.KSlider()->setValue(25);
    EXPECT_DOUBLE_EQ(dialog.K(), 2.5);
    EXPECT_EQ(dialog.KLabel()->text(), QStringLiteral("2.5"));
    EXPECT_EQ(dialog.Detail(), detail);
    EXPECT_EQ(MaxDifference(*dialog.Detail(), detailBefore), 0.0);

    // A tiny image still gets a usable slider.
    TUnsharpMaskDialog tiny(PatternImageDialogs(8, 8).release());
    EXPECT_EQ(tiny.SigmaSlider()->minimum(), 1);
    EXPECT_EQ(tiny.SigmaSlider()->maximum(), 1);
}

TEST(UnsharpMaskDialog, CommandNamesTheResultAndRefusesSpectra)
{
    DialogHookGuard guard;
    auto source = PatternImageDialogs(32, 32);
    // Levels set by hand, so the checks below can tell that the result takes them over from the
    // source.
    source->SetBlackWhite(-1.0f, 2.0f);
    SetModalDialogHook([](QDialog* d) {
        // Position 10 is k = 1.0, and sigma keeps its initial 2, which gives the arguments of the
        // reference below.
        static_cast<TUnsharpMaskDialog*>(d)->KSlider()->setValue(10);
        return int(QDialog::Accepted);
    });
    std::unique_ptr<TImage> result = RunUnsharpMask(*source, nullptr, QStringLiteral("w1 : test"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetName(), QStringLiteral("Unsharp Mask Filtered w1 : test"));
    EXPECT_FLOAT_EQ(result->BlackLevel(), -1.0f);
    EXPECT_FLOAT_EQ(result->WhiteLevel(), 2.0f);
    EXPECT_LT(MaxDifference(*result, *unsharp_reference::DirectUnsharp(*source, 2.0, 1.0)), 1e-4);

    // A region: the bounding rectangle of a selection.
    QRect region;
    // QRect's own width() counts both edges and would say 17 here. The command must take the plain
    // differences, 20 - 4 = 16 and 16 - 4 = 12.
    region.setCoords(4, 4, 20, 16); // right and bottom exclusive
    result = RunUnsharpMask(*source, &region, QStringLiteral("t"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), 16);
    EXPECT_EQ(result->Height(), 12);

    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_EQ(RunUnsharpMask(*source, nullptr, QStringLiteral("t")), nullptr);

    testsupport::AlertRecorder alerts;
    auto spectrum = PatternImageDialogs(16, 16);
    spectrum->FFT();
    EXPECT_EQ(RunUnsharpMask(*spectrum, nullptr, QStringLiteral("t")), nullptr);
    // The hook still rejects every dialog, so the null result alone would prove nothing. The alert
    // shows that the spectrum itself was refused.
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Images need to be real"));
}

// ------------------------------------------------------------------ with real windows

class ImageEventWindows : public ::testing::Test {
protected:
    void SetUp() override { InstallImageWindows(); }
    void TearDown() override
    {
        SetPopupMenuHook({});
        // Iterates over a copy of the list, so the loop stays valid if deleting a window takes it
        // out of the original.
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }
};

TEST_F(ImageEventWindows, ContextMenuEntriesRunTheWindowsSlots)
{
    auto* image = PatternImageDialogs(32, 32).release();
    image->MakeComplex();
    image->Display();
    ASSERT_FALSE(ImageWindowList().isEmpty());
    // Plays the user's choice by returning the action to run. Only entries inside submenus, one
    // level down, are searched; if the text is not found, null is returned and the display mode
    // check fails.
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->menu())
                for (QAction* b : a->menu()->actions())
                    if (b->text() == QStringLiteral("Display Imaginary Part"))
                        return b;
        return nullptr;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 3), QPoint(3, 3));
    EXPECT_TRUE(image->ContextMenu(&e));
    EXPECT_EQ(image->GetComplexDisplayMode(), kShowImaginaryPart);
}

TEST_F(ImageEventWindows, ChooseTwoImagesOffersTheOpenImageWindows)
{
    auto* a = PatternImageDialogs(8, 8).release();
    a->SetName(QStringLiteral("A"));
    a->Display();
    auto* b = PatternImageDialogs(8, 8).release();
    b->Display();
    ASSERT_EQ(ImageWindowList().size(), 2);
    // The second window is passed in on purpose: it must come out as the first choice although it
    // is not first in the list, and the remaining window must become the second choice.
    TChooseTwoImagesDialog dialog(ImageWindowList()[1], nullptr, nullptr);
    ASSERT_EQ(dialog.FirstList()->count(), 2);
    EXPECT_EQ(dialog.FirstList()->itemText(0), ImageWindowList()[0]->windowTitle());
    TImageWindow* first = nullptr;
    TImageWindow* second = nullptr;
    dialog.GetChosenWindows(&first, &second);
    EXPECT_EQ(first, ImageWindowList()[1]);
    EXPECT_EQ(second, ImageWindowList()[0]);
}

} // namespace
