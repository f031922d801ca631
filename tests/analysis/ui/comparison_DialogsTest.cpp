// The comparison dialogs: selections that follow each other and become the
// compared region, the Fourier method comparing whole images, what OK and
// Cancel leave in the comparison settings, and the two-image dialog's
// choices and linked views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <memory>
#include <vector>

#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/ui/comparison/TCompareTwoImagesDialog.h"
#include "analysis/ui/comparison/TImageComparisonDialog.h"
#include "app/floating/ToolWindow.h"
#include "core/TMessage.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "plots/TTable.h"

namespace comparison_dialogs_test {

TImage* Gradient(int w, int h, const char* name)
{
    auto* image = new TImage(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(x + 2 * y));
    image->GetArray()->ResetCaches();
    image->SetName(name);
    return image;
}

// Draws a selection on a view as the selection tool leaves it, and tells
// the listeners.
void DrawSelection(TImageWidget* view, TIntRect r)
{
    view->SetSelectionRect(r);
    // The tests read the other view and the region straight after this call, so they need the
    // listeners to have run by the time it returns.
    view->NotifyListeners(TImageWidget::kSelectionChanged, view);
}

TIntRect SelectionOf(const TImageWidget* view)
{
    // The cast gives null both for a view without a selection and for a selection of another type,
    // so both cases return the default rectangle.
    const auto* s = dynamic_cast<TSelection*>(view->Selection());
    if (!s)
        return {};
    const TDoubleRect& d = s->ObjectRect();
    // int() cuts toward zero instead of rounding: an edge at 9.999 would read as 9. The rectangles
    // drawn here lie on whole pixels.
    return TIntRect{int(d.left), int(d.top), int(d.right), int(d.bottom)};
}

// Sets up the global state the comparison dialog reads and undoes it at the end of the scope.
// Declare it before the dialog, so that the dialog is destroyed first, while the images and their
// registrations still exist.
struct TRegisteredImages {
    TRegisteredImages()
    {
        experimental.reset(Gradient(100, 80, "exp"));
        sigma.reset(Gradient(100, 80, "sigma"));
        RegisterExperimentalImage(experimental.get(), "Experiment-exp-");
        RegisterSigmaImage(sigma.get(), "Sigma(exp)");
        saved = ComparisonSettings();
    }
    ~TRegisteredImages()
    {
        // The destructor's body runs before the unique_ptr members are freed, so the registrations
        // are cleared while the images are still alive.
        RegisterExperimentalImage(nullptr, QString());
        RegisterSigmaImage(nullptr, QString());
        // The settings are shared by the whole process: without this, a method or region stored by
        // one test would decide how the dialog opens in the next.
        ComparisonSettings() = saved;
    }
    std::unique_ptr<TImage> experimental, sigma;
    TComparisonSettings saved;
};

// Every choice shows its whole text inside its group in the font in use.
void ExpectTextsWhole(QDialog& dialog)
{
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        // The search also finds push and tool buttons, which this check leaves out.
        if (!dynamic_cast<QRadioButton*>(b) && !dynamic_cast<QCheckBox*>(b))
            continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        const QWidget* group = b->parentWidget();
        // A button's geometry is relative to its parent and is compared with the parent's own
        // rect; the group is then mapped to the dialog, which also works when it is nested deeper.
        EXPECT_TRUE(group->rect().contains(b->geometry())) << b->text().toStdString();
        EXPECT_TRUE(dialog.rect().contains(QRect(group->mapTo(&dialog, QPoint(0, 0)), group->size())))
            << b->text().toStdString();
    }
}

TEST(ComparisonDialogs, NoChoiceIsCut)
{
    TImageComparisonDialog comparison;
    ExpectTextsWhole(comparison);
    TCompareTwoImagesDialog two;
    ExpectTextsWhole(two);
}

// The tool buttons show the named pictures, the "on" one while checked.
void ExpectToolPictures(QDialog& dialog)
{
    const struct {
        const char* button;
        const char* off;
        const char* on;
    } tools[] = {{"pointerButton", ":/Images/pointer.png", ":/Images/pointer2.png"},
                 {"selectionButton", ":/Images/rectselection.png", ":/Images/rectselection2.png"},
                 {"zoomButton", ":/Images/zoom.png", ":/Images/zoom2.png"},
                 {"handButton", ":/Images/HandTool.png", ":/Images/HandTool2.png"}};
    for (const auto& t : tools) {
        auto* b = dialog.findChild<QToolButton*>(QLatin1String(t.button));
        // ASSERT in a helper returns from the helper only: a missing button ends the check of this
        // dialog, and the calling test goes on.
        ASSERT_TRUE(b) << t.button;
        EXPECT_EQ(b->size(), QSize(30, 30));
        const QImage off(QLatin1String(t.off)), on(QLatin1String(t.on));
        // A picture that fails to load is a null image, and an empty icon gives one too; without
        // this check the two could compare as equal.
        ASSERT_FALSE(off.isNull() || on.isNull()) << t.off;
        const auto shown = [&](QIcon::State state) {
            // Images in different formats can compare as unequal though they look the same, hence
            // the conversion. QIcon scales down to the requested size but not up, so a picture of
            // up to 32 x 32 comes back in its own size.
            return b->icon().pixmap(QSize(32, 32), QIcon::Normal, state).toImage().convertToFormat(off.format());
        };
        EXPECT_EQ(shown(QIcon::Off), off) << t.off;
        EXPECT_EQ(shown(QIcon::On), on.convertToFormat(off.format())) << t.on;
    }
}

TEST(ComparisonDialogs, FormSizeAndToolPictures)
{
    TImageComparisonDialog comparison;
    EXPECT_EQ(comparison.size(), QSize(620, 519));
    EXPECT_EQ(comparison.findChild<QGroupBox*>("groupBox")->width(), 600);
    ExpectToolPictures(comparison);
    TCompareTwoImagesDialog two;
    EXPECT_EQ(two.size(), QSize(659, 588));
    ExpectToolPictures(two);
    // Everything stays inside its box and nothing covers another control.
    for (QDialog* d : std::initializer_list<QDialog*>{&comparison, &two}) {
        // Collected over all the boxes of one dialog, so a control is also compared with those of
        // the neighbouring boxes.
        std::vector<QRect> placed;
        for (QWidget* box : d->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(d->rect().contains(box->geometry())) << box->objectName().toStdString();
            // Direct children only: a nested control lies on top of its own parent and would be
            // reported as covering it.
            for (QWidget* c : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                EXPECT_TRUE(box->rect().contains(c->geometry())) << c->objectName().toStdString();
                // Dialog coordinates make controls from different boxes comparable.
                const QRect r(c->mapTo(d, QPoint(0, 0)), c->size());
                // Rectangles that only touch pass: one at x = 0 with width 10 covers 0 to 9 and
                // does not intersect one that starts at 10.
                for (const QRect& other : placed)
                    EXPECT_FALSE(r.intersects(other)) << c->objectName().toStdString();
                placed.push_back(r);
            }
        }
    }
}

TEST(ImageComparisonDialog, SelectionsFollowAndBecomeTheRegion)
{
    TRegisteredImages images;
    TImageComparisonDialog d;
    EXPECT_EQ(d.findChild<QLabel*>("imageName")->text(), QStringLiteral("Experiment-exp-"));
    EXPECT_EQ(d.findChild<QLabel*>("imageWidth")->text(), QStringLiteral("100"));
    ASSERT_TRUE(d.ExperimentalCopy() && d.SigmaCopy());
    EXPECT_NE(d.ExperimentalCopy(), images.experimental.get()) << "the dialog shows copies";
    auto* selection = d.findChild<QRadioButton*>("selection");
    auto* entire = d.findChild<QRadioButton*>("entireImage");
    // Holds only if the stored settings ask for no partial region when the test starts; a stored
    // region would open with "selection" checked.
    EXPECT_FALSE(selection->isEnabled());
    EXPECT_TRUE(entire->isChecked());

    // From pixel 10 to 60 across: left 0.1, right 0.6; the sigma view follows.
    DrawSelection(d.FirstView(), TIntRect{10, 8, 60, 40});
    EXPECT_TRUE(selection->isEnabled() && selection->isChecked());
    const TIntRect mirrored = SelectionOf(d.SecondView());
    EXPECT_EQ(mirrored.left, 10);
    EXPECT_EQ(mirrored.right, 60);
    EXPECT_DOUBLE_EQ(d.Region().left, 0.1);
    EXPECT_DOUBLE_EQ(d.Region().right, 0.6);
    // The vertical edges are divided by the height: 8 / 80 = 0.1 and 40 / 80 = 0.5.
    EXPECT_DOUBLE_EQ(d.Region().top, 0.1);
    EXPECT_DOUBLE_EQ(d.Region().bottom, 0.5);

    // Drawn on the sigma view, the experimental view follows.
    DrawSelection(d.SecondView(), TIntRect{20, 0, 50, 80});
    EXPECT_EQ(SelectionOf(d.FirstView()).left, 20);
    EXPECT_DOUBLE_EQ(d.Region().left, 0.2);

    // The Fourier coefficient compares whole images: both selections go.
    d.findChild<QRadioButton*>("xcfReciprocalSpace")->click();
    EXPECT_EQ(d.FirstView()->Selection(), nullptr);
    EXPECT_EQ(d.SecondView()->Selection(), nullptr);
    EXPECT_TRUE(entire->isChecked());
    EXPECT_FALSE(selection->isEnabled());
    EXPECT_TRUE(d.findChild<QGroupBox*>("options")->isEnabled());
    // Leaving the Fourier method does not bring the removed selections back; it only disables the
    // options group again.
    d.findChild<QRadioButton*>("chiSquare")->click();
    EXPECT_FALSE(selection->isEnabled()) << "no selection left to compare";
    EXPECT_FALSE(d.findChild<QGroupBox*>("options")->isEnabled());
}

TEST(ImageComparisonDialog, OkWritesTheSettingsAndCancelLeavesThem)
{
    TRegisteredImages images;
    // Set to true so that the exact comparison below, accepted with the shift box unchecked, can
    // show that the stored value was kept and not overwritten.
    ComparisonSettings().estimateShift = true;
    {
        TImageComparisonDialog d;
        d.findChild<QRadioButton*>("rms")->click();
        d.reject();
    }
    // The click on "rms" stayed inside the dialog. The expected value is the method the settings
    // held before, so this test needs them to start at kCompareXCF.
    EXPECT_EQ(ComparisonSettings().method, kCompareXCF);
    {
        TImageComparisonDialog d;
        d.findChild<QRadioButton*>("xcfReciprocalSpace")->click();
        d.findChild<QRadioButton*>("exact")->setChecked(true);
        d.findChild<QCheckBox*>("estimateImageShift")->setChecked(false);
        d.accept();
    }
    EXPECT_EQ(ComparisonSettings().method, kCompareFourierXCF);
    EXPECT_TRUE(ComparisonSettings().exact);
    EXPECT_TRUE(ComparisonSettings().estimateShift) << "an exact comparison keeps the shift option";
    {
        TImageComparisonDialog d;
        d.findChild<QRadioButton*>("fmad")->click();
        // 50 of 100 columns and 40 of 80 rows: the region's right and bottom edges become 0.5.
        DrawSelection(d.FirstView(), TIntRect{0, 0, 50, 40});
        d.findChild<QCheckBox*>("limitResolution")->setChecked(true);
        d.findChild<QLineEdit*>("resolutionLimit")->setText("2.5");
        d.accept();
    }
    // A reference to the live settings, not a copy: read it before the later changes.
    const TComparisonSettings& s = ComparisonSettings();
    EXPECT_EQ(s.method, kCompareFMAD);
    EXPECT_FALSE(s.entireImage);
    EXPECT_DOUBLE_EQ(s.region.right, 0.5);
    EXPECT_TRUE(s.limitResolution);
    EXPECT_FLOAT_EQ(s.resolutionLimit, 2.5f);
    // The experimental statistics are taken again as the dialog opens.
    EXPECT_NEAR(ExperimentalImages().mean, 49.5 + 2 * 39.5, 1e-4);

    // A region chosen before (as the refinement's comparison area) survives
    // opening the dialog and pressing OK.
    ComparisonSettings().region = TDoubleRect{0.25, 0.1, 0.75, 0.6};
    {
        TImageComparisonDialog d;
        // The choice comes from the stored settings alone, as nothing is drawn here; entireImage
        // is still false from the dialog accepted before.
        EXPECT_TRUE(d.findChild<QRadioButton*>("selection")->isChecked());
        // TDoubleRect lists top, left, bottom, right, so the 0.1 in second place is the left edge.
        // TIntRect, used for drawing, starts with left, top.
        EXPECT_DOUBLE_EQ(d.Region().left, 0.1);
        d.accept();
    }
    EXPECT_FALSE(ComparisonSettings().entireImage);
    // On the 100 x 80 image the fractions fall on whole pixels (0.25 * 80 = 20, 0.6 * 100 = 60),
    // so a conversion to pixels and back loses nothing.
    EXPECT_DOUBLE_EQ(ComparisonSettings().region.top, 0.25);
    EXPECT_DOUBLE_EQ(ComparisonSettings().region.right, 0.6);
}

TEST(CompareTwoImagesDialog, CompareWaitsForTwoImagesAndViewsMoveTogether)
{
    // The windows and the table are created before the dialog so that they exist when its menus
    // are filled.
    auto* a = new TImageWindow(Gradient(64, 64, "A"));
    auto* b = new TImageWindow(Gradient(64, 64, "B"));
    auto* table = new TTable(3, 3, 60, 20);
    {
        TCompareTwoImagesDialog d;
        auto* menu1 = d.findChild<QComboBox*>("selectImage1");
        auto* menu2 = d.findChild<QComboBox*>("selectImage2");
        // Entry 0 is the dashed "no image" line, so the windows start at index 1, and the select
        // calls below use the same numbering.
        ASSERT_EQ(menu1->count(), 3) << "the image windows, not the table";
        EXPECT_EQ(menu1->itemText(0), QStringLiteral("-------"));
        EXPECT_EQ(menu1->itemText(1), a->windowTitle());
        EXPECT_EQ(menu1->itemText(2), b->windowTitle());
        QPushButton* compare = d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
        EXPECT_EQ(compare->text(), QStringLiteral("Compare"));
        EXPECT_FALSE(compare->isEnabled());
        d.selectFirstImageFromMenu(1);
        EXPECT_FALSE(compare->isEnabled());
        d.selectSecondImageFromMenu(1); // the same window twice: a copy of itself
        EXPECT_TRUE(compare->isEnabled());
        ASSERT_TRUE(d.FirstImage() && d.SecondImage());
        EXPECT_NE(d.FirstImage(), a->Image());
        EXPECT_EQ(d.findChild<QLabel*>("imageName2")->text(), QStringLiteral("A"));
        // Going back to entry 0 empties this side, and Compare is disabled again although the
        // first image is still chosen.
        d.selectSecondImageFromMenu(0);
        EXPECT_FALSE(compare->isEnabled());
        d.selectSecondImageFromMenu(2);
        EXPECT_TRUE(compare->isEnabled());

        // Zoom one view: the other takes the same zoom and origin.
        TViewRecord view{5.0f, -3.0f, 2.0f};
        d.FirstView()->SetView(view);
        // The message carries the address of the local record, which has to stay valid until the
        // listeners have returned.
        d.FirstView()->NotifyListeners(TImageWidget::kViewChanged, &view);
        EXPECT_DOUBLE_EQ(d.SecondView()->Zoom(), 2.0);
        EXPECT_DOUBLE_EQ(d.SecondView()->Origin().x(), 5.0);
        // A drawn selection returns the palette to the pointer.
        SetCurrentTool(2);
        DrawSelection(d.SecondView(), TIntRect{4, 4, 20, 20});
        // The tool was set to 2 just before, so 0 shows that the selection message itself caused
        // the change.
        EXPECT_EQ(GetCurrentTool(), 0);
        EXPECT_EQ(SelectionOf(d.FirstView()).right, 20);
    }
    // Deleted only after the inner scope has closed, so the dialog is gone before the windows it
    // listed.
    delete table;
    delete a;
    delete b;
}

} // namespace comparison_dialogs_test
