// The SAD and ring pattern options dialogs as a user meets them: what they
// show on opening, what typing and the boxes do at once, what OK stores and
// when it re-orients, what Cancel leaves behind, and the values refused.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "core/ui/SmallWidgets.h"
#include "diffraction/LatticeFixtures.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternOptionDialogs.h"
#include "support/TestSupport.h"

namespace sad_ring_dialogs_test {

// Relativistic electron wavelength (A) from the physical constants.
double WavelengthFromConstants(double kilovolts)
{
    // The de Broglie wavelength with the relativistic factor 1 + eV / (2mc^2), and 1e10 to turn
    // metres into A. At 200 kV the factor is 1 + 200 / 1022, about 1.196, and the wavelength is
    // about 0.02508 A; without the factor it would be about 0.0274. Computed here from the
    // constants so that the tests do not compare the pattern's formula with itself.
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * kilovolts * 1000.0;
    return h / std::sqrt(2.0 * m * eV * (1.0 + eV / (2.0 * m * c * c))) * 1e10;
}

// Primitive cube a = 4 A: reciprocal axes of 1/4 A^-1.
struct TPattern {
    // Has to stay above the lattice, which is built on a raw pointer to the crystal and is
    // therefore destroyed first.
    lattice_fixtures::TCrystalHolder holder =
        lattice_fixtures::MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    std::unique_ptr<TRecipLattice> p;
    explicit TPattern(int kind)
    {
        p = std::make_unique<TRecipLattice>(holder.crystal.get(), kind, false);
        p->SetVoltage(200);
        const double zone[4] = {0, 0, 1, 0};
        p->zoneW = 1;
        p->SetZoneAxis(zone);
    }
};

// Finds a child by object name and class together: a widget with the right name but another class
// counts as missing too.
template <class W>
W* Child(QDialog* d, const char* name)
{
    W* w = d->findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QString Text(QDialog* d, const char* name) { return Child<QLineEdit>(d, name)->text(); }

void Type(QDialog* d, const char* name, const QString& text)
{
    // Typed as key events, so that the dialog sees the textEdited signals a user would cause, one
    // for each character. The field is emptied first.
    QLineEdit* e = Child<QLineEdit>(d, name);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

void Press(QDialog* d, QDialogButtonBox::StandardButton which)
{
    // click() runs the connected slots before it returns, so the dialog's result and any alert can
    // be read right afterwards.
    Child<QDialogButtonBox>(d, "buttonBox")->button(which)->click();
}

// Runs the pattern's dialog with the test acting on it; the dialog's answer.
// Colour choosers that open meanwhile are cancelled.
bool RunWith(TRecipLattice& p, const std::function<void(QDialog*)>& act)
{
    // Captures by reference, which holds because the hook is removed again before this function
    // returns.
    SetModalDialogHook([&](QDialog* d) {
        // A colour chooser opens from inside the act and reaches the same hook. It has to be told
        // apart first, or the act would run a second time on a dialog without the expected fields.
        // The cast keeps both return types of the lambda at int.
        if (dynamic_cast<QColorDialog*>(d))
            return int(QDialog::Rejected);
        act(d);
        return d->result();
    });
    // The dialog follows the kind of the pattern: the tests below get the SAD options for kSAD and
    // the ring options for kRing.
    const bool accepted = RunPatternOptionsDialog(p, nullptr);
    SetModalDialogHook({});
    return accepted;
}

} // namespace sad_ring_dialogs_test

using namespace sad_ring_dialogs_test;

// What the dialog shows on opening belongs to the pattern; what it proposes while a zone is typed
// belongs to the fields alone. Both runs end with Cancel.
TEST(SADPatternOptionsDialog, OpensWithThePatternAndProposesAnXAxisWhileTyping)
{
    TPattern t(TRecipLattice::kSAD);
    const double x[4] = {1, 0, 0, 0};
    t.p->SetXAxis(x);
    t.p->minStructureFactor = 0.1f;
    RunWith(*t.p, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("SAD Pattern Options"));
        // 618 x 452, grown where the fonts need more: no row is squeezed.
        EXPECT_GE(d->width(), 618);
        EXPECT_GE(d->height(), 452);
        EXPECT_GE(d->width(), d->layout()->minimumSize().width());
        EXPECT_GE(d->height(), d->layout()->minimumSize().height());
        // The pattern's own x-axis, although filling the zone proposed another.
        EXPECT_EQ(Text(d, "xaxisH") + Text(d, "xaxisK") + Text(d, "xaxisL"), QStringLiteral("100"));
        EXPECT_EQ(Child<QLabel>(d, "currentZone")->text(), QStringLiteral("[0,0,1]"));
        EXPECT_EQ(Text(d, "cameraLength"), QStringLiteral("150"));
        EXPECT_EQ(Text(d, "voltage"), QStringLiteral("200"));
        EXPECT_EQ(Text(d, "maxExcitationError"), QStringLiteral("0.025"));
        EXPECT_EQ(Text(d, "minStructureFactor"), QStringLiteral("0.1"));
        // Along [110] the shortest reflection of the zone is (00+-1), 0.25 1/A.
        Type(d, "zoneU", QStringLiteral("1"));
        Type(d, "zoneV", QStringLiteral("1"));
        Type(d, "zoneW", QStringLiteral("0"));
        EXPECT_EQ(Text(d, "xaxisH"), QStringLiteral("0"));
        EXPECT_EQ(Text(d, "xaxisK"), QStringLiteral("0"));
        // Both signs are equally short, so either may be proposed.
        EXPECT_EQ(std::abs(Text(d, "xaxisL").toInt()), 1);
        // The label still names the zone of the pattern, not the one being typed.
        EXPECT_EQ(Child<QLabel>(d, "currentZone")->text(), QStringLiteral("[0,0,1]"));
        Press(d, QDialogButtonBox::Cancel);
    });
    // A zone without a qualifying reflection proposes (000).
    t.p->minStructureFactor = 1e9f;
    RunWith(*t.p, [](QDialog* d) {
        Type(d, "zoneU", QStringLiteral("1"));
        EXPECT_EQ(Text(d, "xaxisH") + Text(d, "xaxisK") + Text(d, "xaxisL"), QStringLiteral("000"));
        Press(d, QDialogButtonBox::Cancel);
    });
}

// OK runs twice. The first time no field is touched, and the orientation has to survive; the
// second time the zone is new, and the pattern has to turn to it.
TEST(SADPatternOptionsDialog, OkStoresTheValuesAndReorientsOnlyWhenTheOrientationChanged)
{
    TPattern t(TRecipLattice::kSAD);
    // Turned off the zone by the mouse; the zone fields still read [001].
    t.p->RotateByAngleAboutAxis(3.0f, 0);
    double turned[4];
    t.p->GetBeamDirection(turned);
    // A wrong wavelength put in on purpose. OK has to derive it from the voltage again, even when
    // the voltage field was not edited.
    t.p->wavelength = 0.5f;
    EXPECT_TRUE(RunWith(*t.p, [](QDialog* d) { Press(d, QDialogButtonBox::Ok); }));
    double after[4];
    t.p->GetBeamDirection(after);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(after[i], turned[i], 1e-9) << "nothing changed: no re-orientation";
    EXPECT_NEAR(t.p->wavelength, WavelengthFromConstants(200), 2e-6);
    EXPECT_TRUE(t.p->needsRedraw);

    const int hMaxBefore = t.p->hMax;
    EXPECT_TRUE(RunWith(*t.p, [](QDialog* d) {
        Type(d, "zoneU", QStringLiteral("1"));
        Type(d, "zoneV", QStringLiteral("1"));
        Type(d, "zoneW", QStringLiteral("1"));
        Type(d, "voltage", QStringLiteral("300"));
        // Above the limit, so OK stores 8 instead.
        Type(d, "maxGVector", QStringLiteral("12"));
        Type(d, "cameraLength", QStringLiteral("300"));
        Child<QCheckBox>(d, "indexDiffractionSpots")->click();
        Child<QCheckBox>(d, "lockCameraLength")->click();
        Press(d, QDialogButtonBox::Ok);
    }));
    double zone[4];
    t.p->GetZoneAxisIndices(zone);
    // The indices come back as doubles computed from the orientation, so they are rounded before
    // they are compared.
    EXPECT_EQ(std::lround(zone[0]), 1);
    EXPECT_EQ(std::lround(zone[1]), 1);
    EXPECT_EQ(std::lround(zone[2]), 1);
    EXPECT_EQ(t.p->maxGVector, 8.0f);
    EXPECT_GT(t.p->hMax, hMaxBefore) << "a new largest g rebuilds the table";
    EXPECT_NEAR(t.p->wavelength, WavelengthFromConstants(300), 2e-6);
    EXPECT_NEAR(t.p->wavelength, 0.019686, 1e-6);
    EXPECT_EQ(t.p->cameraLength, 300.0f);
    EXPECT_TRUE(t.p->indexDiffractionSpots);
    EXPECT_TRUE(t.p->lockCameraLength);
    // The stored x-axis is perpendicular to the zone.
    EXPECT_EQ(t.p->xaxisH + t.p->xaxisK + t.p->xaxisL, 0.0);
}

TEST(SADPatternOptionsDialog, RefusesValuesNoPatternCanBeDrawnWithAndStoresNothing)
{
    struct TCase {
        const char* field;
        const char* text;
    };
    const TCase cases[] = {{"voltage", "abc"},        {"voltage", "-200"},         {"cameraLength", "0"},
                           {"maxGVector", "0"},       {"maxExcitationError", "0"}, {"diskRadius", "-1"},
                           {"rotationX", "nan"},      {"zoneW", "0"}};
    for (const TCase& c : cases) {
        TPattern t(TRecipLattice::kSAD);
        testsupport::AlertRecorder alerts;
        bool stillOpen = false;
        const bool accepted = RunWith(*t.p, [&](QDialog* d) {
            // A valid change typed before the bad one, to show that a refusal stores nothing at
            // all. In the cameraLength case the bad text replaces it.
            Type(d, "cameraLength", QStringLiteral("222"));
            Type(d, c.field, QString::fromLatin1(c.text));
            Press(d, QDialogButtonBox::Ok);
            // Has to be read before Cancel, which closes the dialog and leaves Rejected as the
            // result in any case.
            stillOpen = d->result() != QDialog::Accepted;
            Press(d, QDialogButtonBox::Cancel);
        });
        EXPECT_FALSE(accepted) << c.field << " " << c.text;
        EXPECT_TRUE(stillOpen) << c.field;
        // Exactly one: the refused OK raises it and the Cancel after it adds none.
        ASSERT_EQ(alerts.Alerts().size(), 1) << c.field << " " << c.text;
        EXPECT_EQ(t.p->cameraLength, 150.0f) << c.field;
        EXPECT_EQ(t.p->voltage, 200.0f) << c.field;
    }
}

// Cancel gives up only what waits for OK. The two boxes, the reset and the mark on the colour have
// reached the pattern by then.
TEST(SADPatternOptionsDialog, ResetAndTheTogglesActAtOnceAndOutliveCancel)
{
    TPattern t(TRecipLattice::kSAD);
    t.p->showDSpacings = true;
    // Turns the beam off [001], so that the reset has something to undo.
    t.p->RotateByAngleAboutAxis(5.0f, 1);
    EXPECT_FALSE(RunWith(*t.p, [](QDialog* d) {
        EXPECT_TRUE(Child<QRadioButton>(d, "dspacingRealUnits")->isEnabled());
        Child<QCheckBox>(d, "showDSpacings")->click();
        EXPECT_FALSE(Child<QRadioButton>(d, "dspacingRealUnits")->isEnabled());
        Child<QCheckBox>(d, "drawKikuchiLines")->click();
        // Compares the two states instead of expecting a fixed value, so the rule holds whichever
        // way the click turned the box.
        EXPECT_EQ(Child<QCheckBox>(d, "includeHOLZLines")->isEnabled(), Child<QCheckBox>(d, "drawKikuchiLines")->isChecked());
        QTest::mouseClick(Child<QPushButton>(d, "resetZonw"), Qt::LeftButton);
        // The reset writes the label with spaces, unlike the [0,0,1] shown on opening.
        EXPECT_EQ(Child<QLabel>(d, "currentZone")->text(), QStringLiteral("[ 0, 0, 1 ]"));
        // A colour chooser cancelled still marks the colour as the user's.
        Child<TColorButton>(d, "spotColor")->click();
        Press(d, QDialogButtonBox::Cancel);
    }));
    EXPECT_FALSE(t.p->showDSpacings);
    EXPECT_FALSE(t.p->drawKikuchiLines);  // on by default for SAD, unticked
    EXPECT_TRUE(t.p->spotColorSet);
    double beam[4];
    t.p->GetBeamDirection(beam);
    EXPECT_NEAR(beam[0], 0.0, 1e-9);
    EXPECT_NEAR(beam[1], 0.0, 1e-9);
    // The sign is left open: the beam may run along or against the axis.
    EXPECT_NEAR(std::abs(beam[2]), 1.0, 1e-9);
}

// Two pairs of radio buttons depend on one box: arcs or semicircles need partial rings, and the
// right or left side needs semicircles as well.
TEST(RingPatternOptionsDialog, ShapeButtonsFollowTheirRules)
{
    TPattern t(TRecipLattice::kRing);
    t.p->maxGVector = 2.0f;
    t.p->minStructureFactor = 0.1f;
    t.p->drawPartialRings = false;
    t.p->drawArcs = true;
    RunWith(*t.p, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Ring Pattern Options"));
        EXPECT_EQ(Text(d, "maxGVector"), QStringLiteral("2.000"));
        EXPECT_EQ(Text(d, "minStructureFactor"), QStringLiteral("0.10"));
        // One digit for each button in the order arcs, semicircles, right, left; "1100" means that
        // only the first pair can be used.
        auto enabled = [d] {
            QString s;
            for (const char* n : {"drawArcs", "drawSemiCircles", "drawRightSideCircles", "drawLeftSideCircles"})
                s += Child<QRadioButton>(d, n)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            return s;
        };
        EXPECT_EQ(enabled(), QStringLiteral("0000"));
        Child<QCheckBox>(d, "drawPartialRings")->click();  // with arcs: sides stay off
        EXPECT_EQ(enabled(), QStringLiteral("1100"));
        Child<QRadioButton>(d, "drawSemiCircles")->click();
        EXPECT_EQ(enabled(), QStringLiteral("1111"));
        Child<QRadioButton>(d, "drawLeftSideCircles")->click();
        Child<QRadioButton>(d, "drawArcs")->click();
        EXPECT_EQ(enabled(), QStringLiteral("1100"));
        // The pairs are independent: choosing arcs kept Left Side.
        EXPECT_TRUE(Child<QRadioButton>(d, "drawLeftSideCircles")->isChecked());
        // Leaves the dialog on semicircles while the pattern has arcs, so that the check after
        // Cancel can tell the two apart.
        Child<QRadioButton>(d, "drawSemiCircles")->click();
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(t.p->drawPartialRings) << "the box acts at once";
    EXPECT_TRUE(t.p->drawArcs) << "the radio buttons reach the pattern only through OK";
}

TEST(RingPatternOptionsDialog, OkStoresCapsTheLargestGAndCopiesColoursWithoutFlags)
{
    TPattern t(TRecipLattice::kRing);
    t.p->wavelength = 0.5f;
    // Three different channels, so that a mix-up between them would show in the blue value.
    t.p->lineColor = TRGBAColor{0.2f, 0.4f, 0.6f, 1.0f};
    const int hMaxBefore = t.p->hMax;
    EXPECT_TRUE(RunWith(*t.p, [](QDialog* d) {
        Type(d, "maxGVector", QStringLiteral("12"));
        // The order is needed: click() does nothing on a disabled button, the semicircles need
        // partial rings first, and the sides need the semicircles.
        Child<QCheckBox>(d, "drawPartialRings")->click();
        Child<QRadioButton>(d, "drawSemiCircles")->click();
        Child<QRadioButton>(d, "drawLeftSideCircles")->click();
        Child<QCheckBox>(d, "drawCenterSpot")->click();
        Press(d, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(t.p->maxGVector, 8.0f);
    EXPECT_GT(t.p->hMax, hMaxBefore);
    EXPECT_FALSE(t.p->drawArcs);
    EXPECT_FALSE(t.p->drawRightSideCircles);
    EXPECT_FALSE(t.p->drawCenterSpot);
    // The colour passes through the dialog unchanged, and OK must not mark it as one the user
    // chose.
    EXPECT_FLOAT_EQ(t.p->lineColor.blue, 0.6f);
    EXPECT_FALSE(t.p->lineColorSet);
    EXPECT_NEAR(t.p->wavelength, WavelengthFromConstants(200), 2e-6);
    EXPECT_NEAR(t.p->wavelength, 0.025078, 1e-6);

    // The same pattern serves all three refusals, as none of them may change the 8 stored above.
    for (const char* bad : {"0", "-1", "x"}) {
        testsupport::AlertRecorder alerts;
        EXPECT_FALSE(RunWith(*t.p, [&](QDialog* d) {
            Type(d, "maxGVector", QString::fromLatin1(bad));
            Press(d, QDialogButtonBox::Ok);
            Press(d, QDialogButtonBox::Cancel);
        })) << bad;
        EXPECT_EQ(alerts.Alerts().size(), 1) << bad;
        EXPECT_EQ(t.p->maxGVector, 8.0f) << bad;
    }
}
