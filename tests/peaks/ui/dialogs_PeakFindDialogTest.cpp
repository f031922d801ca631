// The peak-finding criteria dialog in its image and volume forms: the
// defaults it derives from the data, the threshold presets of its two
// buttons, and the radius checks of OK.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <vector>

#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "support/TestSupport.h"

namespace peak_find_dialog_test {

// A ramp from low to high across the image.
TImage* Ramp(int w, int h, float low, float high)
{
    // The cast comes before the product, so the pixel count is computed as size_t and not as int.
    std::vector<float> v(std::size_t(w) * h);
    // Dividing by size - 1 puts low on the first pixel and high on the last: 40 x 30 from 10 to
    // 110 ends with 10 + 100 * 1199 / 1199 = 110. It needs at least two pixels, since one would
    // give 0 / 0.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = low + (high - low) * float(i) / float(v.size() - 1);
    // The caller owns the image; the tests put it straight into a unique_ptr.
    return new TImage(w, h, kPixelFloat32, v.data());
}

// Gives null when no line edit has that object name, so the names used here must match those set
// in the dialog.
QLineEdit* FindField(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QLatin1String(name)); }

} // namespace peak_find_dialog_test

using peak_find_dialog_test::FindField;
using peak_find_dialog_test::Ramp;

TEST(PeakFindDialog, ANewImageShowsDefaultsFromItsRange)
{
    std::unique_ptr<TImage> image(Ramp(40, 30, 10.0f, 110.0f));
    TPeakFindParameters record;
    TPeakFindDialog d(image.get(), &record);
    EXPECT_EQ(d.windowTitle(), "Peak Finding Criteria");
    // 80 % of the way up the range: 10 + 0.8 * (110 - 10) = 90.
    EXPECT_EQ(FindField(d, "lowerThreshold")->text(), "90");
    // Just above the largest value: 110 * 1.0001 = 110.011.
    EXPECT_EQ(FindField(d, "upperThreshold")->text(), QString::number(110.0 * 1.0001, 'g', 6));
    EXPECT_EQ(FindField(d, "cmRadius")->text(), "5");
    EXPECT_EQ(FindField(d, "minDistance")->text(), "8");
    EXPECT_EQ(FindField(d, "edgeDistance")->text(), "5");
    EXPECT_EQ(d.findChild<QLabel*>("estimatedMin")->text(), "10");
    EXPECT_EQ(d.findChild<QLabel*>("estimatedMax")->text(), "110");
    EXPECT_TRUE(d.findChild<QRadioButton*>("findMaxima")->isChecked());
    EXPECT_FALSE(d.findChild<QCheckBox*>("useCMRefinement")->isChecked());
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // OK also notes the image in the record, which was null before. The second dialog below is
    // opened with that same image.
    EXPECT_EQ(record.image, image.get());
    EXPECT_FLOAT_EQ(record.lowerThreshold, 90.0f);
    EXPECT_EQ(record.cmRadius, 5);

    // Accepted once, the same image shows the record again.
    record.lowerThreshold = 42.0f;
    // 42 and 3 differ from the derived 90 and 8, so the second dialog can show them only by
    // reading the record.
    record.minDistance = 3;
    TPeakFindDialog again(image.get(), &record);
    EXPECT_EQ(FindField(again, "lowerThreshold")->text(), "42");
    EXPECT_EQ(FindField(again, "minDistance")->text(), "3");
}

TEST(PeakFindDialog, TheEstimatesShowWhole)
{
    // Ranges chosen for long texts: a sign with many decimals, exponents such as -1.23457e-05, and
    // six-digit numbers.
    const struct {
        float low, high;
    } ranges[] = {{-0.0857872f, 0.123457f}, {-1.23457e-05f, -1.23456e-05f}, {-123457.0f, 987654.0f}};
    for (const auto& r : ranges) {
        std::unique_ptr<TImage> image(Ramp(40, 30, r.low, r.high));
        TPeakFindParameters record;
        TPeakFindDialog d(image.get(), &record);
        // The layout gives the labels their final sizes only once the dialog is shown and its
        // events are handled.
        d.show();
        QCoreApplication::processEvents();
        for (const char* name : {"estimatedMin", "estimatedMax"}) {
            const QLabel* value = d.findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(value, nullptr);
            // The label must be at least as wide as its text, or the number would be cut off.
            EXPECT_GE(value->contentsRect().width(), value->fontMetrics().horizontalAdvance(value->text()))
                << name << " " << value->text().toStdString();
            // The label's corner is mapped to dialog coordinates because its own position is
            // relative to its parent widget.
            EXPECT_TRUE(d.rect().contains(QRect(value->mapTo(&d, QPoint(0, 0)), value->size())))
                << name << " " << value->text().toStdString();
        }
        d.reject();
    }
}

TEST(PeakFindDialog, PresetsWriteTheRecordAtOnceEvenOnTheCheckedButton)
{
    std::unique_ptr<TImage> image(Ramp(16, 16, -20.0f, 80.0f));
    TPeakFindParameters record;
    TPeakFindDialog d(image.get(), &record);
    auto* maxima = d.findChild<QRadioButton*>("findMaxima");
    ASSERT_TRUE(maxima->isChecked());
    // A value no preset would give here, so the check below proves that the click replaced it.
    FindField(d, "upperThreshold")->setText(QStringLiteral("1"));
    // Clicking a radio button that is already checked emits clicked but not toggled, so the preset
    // has to respond to the click itself.
    maxima->click();
    EXPECT_FLOAT_EQ(record.upperThreshold, 80.0f + 0.8f);
    // The range is 80 - (-20) = 100, so the lower threshold is -20 + 80 = 60. The upper one lies
    // 0.8 above the maximum.
    EXPECT_FLOAT_EQ(record.lowerThreshold, -20.0f + 0.8f * 100.0f);
    EXPECT_EQ(FindField(d, "upperThreshold")->text(), "80.8");
    d.findChild<QRadioButton*>("findMinima")->click();
    // The mirror image for minima: the lower threshold goes 0.2 below the minimum, to -20.2, and
    // the upper one 80 % of the range below the maximum, to 0.
    EXPECT_FLOAT_EQ(record.lowerThreshold, -20.0f - 0.2f);
    EXPECT_FLOAT_EQ(record.upperThreshold, 80.0f - 80.0f);
    d.reject();
    EXPECT_FLOAT_EQ(record.lowerThreshold, -20.2f) << "Cancel keeps what the presets wrote";
}

TEST(PeakFindDialog, RadiiAreCheckedAgainstHalfTheImage)
{
    // storedRadius is compared only in accepted rows; the 0 in the refused ones is a filler.
    struct Case {
        int w, h;
        const char* radius;
        const char* distance;
        bool accepted;
        int alerts;
        std::int16_t storedRadius;
    };
    // The limit is half the shorter side, 30 / 2 = 15, except for a single row, where it is 40 / 2
    // = 20. In the last row 2.5 is below the limit, yet the record receives 0.
    const Case cases[] = {
        {40, 30, "15", "15", true, 0, 15},    // the limit itself
        {40, 30, "15.5", "15", false, 1, 0},  // above it by a fraction
        {40, 30, "16", "-1", false, 2, 0},    // both refused, both said
        {40, 1, "20", "20", true, 0, 20},     // one row: half the longer side
        {40, 30, "2.5", "4", true, 0, 0},     // passes the check, stored as a whole number
    };
    for (const Case& c : cases) {
        std::unique_ptr<TImage> image(Ramp(c.w, c.h, 0.0f, 1.0f));
        TPeakFindParameters record;
        TPeakFindDialog d(image.get(), &record);
        FindField(d, "cmRadius")->setText(QLatin1String(c.radius));
        FindField(d, "minDistance")->setText(QLatin1String(c.distance));
        // Created after the fields are filled, so it counts only what OK reports.
        testsupport::AlertRecorder alerts;
        d.accept();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted) << c.w << "x" << c.h << " " << c.radius;
        EXPECT_EQ(alerts.Alerts().size(), c.alerts) << c.radius;
        if (c.accepted) {
            EXPECT_EQ(record.cmRadius, c.storedRadius) << c.radius;
        } else {
            // An accepted OK stores the image, so a pointer that is still null shows that the
            // record was not written.
            EXPECT_EQ(record.image, nullptr) << "a refused OK writes nothing";
            EXPECT_EQ(FindField(d, "cmRadius")->text(), QString::number(record.cmRadius)) << "reset to the record";
        }
    }
}

TEST(PeakFindDialog, VolumeFormSearchesMaximaWithFixedRadii)
{
    // 8 x 100 x 3 voxels: half the narrow side is below the fixed radius 5,
    // which must not make the dialog impossible to accept.
    for (float sign : {1.0f, -1.0f}) {
        // With sides of 8 and 100, half the shorter one is 4, less than the fixed radius of 5, so
        // the image form's limit would refuse it.
        TImage3D volume(8, 100, 3, 1);
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 8; ++x)
                    *volume.GetData()->At(x, y, z) = sign * float(1 + x + y + z);
        TPeakFindParameters record;
        TPeakFindDialog d(&volume, &record);
        EXPECT_FALSE(FindField(d, "cmRadius")->isEnabled());
        EXPECT_FALSE(FindField(d, "minDistance")->isEnabled());
        // The volume form has its own defaults: 0 and 2 where the image form shows 8 and 5.
        EXPECT_EQ(FindField(d, "minDistance")->text(), "0");
        EXPECT_EQ(FindField(d, "edgeDistance")->text(), "2");
        EXPECT_FALSE(d.findChild<QRadioButton*>("findMinima")->isEnabled());
        // isHidden() is used because the dialog is never shown: isVisible() would be false for
        // every child, hidden on purpose or not.
        EXPECT_TRUE(d.findChild<QCheckBox*>("createBinaryPeakImage")->isHidden());
        d.accept();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        // The volume form leaves the image pointer null even after OK, unlike the image form.
        EXPECT_EQ(record.image, nullptr);
        EXPECT_EQ(record.minDistance, 0);
        // Maxima: the window lies below the largest value, whatever its sign.
        const float max = sign > 0 ? 110.0f : -1.0f;
        EXPECT_LT(record.lowerThreshold, record.upperThreshold);
        EXPECT_LT(record.lowerThreshold, max);
        // In the negated volume the largest value is -1, and multiplying it by a factor such as
        // 1.0001 would give -1.0001, which is below it. The margin has to be added upwards
        // whatever the sign.
        EXPECT_GT(record.upperThreshold, max);
    }
}
