// "Image Information" as the user meets it through TImage::Edit: what it
// shows and what OK and Cancel write back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <functional>
#include <memory>

#include "core/ui/DialogRunner.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/TImageEditDialog.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"

namespace {

// Builds a w x h float image whose pixel (x, y) holds y * w + x, so each value names its own
// position. A 4 x 2 image holds 0 to 7, and a 4 x 4 one has 1 at (1, 0). The tests' expected
// statistics and pixel moves rest on this pattern.
std::unique_ptr<TImage> Numbered(int w, int h)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(y * w + x));
    // Comes after the last SetPixel, so that no figure cached before the pixels were filled can
    // reach the statistics the dialog shows.
    image->GetArray()->ResetCaches();
    return image;
}

// Finds a widget by object name and type at any depth below the dialog. It gives null when either
// does not match, and the callers dereference the result unchecked, so renaming a widget in the
// form crashes these tests instead of failing an expectation.
template <class T> T* Child(QDialog* d, const char* name) { return d->findChild<T*>(QLatin1String(name)); }

// Runs TImage::Edit with the installed dialog; `act` edits the shown form,
// the dialog ends accepted or rejected.
void EditWith(TImage& image, const std::function<void(QDialog*)>& act, bool accept)
{
    InstallImageEditDialog();
    // The hook gets the dialog in place of a user: it runs the edits, then returns the result code
    // that Edit() acts on.
    SetModalDialogHook([&](QDialog* d) {
        act(d);
        // Accepting goes through the dialog's own accept(). For Cancel only the Rejected code is
        // returned; reject() is not called.
        if (accept)
            d->accept();
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    image.Edit();
    // The hook holds `act` and `accept` by reference, so it must be cleared before this function
    // returns, or a later dialog would call into dead locals.
    SetModalDialogHook({});
}

// Imitates typing. QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for
// user edits, so the signal is sent by hand to reach slots connected to it.
void Type(QLineEdit* e, const QString& text)
{
    e->setText(text);
    emit e->textEdited(text);
}

} // namespace

TEST(ImageEditDialog, ShowsSizeStatisticsAndEqualCalibration)
{
    auto image = Numbered(4, 2);
    // Seven significant digits, one more than the field shows, so that the rounding to 0.123457 on
    // OK can be told from an untouched scale.
    image->SetScale(0.1234567f, 0.1234567f);
    bool shown = false;
    EditWith(*image, [&](QDialog* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Image Information"));
        EXPECT_EQ(Child<QLabel>(d, "width")->text(), QStringLiteral("4"));
        EXPECT_EQ(Child<QLabel>(d, "depth")->text(), QStringLiteral("1"));
        EXPECT_EQ(Child<QLabel>(d, "maximum")->text(), QStringLiteral("7"));
        // The eight values 0 to 7 add up to 28, and 28 / 8 = 3.5.
        EXPECT_EQ(Child<QLabel>(d, "mean")->text(), QStringLiteral("3.5"));
        EXPECT_TRUE(Child<QCheckBox>(d, "xEqualYcalibration")->isChecked());
        EXPECT_FALSE(Child<QLineEdit>(d, "calibrationY")->isEnabled());
        // isVisibleTo() tells whether the widget would show if the dialog did, so the check does
        // not depend on the dialog being on screen.
        EXPECT_FALSE(Child<QLineEdit>(d, "calibrationZ")->isVisibleTo(d));
        EXPECT_FALSE(Child<QCheckBox>(d, "adjustSize")->isVisibleTo(d)) << "equal scales: nothing to adjust";
        EXPECT_TRUE(Child<QRadioButton>(d, "pixel")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(d, "realSpace")->isChecked());
    }, true);
    // The expectations above sit inside the callback; without this check the test could pass them
    // by never opening the dialog.
    ASSERT_TRUE(shown);
    // OK writes the fields back as shown: six significant digits.
    EXPECT_FLOAT_EQ(image->XScale(), 0.123457f);
    EXPECT_FLOAT_EQ(image->PhysicalWidth(), 4 * 0.123457f);
}

TEST(ImageEditDialog, EditsCalibrationUnitAndName)
{
    auto image = Numbered(8, 8);
    // Unequal scales open the form with the "x equals y" box clear and the size adjustment offered
    // and ticked.
    image->SetScale(0.5f, 0.25f);
    EditWith(*image, [](QDialog* d) {
        auto* x = Child<QLineEdit>(d, "calibrationX");
        auto* y = Child<QLineEdit>(d, "calibrationY");
        auto* same = Child<QCheckBox>(d, "xEqualYcalibration");
        EXPECT_FALSE(same->isChecked());
        auto* adjust = Child<QCheckBox>(d, "adjustSize");
        EXPECT_TRUE(adjust->isVisibleTo(d));
        EXPECT_TRUE(adjust->isChecked());
        // Unticked here; after OK the image is expected not to keep its aspect.
        adjust->setChecked(false);
        Type(x, QStringLiteral("2"));
        EXPECT_EQ(y->text(), QStringLiteral("0.25"));
        // While the box is clear, typing in x leaves y at 0.25. Ticking it copies x into y at
        // once, without another edit, and locks y.
        same->setChecked(true);
        EXPECT_EQ(y->text(), QStringLiteral("2"));
        EXPECT_FALSE(y->isEnabled());
        // click() also emits clicked(), which setChecked() does not, so handlers on either signal
        // run.
        Child<QRadioButton>(d, "inverseAngstrom")->click();
        Child<QLineEdit>(d, "imageName")->setText(QStringLiteral("lattice"));
    }, true);
    EXPECT_FLOAT_EQ(image->XScale(), 2.0f);
    EXPECT_FLOAT_EQ(image->YScale(), 2.0f);
    // 8 pixels times the y scale of 2, which came from x through the ticked box.
    EXPECT_FLOAT_EQ(image->PhysicalHeight(), 16.0f);
    EXPECT_EQ(image->GetCalibrationUnit(), kUnitReciprocalAngstrom);
    EXPECT_EQ(image->XUnit(), QStringLiteral("1/A"));
    EXPECT_EQ(image->GetName(), QStringLiteral("lattice"));
    EXPECT_FALSE(image->KeepsAspect());
}

TEST(ImageEditDialog, CancelChangesNothing)
{
    auto image = Numbered(8, 8);
    image->SetScale(0.5f, 0.25f);
    image->SetName(QStringLiteral("kept"));
    EditWith(*image, [](QDialog* d) {
        Type(Child<QLineEdit>(d, "calibrationX"), QStringLiteral("9"));
        Child<QRadioButton>(d, "nanometer")->click();
        Child<QLineEdit>(d, "imageName")->setText(QStringLiteral("other"));
    }, false);
    EXPECT_FLOAT_EQ(image->XScale(), 0.5f);
    // The unit was not set in this test, so this is the one a new image starts with.
    EXPECT_EQ(image->GetCalibrationUnit(), kUnitPixels);
    EXPECT_EQ(image->GetName(), QStringLiteral("kept"));
}

// A reciprocal-space image stored in reciprocal-space order, given real-space
// storage, moves its first stored pixel to the centre; its own order moves nothing.
TEST(ImageEditDialog, StorageOrderReordersReciprocalImages)
{
    auto image = Numbered(4, 4);
    image->SetRealSpace(false);
    // Storage 1 is reciprocal-space order and 0 is real-space order, as the checked button and the
    // later Storage() check show.
    image->GetArray()->SetStorage(1);
    EditWith(*image, [](QDialog* d) {
        EXPECT_TRUE(Child<QRadioButton>(d, "reciprocalSpace")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(d, "reciprocalSpaceStorage")->isChecked());
    }, true);
    EXPECT_FLOAT_EQ(*image->GetArray()->At(0, 0), 0.0f); // own order: unchanged
    EditWith(*image, [](QDialog* d) { Child<QRadioButton>(d, "realSpaceStorage")->setChecked(true); }, true);
    EXPECT_EQ(image->GetArray()->Storage(), 0);
    // The value 0 occurs once in the image, so finding it here proves the move from (0, 0) to (4 /
    // 2, 4 / 2).
    EXPECT_FLOAT_EQ(*image->GetArray()->At(2, 2), 0.0f);
    EXPECT_FALSE(image->IsRealSpace());

    // A real-space image switched to reciprocal space only changes its flags.
    auto real = Numbered(4, 4);
    EditWith(*real, [](QDialog* d) { Child<QRadioButton>(d, "reciprocalSpace")->click(); }, true);
    EXPECT_FALSE(real->IsRealSpace());
    EXPECT_EQ(real->GetArray()->Storage(), 1);
    // Storage now reads 1, yet (1, 0) still holds 0 * 4 + 1 = 1: the pixels were not reordered.
    EXPECT_FLOAT_EQ(*real->GetArray()->At(1, 0), 1.0f);
}

// Opening the dialog measures the image, and the image keeps the mean and
// deviation shown, also when the dialog is cancelled.
TEST(ImageEditDialog, ImageKeepsTheMeasuredMeanAndDeviation)
{
    auto image = Numbered(4, 2); // 0 .. 7
    // Population variance, dividing by 8 and not 7: the squares add up to 42, 42 / 8 = 5.25, and
    // the deviation is about 2.2913.
    double squares = 0.0;
    for (int v = 0; v < 8; ++v)
        squares += (v - 3.5) * (v - 3.5) / 8.0;
    EditWith(*image, [](QDialog*) {}, false);
    EXPECT_DOUBLE_EQ(image->Mean(), 3.5);
    EXPECT_NEAR(image->StandardDeviation(), std::sqrt(squares), 1e-6);
}

TEST(ImageEditDialog, FormFontsSizeAndTabOrder)
{
    auto image = Numbered(4, 4);
    QStringList chain;
    EditWith(*image, [&chain](QDialog* d) {
        EXPECT_EQ(d->size(), QSize(500, 465));
        EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "fixed";
        EXPECT_EQ(d->font().pointSize(), 11);
        EXPECT_EQ(testsupport::DialogTextProblems(d), QStringList()) << "the fixed size holds the form";
        for (const char* name : {"imageName", "calibrationX", "xEqualYcalibration", "pixel", "dataStorage", "buttonBox"})
            EXPECT_EQ(Child<QWidget>(d, name)->font().pointSize(), 8) << name;
        // The named widgets in the order Tab visits them.
        const QStringList named{"imageName", "calibrationX", "calibrationY", "xEqualYcalibration",
                                "realSpace", "reciprocalSpace", "reciprocalSpaceStorage", "realSpaceStorage",
                                "pixel", "inversePixel", "inverseNanometer", "angstrom",
                                "inverseAngstrom", "nanometer", "buttonBox"};
        QWidget* start = Child<QWidget>(d, "imageName");
        QWidget* w = start;
        // The focus chain is a ring, so the walk ends on returning to its start. It also passes
        // widgets outside the list, which are skipped.
        do {
            if (named.contains(w->objectName()) && !chain.contains(w->objectName()))
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w && w != start);
    }, false);
    EXPECT_EQ(chain, QStringList({"imageName", "calibrationX", "calibrationY", "xEqualYcalibration", "realSpace",
                                  "reciprocalSpace", "reciprocalSpaceStorage", "realSpaceStorage", "pixel",
                                  "inversePixel", "inverseNanometer", "angstrom", "inverseAngstrom", "nanometer",
                                  "buttonBox"}));
}

// A stack image adds the z row; the fixed form still holds every text.
TEST(ImageEditDialog, StackImageFormShowsZWhole)
{
    TImageStack stack;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stack.Add(new TStackImage(&stack, 4, 4, kPixelFloat32)));
    stack.SetCurrentImage(0);
    bool shown = false;
    EditWith(*stack.GetImage(0), [&shown](QDialog* d) {
        shown = true;
        EXPECT_TRUE(Child<QLineEdit>(d, "calibrationZ")->isVisibleTo(d));
        // For a stack image the depth is the number of images added, where a single image shows 1.
        EXPECT_EQ(Child<QLabel>(d, "depth")->text(), QStringLiteral("3"));
        EXPECT_EQ(testsupport::DialogTextProblems(d), QStringList());
    }, false);
    EXPECT_TRUE(shown);
}
