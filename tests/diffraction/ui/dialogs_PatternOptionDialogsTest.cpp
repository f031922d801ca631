// The option dialogs of a diffraction pattern as a user meets them: typed fields,
// boxes, OK and Cancel pressed on the dialog the window's command opens. What they
// show, what OK writes, the values they refuse (naming the field, nothing written)
// and what the boxes do at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "diffraction/LatticeFixtures.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionOptionDialogs.h"
#include "diffraction/ui/PatternOptionDialogs.h"
#include "support/TestSupport.h"

namespace pattern_dialogs_test {

// Cubic a = 4 A, one copper atom: reciprocal axes of 1/4 A^-1.
struct TCubicPattern {
    // Declared before the pattern, which is built on a raw pointer to this crystal: members are
    // destroyed in reverse order, so the crystal outlives the lattice.
    lattice_fixtures::TCrystalHolder holder =
        lattice_fixtures::MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    std::unique_ptr<TRecipLattice> pattern;
    explicit TCubicPattern(int kind)
    {
        pattern = std::make_unique<TRecipLattice>(holder.crystal.get(), kind, false);
        pattern->SetVoltage(200);
        const double zone[4] = {0, 0, 1, 0};
        pattern->SetZoneAxis(zone);
    }
};

// Null when the dialog has no line edit of that object name. TypeInto checks for this.
QLineEdit* FieldOf(QDialog* d, const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name)); }

// Types into a field as the user does: the old text selected and replaced.
void TypeInto(QDialog* d, const char* name, const QString& text)
{
    // Key events go through the line edit's own handling, so textEdited is emitted, which setText
    // would not do. It comes once for each change: typing "10" passes through an empty field and
    // "1" first, and linked fields follow each of these states. The tests look only at the last
    // one.
    QLineEdit* e = FieldOf(d, name);
    ASSERT_NE(e, nullptr) << name;
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

void PressButton(QDialog* d, QDialogButtonBox::StandardButton which)
{
    // An ASSERT in a void helper ends the helper alone; the test that called it runs on with the
    // failure recorded.
    auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
}

// Answers the next dialog with a function of the test, then returns its result.
struct TAnswer {
    // The hook stands in for the user. The act presses a button itself, and the hook then hands
    // back whatever result that left in the dialog. After a refused OK the result is still 0,
    // which is QDialog::Rejected, so the run counts as not accepted although Cancel was never
    // pressed.
    explicit TAnswer(std::function<void(QDialog*)> act)
    {
        SetModalDialogHook([act](QDialog* d) {
            act(d);
            return d->result();
        });
    }
    // Takes the hook away with the scope, since the test's act usually captures locals by
    // reference that must not be used after it.
    ~TAnswer() { SetModalDialogHook({}); }
};

} // namespace pattern_dialogs_test

using namespace pattern_dialogs_test;

// Three groups of fields describe one tilt: theta and phi, the rotations about X and Y, and the
// direction in h, k, l. Each group is typed into in turn and the others are read back. The texts
// go into a list inside the act and are compared after the dialog has closed, so the order of the
// entries matters: 0 and 1 are the zone, 2 to 4 the first tilt, 5 and 6 the next two, 7 and 8 the
// new zone.
TEST(KCBEDPatternOptionsDialog, LinkedTiltFieldsFollowWhatIsTyped)
{
    TCubicPattern c(TRecipLattice::kKinematicalCBED);
    QStringList seen;
    TAnswer answer([&](QDialog* d) {
        auto text = [d](const char* n) { return FieldOf(d, n)->text(); };
        seen << text("zoneU") + text("zoneV") + text("zoneW") << d->findChild<QLabel*>("currentZone")->text();
        TypeInto(d, "rotationTheta", "10");
        TypeInto(d, "rotationPhi", "0");
        // Phi 0 turns up as a rotation about Y alone, and as -9.85, not as -10.
        seen << text("rotationX") + " " + text("rotationY");
        // Along +X with sin(10)/lambda in units of a* = 1/4.
        seen << QString::asprintf("%.4f", 4 * std::sin(10 * M_PI / 180) / 0.025078041);
        seen << text("tiltDirectionH") + " " + text("tiltDirectionK") + " " + text("tiltDirectionL");
        // Y still holds the -9.85 derived from the first tilt. It is cleared first, so that X
        // alone decides theta 5 and phi -90.
        TypeInto(d, "rotationY", "0");
        TypeInto(d, "rotationX", "-5");
        seen << text("rotationTheta") + " " + text("rotationPhi");
        // A direction of (0 0 0) means no tilt, so both angles have to fall back to zero.
        TypeInto(d, "tiltDirectionH", "0");
        TypeInto(d, "tiltDirectionK", "0");
        TypeInto(d, "tiltDirectionL", "0");
        seen << text("rotationTheta") + " " + text("rotationPhi");
        // Gives the dialog a tilt again; without it the clearing by the new zone would have
        // nothing to show.
        TypeInto(d, "rotationTheta", "3");
        // Only U changes, so the zone becomes [1 0 1].
        TypeInto(d, "zoneU", "1");
        seen << text("rotationTheta") + text("rotationPhi") + text("tiltDirectionH") + text("rotationX");
        seen << text("xaxisH") + " " + text("xaxisK") + " " + text("xaxisL");
        PressButton(d, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(RunKCBEDPatternOptionsDialog(*c.pattern, nullptr));
    // Guards the indexing below: an act that ended early would leave the list short.
    ASSERT_EQ(seen.size(), 9);
    EXPECT_EQ(seen[0], QStringLiteral("001"));
    EXPECT_EQ(seen[1], QStringLiteral("[ 0, 0, 1 ]"));
    EXPECT_EQ(seen[2], QStringLiteral("0.00 -9.85"));
    const QStringList tilt = seen[4].split(' ');
    ASSERT_EQ(tilt.size(), 3);
    // Along the x-axis reflection the zone picked, (0 -1 0) or any other of {100}.
    int along = 0;
    // The expected size is about 27.70, from 4 * 0.17365 / 0.025078. Either sign is accepted, as
    // the x-axis may point both ways, but exactly one of the three indices may carry it.
    for (const QString& v : tilt)
        along += v == seen[3] || v == QLatin1Char('-') + seen[3];
    EXPECT_EQ(along, 1) << seen[4].toStdString();
    EXPECT_EQ(seen[5], QStringLiteral("5.00 -90.00"));
    EXPECT_EQ(seen[6], QStringLiteral("0.00 0.00"));
    EXPECT_EQ(seen[7], QStringLiteral("0000")) << "a new zone clears the tilt";
    // The shortest reflection of [1 0 1] lies in the zone.
    const QStringList x = seen.last().split(' ');
    // The zone law for [1 0 1] reads h + l = 0. For example (0 1 0) satisfies it.
    EXPECT_EQ(x[0].toInt() + x[2].toInt(), 0) << seen.last().toStdString();
    // With h + l = 0 already checked, h and k both zero would mean (0 0 0), which also obeys the
    // zone law but is no axis.
    EXPECT_NE(x[0].toInt() * x[0].toInt() + x[1].toInt() * x[1].toInt(), 0);
    EXPECT_EQ(c.pattern->zoneW, 1) << "Cancel writes nothing";
}

// Each value typed differs from the one the pattern starts with or is capped on the way, and the
// tilt is checked both as angles and as a vector in reciprocal space.
TEST(KCBEDPatternOptionsDialog, OkWritesEveryValueCapsTheLargestGAndTiltsThePattern)
{
    TCubicPattern c(TRecipLattice::kKinematicalCBED);
    TAnswer answer([&](QDialog* d) {
        TypeInto(d, "voltage", "300");
        TypeInto(d, "cameraLength", "520");
        TypeInto(d, "diskRadius", "0.05");
        // Far above the limit of 8 that this dialog puts on the largest g. The value is accepted
        // and reduced, not refused.
        TypeInto(d, "maxGVector", "150");
        TypeInto(d, "rotationTheta", "1");
        TypeInto(d, "rotationPhi", "90");
        // setChecked works on a disabled button too, where click() would do nothing. That matters
        // for the units below, which are disabled while d-spacings are off.
        d->findChild<QCheckBox*>("grayScale")->setChecked(true);
        d->findChild<QRadioButton*>("dspacingReciprocaUnits")->setChecked(true);
        PressButton(d, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(RunKCBEDPatternOptionsDialog(*c.pattern, nullptr));
    const TRecipLattice& p = *c.pattern;
    EXPECT_EQ(p.voltage, 300.0f);
    EXPECT_NEAR(p.wavelength, 0.019686, 1e-6);
    EXPECT_EQ(p.cameraLength, 520.0f);
    EXPECT_EQ(p.cbedDiskRadius, 0.05f);
    EXPECT_EQ(p.maxGVector, 8.0f);
    EXPECT_EQ(p.hMax, 33) << "table rebuilt for |g| < 8: 8/(1/4) + 1";
    EXPECT_TRUE(p.grayScale);
    EXPECT_TRUE(p.dspacingReciprocaUnits);
    // The tilt towards +Y of the frame (Y = [001] x x-axis), sin(1)/lambda long.
    const double t[3] = {p.tiltDirectionH, p.tiltDirectionK, p.tiltDirectionL};
    // The indices count in steps of a* = 1/4, so the division by 4 gives 1/A: 0.017452 / 0.019686
    // is about 0.887, or an index length of about 3.55. The wavelength is that of the 300 kV typed
    // in the same dialog, not of the 200 kV the pattern was built with.
    EXPECT_NEAR(std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) / 4, std::sin(M_PI / 180) / 0.019686, 1e-3);
    // The tilt lies in the plane normal to [001], which for this cell means l = 0.
    EXPECT_EQ(t[2], 0);
    EXPECT_NEAR(p.rotationTheta, 1, 1e-4);
    EXPECT_NEAR(p.rotationPhi, 90, 1e-4);
}

// Each case spoils one entry and expects one alert that carries the label of the field, an open
// dialog and an untouched pattern.
TEST(KCBEDPatternOptionsDialog, RefusesValuesThePatternCannotBeDrawnWith)
{
    const struct {
        const char* field;
        const char* text;
        // Part of the label that the alert has to contain, so that the user learns which entry to
        // correct.
        const char* named;
    } cases[] = {{"voltage", "0", "Microscope Voltage [kV]"},
                 {"voltage", "-200", "Microscope Voltage [kV]"},
                 {"cameraLength", "abc", "Camera Length [mm]"},
                 {"diskRadius", "0", "Disk Radius [1/A]"},
                 {"maxGVector", "0", "Maximum G-Vector [1/A]"},
                 {"zoneW", "0", "Zone Axis [uvw]"},
                 {"xaxisH", "0", "x-axis [hkl]"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.field);
        // A new pattern for each case, so that a value written by mistake in one cannot hide in
        // the next.
        TCubicPattern c(TRecipLattice::kKinematicalCBED);
        c.pattern->cameraLength = 150;
        testsupport::AlertRecorder alerts;
        bool stayedOpen = false;
        TAnswer answer([&](QDialog* d) {
            // The x-axis is refused only as (0 0 0), so all three indices are cleared. For the
            // zone one field is enough, since [0 0 1] becomes [0 0 0] with W alone.
            if (QByteArray(k.field) == "xaxisH")
                for (const char* n : {"xaxisH", "xaxisK", "xaxisL"})
                    TypeInto(d, n, "0");
            else
                TypeInto(d, k.field, k.text);
            // A valid entry next to the bad one. If OK wrote the fields one by one and stopped at
            // the error, this value could already be in the pattern.
            TypeInto(d, "minStructureFactor", "0.5");
            PressButton(d, QDialogButtonBox::Ok);
            stayedOpen = d->result() != QDialog::Accepted;
        });
        EXPECT_FALSE(RunKCBEDPatternOptionsDialog(*c.pattern, nullptr));
        EXPECT_TRUE(stayedOpen);
        // ASSERT, because the next line reads the first alert.
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].contains(QLatin1String(k.named))) << alerts.Alerts()[0].toStdString();
        EXPECT_EQ(c.pattern->voltage, 200.0f);
        EXPECT_EQ(c.pattern->cameraLength, 150.0f);
        EXPECT_NE(c.pattern->minStructureFactor, 0.5f) << "nothing written";
    }
}

// The boxes and the reset button write to the pattern when clicked, not on OK, so Cancel does not
// take them back.
TEST(KCBEDPatternOptionsDialog, BoxesAndResetActAtOnceAndOutliveCancel)
{
    TCubicPattern c(TRecipLattice::kKinematicalCBED);
    TRecipLattice& p = *c.pattern;
    // Starts ticked, so that the click below unticks it and has dependents to switch off.
    p.drawKikuchiLines = true;
    p.rotationX = 3;
    p.rotationTheta = 2;
    bool dependentsOff = false, unitsOff = false;
    TAnswer answer([&](QDialog* d) {
        auto* kikuchi = d->findChild<QCheckBox*>("drawKikuchiLines");
        EXPECT_TRUE(kikuchi->isChecked());
        kikuchi->click();
        dependentsOff = !d->findChild<QCheckBox*>("includeHOLZLines")->isEnabled() &&
                        !d->findChild<QCheckBox*>("indexKikuchiLines")->isEnabled();
        unitsOff = !d->findChild<QRadioButton*>("dspacingRealUnits")->isEnabled();
        // The object name is spelled this way in the dialog and the lookup has to match it.
        QTest::mouseClick(d->findChild<QPushButton*>("resetZonw"), Qt::LeftButton);
        PressButton(d, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(RunKCBEDPatternOptionsDialog(p, nullptr));
    EXPECT_TRUE(dependentsOff);
    EXPECT_TRUE(unitsOff) << "d-spacing units off while d-spacings are off";
    EXPECT_FALSE(p.drawKikuchiLines);
    EXPECT_EQ(p.rotationX, 0);
    EXPECT_EQ(p.rotationTheta, 0);
    double z[4];
    p.GetZoneAxisIndices(z);
    EXPECT_EQ(z[2], 1);
}

// The disk radius is shown and stored in whole pixels, and the spot-size factor is rescaled so
// that it follows the rounding.
TEST(ReciprocalPatternOptionsDialog, ShowsAndStoresWholePixelsAndLeavesTheLargestGUncapped)
{
    TCubicPattern c(TRecipLattice::kSAD);
    TRecipLattice& p = *c.pattern;
    p.cbedDiskRadius = 12.6f;
    p.diskRadius = 0.8f;
    p.cameraLength = 150;
    p.includeStructureFactors = false;
    const TRGBAColor spot = p.spotColor;
    QString shown, inverse;
    TAnswer answer([&](QDialog* d) {
        shown = FieldOf(d, "diskRadius")->text();
        inverse = FieldOf(d, "diskRadius2")->text();
        TypeInto(d, "maxGVector", "9");
        d->findChild<QCheckBox*>("includeStructureFactors")->setChecked(true);
        PressButton(d, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(RunReciprocalPatternOptionsDialog(p, nullptr, QStringLiteral("Settings for Reciprocal Lattice")));
    EXPECT_EQ(shown, QStringLiteral("13"));
    // 12.6 / 150 = 0.084: the reciprocal radius comes from the unrounded value, as 13 / 150 would
    // read 0.087.
    EXPECT_EQ(inverse, QStringLiteral("0.084"));
    EXPECT_EQ(p.cbedDiskRadius, 13.0f);
    // The stored radius grew from 12.6 to 13, so the factor grows in the same ratio, from 0.8 to
    // about 0.825.
    EXPECT_NEAR(p.diskRadius, 0.8 * 13 / 12.6, 1e-6);
    EXPECT_EQ(p.maxGVector, 9.0f) << "no cap in this dialog";
    // 9 / (1/4) + 1 = 37.
    EXPECT_EQ(p.hMax, 37) << "table rebuilt";
    EXPECT_TRUE(p.showSpotValues) << "structure factors alone turn the values on";
    EXPECT_FALSE(p.spotColorSet) << "an unchanged colour is no choice";
    EXPECT_EQ(p.spotColor.red, spot.red);

    // From no disk at all the spot-size factor has nothing to scale by: it stays.
    p.cbedDiskRadius = 0;
    // Setting the hook again replaces the act of the first answer, which is still in scope.
    TAnswer again([&](QDialog* d) {
        TypeInto(d, "diskRadius", "10");
        PressButton(d, QDialogButtonBox::Ok);
    });
    // Read after the first OK had rescaled it, so this is the value that has to survive the
    // second.
    const float factor = p.diskRadius;
    ASSERT_TRUE(RunReciprocalPatternOptionsDialog(p, nullptr));
    EXPECT_EQ(p.cbedDiskRadius, 10.0f);
    EXPECT_EQ(p.diskRadius, factor);
}

// Without a cap on the largest g, the dialog has to refuse a table that is too large before it
// allocates anything. The same 150 is accepted and reduced to 8 by the CBED dialog.
TEST(ReciprocalPatternOptionsDialog, RefusesATableThatCannotFitAndAZeroDisk)
{
    const struct {
        const char* field;
        const char* text;
        const char* named;
    } cases[] = {{"maxGVector", "150", "reflections"}, {"maxGVector", "0", "Maximum G-Vector"},
                 {"diskRadius", "0", "Central Disk Radius [px]"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        TCubicPattern c(TRecipLattice::kSAD);
        TRecipLattice& p = *c.pattern;
        // A valid disk, so that the cases about the largest g fail for that reason alone.
        p.cbedDiskRadius = 10;
        const float maxG = p.maxGVector;
        const std::size_t entries = p.reflections.size();
        testsupport::AlertRecorder alerts;
        TAnswer answer([&](QDialog* d) {
            TypeInto(d, k.field, k.text);
            TypeInto(d, "maxExcitationError", "0.5");
            PressButton(d, QDialogButtonBox::Ok);
        });
        EXPECT_FALSE(RunReciprocalPatternOptionsDialog(p, nullptr));
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].contains(QLatin1String(k.named))) << alerts.Alerts()[0].toStdString();
        EXPECT_EQ(p.maxGVector, maxG);
        // The table still has its old size, so the refusal came before any rebuilding.
        EXPECT_EQ(p.reflections.size(), entries);
        EXPECT_EQ(p.cbedDiskRadius, 10.0f);
        EXPECT_NE(p.maxExcitationError, 0.5f);
    }
    // The size is named: (2 * 601 + 1)^3 entries for |g| < 150 at a* = 1/4.
    TCubicPattern c(TRecipLattice::kSAD);
    c.pattern->cbedDiskRadius = 10;
    testsupport::AlertRecorder alerts;
    TAnswer answer([&](QDialog* d) {
        TypeInto(d, "maxGVector", "150");
        PressButton(d, QDialogButtonBox::Ok);
    });
    RunReciprocalPatternOptionsDialog(*c.pattern, nullptr);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    // 150 / (1/4) + 1 = 601, so each index runs from -601 to 601, which is 1203 values, and 1203
    // cubed is 1740992427.
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("1740992427"))) << alerts.Alerts()[0].toStdString();
}

TEST(DiffractionDataOutputOptionsDialog, FourExclusivePairsNoneChosenAtFirst)
{
    QStringList titles;
    // Cannot pass by accident: if the act never ran, -1 would remain and the comparison with 0
    // would fail.
    int checked = -1;
    bool exclusive = false;
    TAnswer answer([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Output Options"));
        EXPECT_EQ(d->findChild<QGroupBox*>("groupBox_5")->title(), QStringLiteral("Diffraction Data Output Options"));
        for (const char* box : {"groupBox", "groupBox_2", "groupBox_3", "groupBox_4"})
            titles << d->findChild<QGroupBox*>(QLatin1String(box))->title();
        checked = 0;
        for (QRadioButton* r : d->findChildren<QRadioButton*>())
            checked += r->isChecked();
        auto* first = d->findChild<QRadioButton*>("radioButton_3");
        auto* second = d->findChild<QRadioButton*>("radioButton_4");
        auto* other = d->findChild<QRadioButton*>("radioButton_5");
        // The order carries the test. The button of the other box is clicked between the two of
        // the pair, so the last click has to clear the first button and leave the other box alone.
        first->click();
        other->click();
        second->click();
        exclusive = !first->isChecked() && second->isChecked() && other->isChecked();
        PressButton(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(RunDiffractionDataOutputOptionsDialog(nullptr));
    EXPECT_EQ(titles, QStringList({"Amplitude/Intensity", "Phase", "h,k,l Indexing", "Numbers"}));
    EXPECT_EQ(checked, 0);
    EXPECT_TRUE(exclusive) << "each pair excludes within its box only";
}

namespace pattern_dialogs_test {

// Every label and box of a laid-out dialog narrower than its text needs (the
// text is clipped), by text.
QStringList ClippedTexts(QDialog* d)
{
    d->show(); // a hidden dialog's children keep their unlaid-out geometry
    // Lets the pending layout and show events run, so that the widths below are the final ones.
    QCoreApplication::processEvents();
    QStringList clipped;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        // minimumSizeHint follows the font and the text. Blank labels are skipped, as they have
        // nothing to cut off.
        if (!text.trimmed().isEmpty() && w->width() < w->minimumSizeHint().width())
            clipped << text;
        // A field narrower than the value it holds (").0000" for "0.0000").
        if (auto* e = qobject_cast<QLineEdit*>(w))
            if (e->isVisible() && e->width() < e->fontMetrics().horizontalAdvance(e->text()) + 8)
                clipped << e->objectName() + QLatin1Char('=') + e->text();
    }
    d->hide();
    return clipped;
}

} // namespace pattern_dialogs_test

// The dialogs' sizes were drawn for narrow fonts: with the fonts of this system
// they grow rather than clip labels ("Theta off Zone-Axis [deg]" read "Theta c").
TEST(PatternOptionDialogs, EveryDialogShowsItsLabelsWhole)
{
    const struct {
        const char* name;
        int kind;
        // Default arguments are not part of a function pointer's type, so the call through it has
        // to pass the title as well.
        bool (*run)(TRecipLattice&, QWidget*, const QString&);
    } cases[] = {{"kinematical CBED", TRecipLattice::kKinematicalCBED, RunKCBEDPatternOptionsDialog},
                 {"reciprocal lattice", TRecipLattice::kSAD, RunReciprocalPatternOptionsDialog},
                 {"SAD", TRecipLattice::kSAD, RunSADPatternOptionsDialog},
                 {"ring", TRecipLattice::kRing, RunRingPatternOptionsDialog}};
    for (const auto& c : cases) {
        TCubicPattern p(c.kind);
        QStringList clipped;
        bool opened = false;
        {
            // An inner scope, so that the hook is gone before the results are checked.
            TAnswer answer([&](QDialog* d) {
                opened = true;
                // Compared before ClippedTexts shows the dialog, so this is the size the dialog
                // was given when it was set up.
                const QSize need = d->layout()->minimumSize();
                EXPECT_GE(d->width(), need.width()) << c.name;
                EXPECT_GE(d->height(), need.height()) << c.name;
                clipped = ClippedTexts(d);
                PressButton(d, QDialogButtonBox::Cancel);
            });
            c.run(*p.pattern, nullptr, QString());
        }
        // Without this a dialog that never opened would pass with an empty list.
        EXPECT_TRUE(opened) << c.name;
        // Joined into one string, so that a failure prints the clipped texts themselves.
        EXPECT_EQ(clipped.join(QStringLiteral(" | ")).toStdString(), "") << c.name;
    }
}
