// The histogram-range dialog and the displacement-analysis dialog, filled and
// answered as a user does: texts typed into the fields, then OK or Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "peaks/ui/TCreatePeaksHistogramDialog.h"
#include "peaks/ui/TDisplacementAnalysisDialog.h"

namespace peak_histogram_dialog_test {

// The lookup goes by Qt object name. findChild gives null for a name the dialog does not have, and
// the result is used at once, so each name passed here has to match a QLineEdit in the dialog
// exactly.
QString FieldText(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QLatin1String(name))->text(); }
// setText puts the text in whole, without asking a validator, so a test can place text such as
// "abc" that keystrokes might not get past. It emits textChanged but not textEdited.
void Type(QDialog& d, const char* name, const QString& text)
{
    d.findChild<QLineEdit*>(QLatin1String(name))->setText(text);
}
// What a click on a checkable group box's title does.
void ClickGroupTitle(QGroupBox* box)
{
    box->setChecked(!box->isChecked());
    // setChecked emits toggled only, so clicked has to be emitted by hand for slots connected to
    // it. The box already carries its new state by then, as after a real click.
    emit box->clicked(box->isChecked());
}

} // namespace peak_histogram_dialog_test

using peak_histogram_dialog_test::FieldText;
using peak_histogram_dialog_test::Type;
using peak_histogram_dialog_test::ClickGroupTitle;

TEST(PeakHistogramDialog, ShowsTheRecordInSixSignificantDigits)
{
    struct Case {
        TPeakHistogramRecord record;
        const char *min, *max, *bins;
    };
    // Six significant digits turn 1234567 into 1.23457e+06, while -1.5 and 12.25 are short enough
    // to appear whole.
    const Case cases[] = {
        {{-1.5f, 12.25f, 10}, "-1.5", "12.25", "10"},
        {{1234567.0f, 0.0f, 0}, "1.23457e+06", "0", "0"},
    };
    for (const Case& c : cases) {
        // The dialog takes a pointer to a record it may write to, so each const case is copied
        // first.
        TPeakHistogramRecord r = c.record;
        TCreatePeaksHistogramDialog d(&r);
        EXPECT_EQ(d.windowTitle(), "Create Histogram of Data");
        EXPECT_EQ(FieldText(d, "minValue"), c.min);
        EXPECT_EQ(FieldText(d, "maxValue"), c.max);
        EXPECT_EQ(FieldText(d, "numBins"), c.bins);
    }
}

TEST(PeakHistogramDialog, OkWritesWhatWasTypedAndCancelNothing)
{
    TPeakHistogramRecord r{1.0f, 2.0f, 3};
    {
        TCreatePeaksHistogramDialog d(&r);
        Type(d, "minValue", "9");
        Type(d, "maxValue", "abc");
        Type(d, "numBins", "7");
        // All three fields hold new text here, one of them not a number, so the unchanged record
        // below shows that rejecting stores none of them.
        d.reject();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(r.minimum, 1.0f);
    EXPECT_EQ(r.maximum, 2.0f);
    EXPECT_EQ(r.numberOfBins, 3);
    {
        // Reversed range and 0 bins pass unchanged (letters are refused: see
        // the number-field test of the peak dialogs).
        TCreatePeaksHistogramDialog d(&r);
        Type(d, "minValue", "9.5");
        Type(d, "maxValue", "0");
        Type(d, "numBins", "0");
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(r.minimum, 9.5f);
    EXPECT_EQ(r.maximum, 0.0f);
    EXPECT_EQ(r.numberOfBins, 0);
}

// The displacement settings are one shared object that outlives each dialog. Resetting it before
// and after each test keeps the tests independent of their order and leaves defaults for whatever
// runs next.
class DisplacementDialog : public ::testing::Test {
protected:
    void SetUp() override { DisplacementSettings() = TDisplacementSettings(); }
    void TearDown() override { DisplacementSettings() = TDisplacementSettings(); }
    template <class T> static T* Find(QDialog& d, const char* name) { return d.findChild<T*>(QLatin1String(name)); }
};

TEST_F(DisplacementDialog, FirstOpeningShowsTheDefaults)
{
    // The values run ux, uy, vx, vy, ox, oy. The lattice fields show two decimals, so -0.126
    // appears as -0.13 and 4.0 as 4.00.
    TDisplacementLattice r{40.25, 0.5, -0.126, 40.6, 3.0, 4.0};
    TDisplacementAnalysisDialog d(&r);
    EXPECT_EQ(d.windowTitle(), "Analyze Displacements");
    EXPECT_EQ(FieldText(d, "ux"), "40.25");
    EXPECT_EQ(FieldText(d, "vx"), "-0.13");
    EXPECT_EQ(FieldText(d, "oy"), "4.00");
    EXPECT_EQ(FieldText(d, "maxDeviation"), "0.30");
    EXPECT_EQ(FieldText(d, "magnification"), "10.0");
    EXPECT_EQ(FieldText(d, "minValue"), "0.0");
    EXPECT_EQ(FieldText(d, "maxValue"), "10.0");
    EXPECT_EQ(Find<QLabel>(d, "minDisplacement")->text(), "0.0");
    EXPECT_EQ(Find<QLabel>(d, "maxDisplacement")->text(), "10.0");
    EXPECT_TRUE(Find<QRadioButton>(d, "plotDeviation")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(d, "averageAlongA")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(d, "verticalDisplacement")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(d, "horizontalDisplacement")->isChecked());
    EXPECT_TRUE(Find<QGroupBox>(d, "createImage")->isChecked());
    EXPECT_TRUE(Find<QGroupBox>(d, "drawArrowHeads")->isChecked());
    EXPECT_FALSE(Find<QGroupBox>(d, "averageAlongPlane")->isChecked());
    EXPECT_FALSE(Find<QGroupBox>(d, "saveDisplacements")->isChecked());
    // Both averaged plots depend on plane averaging, which is off by default, so they start
    // disabled.
    EXPECT_FALSE(Find<QRadioButton>(d, "plotAverageDeviation")->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>(d, "plotAverageDerivatives")->isEnabled());
}

// Plane averaging belongs to the displacement image: unchecking the image
// box takes the averaging controls with it.
TEST_F(DisplacementDialog, ImageBoxHoldsThePlaneAveraging)
{
    TDisplacementLattice r{10, 0, 0, 10, 0, 0};
    TDisplacementAnalysisDialog d(&r);
    auto* image = Find<QGroupBox>(d, "createImage");
    auto* planes = Find<QGroupBox>(d, "averageAlongPlane");
    EXPECT_TRUE(image->isAncestorOf(planes));
    // Averaging is off by default, which would leave its controls disabled anyway. Switching it on
    // first makes the later checks depend on the image box alone.
    planes->setChecked(true);
    EXPECT_TRUE(Find<QCheckBox>(d, "horizontalDisplacement")->isEnabled());
    image->setChecked(false);
    EXPECT_FALSE(planes->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(d, "horizontalDisplacement")->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>(d, "averageAlongB")->isEnabled());
}

TEST_F(DisplacementDialog, RoundedLatticeValuesKeepTheirPrecisionUnlessChangedByAHundredth)
{
    struct Case {
        const char* typed;
        double stored;
    };
    // The typed number is compared with the stored 12.3456, not with the 12.35 shown. 12.36 is
    // 0.0144 away, so it replaces the value, read in single precision; 12.34 is only 0.0056 away,
    // so the stored value stays.
    const Case cases[] = {{nullptr, 12.3456}, {"12.36", double(12.36f)}, {"12.34", 12.3456}};
    for (const Case& c : cases) {
        TDisplacementLattice r{12.3456, 0, 0, 10, 0, 0};
        TDisplacementAnalysisDialog d(&r);
        EXPECT_EQ(FieldText(d, "ux"), "12.35");
        if (c.typed)
            Type(d, "ux", QLatin1String(c.typed));
        d.accept();
        EXPECT_EQ(r.ax, c.stored) << (c.typed ? c.typed : "untouched");
        EXPECT_EQ(r.by, 10.0);
    }
}

TEST_F(DisplacementDialog, SettingsLastTheRunAndCancelKeepsThem)
{
    TDisplacementLattice r{10, 0, 0, 10, 0, 0};
    {
        TDisplacementAnalysisDialog d(&r);
        auto* planes = Find<QGroupBox>(d, "averageAlongPlane");
        // This has to come before the plot is chosen: click() does nothing on a disabled radio
        // button, and the averaged plots are disabled until the planes are on.
        ClickGroupTitle(planes); // the user's click enables the averaged plots
        EXPECT_TRUE(Find<QRadioButton>(d, "plotAverageDerivatives")->isEnabled());
        Find<QRadioButton>(d, "plotAverageDerivatives")->click();
        // The plot and direction buttons form separate exclusive groups, so this click leaves the
        // plot chosen just above checked; both choices are verified after OK.
        Find<QRadioButton>(d, "averageAlongB")->click();
        Find<QGroupBox>(d, "saveDisplacements")->setChecked(true);
        Type(d, "maxDeviation", "0.25");
        Type(d, "magnification", "20");
        d.accept();
    }
    // A reference, not a copy, so the checks further down see what the later dialogs store.
    const TDisplacementSettings& s = DisplacementSettings();
    EXPECT_EQ(s.plotMode, 2);
    EXPECT_EQ(s.averageAlong, 1);
    EXPECT_TRUE(s.averageAlongPlane);
    EXPECT_TRUE(s.saveDisplacements);
    EXPECT_EQ(s.maxDeviation, 0.25f);
    EXPECT_EQ(s.magnification, 20.0f);
    {
        // Next run: unchecking the planes disables the chosen plot but keeps it checked.
        TDisplacementAnalysisDialog d(&r);
        EXPECT_EQ(FieldText(d, "maxDeviation"), "0.25");
        auto* derivatives = Find<QRadioButton>(d, "plotAverageDerivatives");
        EXPECT_TRUE(derivatives->isChecked());
        // The accepted settings opened this dialog with the planes on, so this click turns them
        // off.
        ClickGroupTitle(Find<QGroupBox>(d, "averageAlongPlane"));
        EXPECT_FALSE(derivatives->isEnabled());
        EXPECT_TRUE(derivatives->isChecked());
        Type(d, "magnification", "99");
        d.reject();
    }
    EXPECT_EQ(s.magnification, 20.0f) << "Cancel keeps the settings accepted before";
    EXPECT_TRUE(s.averageAlongPlane);
    {
        TDisplacementAnalysisDialog d(&r);
        ClickGroupTitle(Find<QGroupBox>(d, "averageAlongPlane"));
        d.accept();
    }
    EXPECT_FALSE(s.averageAlongPlane);
    // The plot button was disabled when OK was pressed, yet its choice is stored all the same, so
    // mode 2 survives with averaging off.
    EXPECT_EQ(s.plotMode, 2);
}
