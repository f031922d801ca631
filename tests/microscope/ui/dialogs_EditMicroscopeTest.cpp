/*
 * Drives the microscope parameter dialog from code and compares its fields, alerts and results
 * with the TMicroscope it edits. Some tests build TEditMicroscopeDialog directly, fill fields by
 * name and call accept(); others go through RunMicroscopeDialog, where a DialogAnswer handler
 * takes the user's place while the dialog runs. The context hands in the cell, gMax and the
 * defocus callback; the cell goes in as a pointer, so it has to outlive the dialog. Typing and
 * accepting are checked apart, because a typed voltage reaches the microscope before OK.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeUiSupport.h"
#include "microscope/ui/TEditMicroscopeDialog.h"
#include "microscope/ui/TPhasePlateEditDialog.h"
#include "tests/support/TestSupport.h"

namespace editmicroscopetest {

// setText() alone does not emit textEdited, which Qt reserves for input by the user. Emitting it
// by hand runs the conversions between fields that happen while typing; plain setText() is enough
// where a test just calls accept() afterwards.
void Type(QLineEdit* e, const QString& text)
{
    e->setText(text);
    emit e->textEdited(text);
}

TMicroscope Fresh()
{
    TMicroscope m;
    m.SetVoltage(300);
    return m;
}

} // namespace editmicroscopetest

using namespace editmicroscopetest;
using microscopeui::DialogAnswer;

TEST(EditMicroscopeDialog, LabelsHeadingsAndGroupsOfTheForm)
{
    TMicroscope m = Fresh();
    TMicroscopeDialogContext context;
    TEditMicroscopeDialog d(m, context);
    QStringList texts;
    for (QLabel* l : d.findChildren<QLabel*>())
        texts << l->text();
    for (QGroupBox* g : d.findChildren<QGroupBox*>())
        texts << g->title();
    for (const char* expected :
         {"Cs(3) [mm]", "Cs(5) [mm]", "Obj. apert. rad. [\u00c5-1]:", "Inner", "Outer", "h", "k", "Mag.",
          "Angle\u00b0", "Center of Obj. Lens Aperture ", "Center of the Optic Axis         ", "Two Fold",
          "Three Fold", "Coma", "Magnitude", "Angle [\u00b0]\nw/horiz.", "Sigma along (a,b)",
          "Angle with x-axis [\u00b0]", "Astigmatism [\u00c5] / Coma", "Mechanical Vibration [\u00c5]",
          "Microscope and Lens Parameters"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // The form's size, kept on the screen, grown only where the fonts need more room.
    d.show();
    // 40 pixels of the available height are held back. On a 1024 x 400 area the room is 1024 x
    // 360, so 705 x 396 is cut to 705 x 360, and then widened again in either direction where the
    // minimum hint is larger.
    const QSize room = d.screen()->availableGeometry().size() - QSize(0, 40);
    EXPECT_EQ(d.size(), QSize(705, 396).boundedTo(room).expandedTo(d.minimumSizeHint()))
        << room.width() << "x" << room.height() << " min " << d.minimumSizeHint().width() << "x"
        << d.minimumSizeHint().height();
}

TEST(EditMicroscopeDialog, RangesAndTheOnePercentRule)
{
    testsupport::AlertRecorder alerts;
    TMicroscope m = Fresh();
    TMicroscopeDialogContext context;
    struct Case {
        const char* field;
        const char* text;
        const char* message;  // empty: accepted
    } cases[] = {
        {"voltage", "0", "Improper Value for the Voltage"},
        {"voltage", "abc", "Improper Value for the Voltage"},
        {"objectiveApertureInner", "-0.1", "Use Positive Value for Inner Lens Aperture"},
        {"objectiveApertureInner", "150", "Please Use Min Aperture Size of 0.0\u00c5-1"},
        {"comaAngle", "400", "Improper Value Coma"},
        {"astigmatism2FoldAngle", "-360", ""},
        {"minimumLensIntensity", "0.05", "Improper Value for min intensity"},
        {"minimumLensIntensity", "16", ""},
    };
    // Each case gets a new dialog on the same microscope, so a refused value must leave m fit for
    // the next dialog to start from.
    for (const Case& c : cases) {
        TEditMicroscopeDialog d(m, context);
        d.Field(c.field)->setText(QLatin1String(c.text));
        // Cleared after the text is set, so that front() below is the first alert raised by
        // accept() itself.
        alerts.Clear();
        d.accept();
        if (*c.message) {
            EXPECT_NE(d.result(), QDialog::Accepted) << c.field << " " << c.text;
            // A fatal check, because front() on an empty list is undefined.
            ASSERT_FALSE(alerts.Alerts().isEmpty()) << c.field;
            EXPECT_EQ(alerts.Alerts().front(), QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(d.result(), QDialog::Accepted) << c.field << " " << c.text;
        }
        // Holds after refused cases too: a voltage of "0" or "abc" must not leave an infinite or
        // undefined wavelength behind.
        EXPECT_TRUE(std::isfinite(m.wavelength) && m.wavelength > 0);
    }
    // Cs 0.6 mm: 0.605 is within 1 % of the stored value, 0.61 is not.
    {
        TEditMicroscopeDialog d(m, context);
        d.Field("cs3")->setText(QStringLiteral("0.605"));
        d.accept();
        // The field is in millimetres and cs3 in ångströms, 1 mm being 1e7 Å. 0.605 differs from
        // 0.6 by 0.005, under the limit of 0.006; 0.61 differs by 0.01 and is stored.
        EXPECT_FLOAT_EQ(m.cs3, 0.6e7f);
        EXPECT_FALSE(d.Changed());
    }
    {
        TEditMicroscopeDialog d(m, context);
        d.Field("cs3")->setText(QStringLiteral("0.61"));
        d.accept();
        EXPECT_FLOAT_EQ(m.cs3, 0.61e7f);
        EXPECT_TRUE(d.Changed());
    }
    // An increment against the direction of the series is refused after the beginning was stored.
    {
        TEditMicroscopeDialog d(m, context);
        d.Field("focusStart")->setText(QStringLiteral("-1000"));
        d.Field("focusEnd")->setText(QStringLiteral("1000"));
        d.Field("focusIncrement")->setText(QStringLiteral("-100"));
        alerts.Clear();
        d.accept();
        ASSERT_FALSE(alerts.Alerts().isEmpty());
        EXPECT_EQ(alerts.Alerts().front(), QStringLiteral("Improper Value for Defocus Increment"));
        EXPECT_FLOAT_EQ(m.focus, -1000);
        // accept() stores field by field, so the new beginning is kept while the end is still -600
        // and not the typed 1000.
        EXPECT_FLOAT_EQ(m.focusEnd, -600);
    }
    // Increment 0: the end follows the beginning and the range update runs.
    int updates = 0;
    TMicroscopeDialogContext counting;
    // The callback captures the local counter by reference, so it may run only while this test's
    // frame exists.
    counting.updateDefocusRange = [&] { ++updates; };
    {
        TEditMicroscopeDialog d(m, counting);
        d.Field("focusStart")->setText(QStringLiteral("-500"));
        d.Field("focusIncrement")->setText(QStringLiteral("0"));
        d.Field("focusEnd")->setText(QStringLiteral("500"));
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The typed end of 500 is dropped: with no increment the series is the single focus -500.
        EXPECT_FLOAT_EQ(m.focusEnd, -500);
        EXPECT_EQ(updates, 1);
    }
}

TEST(EditMicroscopeDialog, CentresConvertThroughTheCellAndATypedVoltageActsAtOnce)
{
    TMicroscope m = Fresh();
    TCellGeometry cell;
    // Three different axis lengths make a mix-up of a and b show in the numbers: h scales with 4
    // and k with 5.
    cell.SetCell(4, 5, 6, 90, 90, 90);
    TMicroscopeDialogContext context;
    context.cell = &cell;
    context.gMax = 2.0f;
    // The aperture starts above gMax. The field shows 1.98, which is 0.99 times the gMax of 2, and
    // the microscope holds that value even after Cancel.
    m.objectiveApertureOuter = 2.5f;
    DialogAnswer cancel([&](QDialog* dialog) {
        auto* d = static_cast<TEditMicroscopeDialog*>(dialog);
        EXPECT_EQ(d->Field("objectiveApertureOuter")->text(), QStringLiteral("1.980"));
        EXPECT_EQ(d->Field("opticAxisTilt")->text(), QStringLiteral("0.00"));
        // Tilt 10 mrad at azimuth 0 along a: h = a sin(0.01) / lambda, k = 0.
        Type(d->Field("opticAxisTilt"), QStringLiteral("10"));
        Type(d->Field("opticAxisAngle"), QStringLiteral("0"));
        // At 300 kV lambda is about 0.0197 Å, so h is about 4 x 0.0100 / 0.0197 = 2.03. The
        // tolerance of 0.006 covers rounding to two decimals.
        const double h = 4 * std::sin(0.01) / m.wavelength;
        EXPECT_NEAR(d->Field("opticAxisH")->text().toDouble(), h, 0.006);
        EXPECT_NEAR(d->Field("opticAxisK")->text().toDouble(), 0, 0.006);
        // And back: h = 0, k = 1 is a tilt of asin(lambda / b) towards b.
        Type(d->Field("opticAxisH"), QStringLiteral("0"));
        Type(d->Field("opticAxisK"), QStringLiteral("1"));
        // The factor 1000 turns radians into milliradians: asin(0.0197 / 5) is about 3.94 mrad.
        // The azimuth is 90 because b is perpendicular to a in this cell.
        EXPECT_NEAR(d->Field("opticAxisTilt")->text().toDouble(), 1000 * std::asin(m.wavelength / 5), 0.006);
        EXPECT_NEAR(d->Field("opticAxisAngle")->text().toDouble(), 90, 0.06);
        // A typed voltage reaches the microscope at once and clears the centres.
        Type(d->Field("voltage"), QStringLiteral("200"));
        EXPECT_EQ(d->Field("opticAxisK")->text(), QStringLiteral("0"));
        dialog->reject();
        return dialog->result();
    });
    // The return value reports a change to the microscope, not how the dialog was closed: the
    // typed 200 kV is already stored when reject() runs.
    EXPECT_TRUE(RunMicroscopeDialog(m, nullptr, context));  // changed although cancelled
    EXPECT_FLOAT_EQ(m.voltage, 200);
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(200, &lambda, &sigma);
    EXPECT_NEAR(m.wavelength, lambda, 1e-6);
    EXPECT_FLOAT_EQ(m.objectiveApertureOuter, 1.98f);
    EXPECT_FLOAT_EQ(m.opticAxisH, 0);  // fields only; Cancel stores none of them
}

// "Set/Edit..." opens the phase-plate editor on the specimen's cell: its
// "Overlay Simple Spot Pattern" draws the reflections a* apart (4 A cubic:
// 0.25 1/A, 32 pixels at g-max 1 across 256), not nothing.
TEST(EditMicroscopeDialog, PhasePlateEditorOverlaysTheSpecimensSpots)
{
    TMicroscope m = Fresh();
    TCellGeometry cell;
    cell.SetCell(4, 4, 4, 90, 90, 90);
    TMicroscopeDialogContext context;
    context.cell = &cell;
    context.gMax = 2.0f;
    QImage preview;
    // One handler answers two nested dialogs. Clicking editPhasePlate opens the second while the
    // first is still being answered, so the handler is entered again and tells them apart by
    // dynamic_cast.
    DialogAnswer answers([&](QDialog* dialog) {
        if (auto* d = dynamic_cast<TEditMicroscopeDialog*>(dialog)) {
            auto* edit = d->findChild<QPushButton*>(QStringLiteral("editPhasePlate"));
            EXPECT_TRUE(edit && edit->isEnabled());
            // EXPECT_TRUE does not stop the handler, so a missing button needs this guard before
            // the click.
            if (edit)
                edit->click();
            return int(QDialog::Rejected);
        }
        auto* plate = dynamic_cast<TPhasePlateEditDialog*>(dialog);
        if (!plate)
            return int(QDialog::Rejected);
        plate->findChild<QPushButton*>(QStringLiteral("createPhasePlate"))->click();
        // Sets the scale the pixel checks count on: 1 1/Å spans the 128 pixels from centre to
        // edge, so 0.25 1/Å is 32 pixels.
        plate->findChild<QDoubleSpinBox*>(QStringLiteral("gMaxDisk"))->setValue(1.0);
        auto* overlay = plate->findChild<QCheckBox*>(QStringLiteral("overlaySpotPattern"));
        EXPECT_TRUE(overlay->isEnabled());
        overlay->click();
        auto* disk = plate->findChild<QWidget*>(QStringLiteral("diskDisplay"));
        // The picture is copied out here because the dialog and its widgets do not outlast the
        // run.
        preview = disk->grab().toImage();
        return int(QDialog::Rejected);
    });
    RunMicroscopeDialog(m, nullptr, context);
    // Also catches a plate editor that never opened, since a null image has width 0. The
    // coordinates below hold for a width of 256 only.
    ASSERT_EQ(preview.width(), 256);
    // Red and green must stay below 200, which keeps a white or light grey background from
    // counting as blue.
    auto blue = [&](int x, int y) {
        const QColor c = preview.pixelColor(x, y);
        return c.blue() > 200 && c.red() < 200 && c.green() < 200;
    };
    EXPECT_TRUE(blue(128 + 32, 128)) << "no spot at a*";
    EXPECT_TRUE(blue(128, 128 + 32)) << "no spot at b*";
    EXPECT_TRUE(blue(128 + 32, 128 + 32));
    // 16 pixels are 0.125 1/Å, halfway between the centre and the first reflection.
    EXPECT_FALSE(blue(128 + 16, 128)) << "a spot between reflections";
}
