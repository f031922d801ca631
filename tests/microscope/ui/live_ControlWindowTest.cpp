/*
 * Drives the live microscope control window through its own widgets and checks what reaches the
 * bound microscope, the callbacks and the drawn pictures. A binding carries a microscope pointer
 * plus callbacks; the tests' callbacks just record their arguments, so a test can count reruns and
 * read the last values. A box change is written to the microscope at once, while the callbacks
 * wait for the event loop, so processEvents() has to run before recorded results are checked. The
 * window is shared state: showing it again returns the same object, and each test deletes it at
 * the end.
 */
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <cmath>

#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeUiSupport.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"

TEST(LiveControlWindow, RebindingKeepsUnroundedValuesAndChangesReachTheImage)
{
    TMicroscope first, second;
    first.SetVoltage(300);
    second.SetVoltage(200);
    first.focus = -612.3456f;        // more decimals than the focus box shows
    first.divergence = 1.23456e-4f;  // 0.123456 mrad
    second.focus = -433.21f;
    int recomputed = 0;
    // Taken inside the callback, so it proves the new focus was already in the microscope when the
    // image was redone.
    float seenFocus = 0;
    TLiveBinding a;
    a.microscope = &first;
    a.recompute = [&](const TMicroscope& m, QString&) {
        ++recomputed;
        seenFocus = m.focus;
        return true;
    };
    auto* w = dynamic_cast<TLiveMicroscopeControlWindow*>(ShowLiveMicroscopeControl(a));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(recomputed, 0);  // binding writes nothing back
    EXPECT_FLOAT_EQ(first.focus, -612.3456f);
    EXPECT_FLOAT_EQ(first.divergence, 1.23456e-4f);

    // The live transfer function is sin(chi) damped: at the centre row its
    // first sample (g = 0) is 0 and every value lies in [-1, 1].
    ASSERT_FALSE(w->LiveCTF().Profile().empty());
    EXPECT_NEAR(w->LiveCTF().Profile().front(), 0.0f, 1e-6);
    for (float v : w->LiveCTF().Profile())
        ASSERT_LE(std::fabs(v), 1.0f + 1e-6f);

    auto* focus = w->findChild<QDoubleSpinBox*>(QStringLiteral("focusValue"));
    // The pointer is tested first, so a missing box fails here instead of being dereferenced.
    ASSERT_TRUE(focus && focus->isEnabled());
    focus->setValue(-700);
    EXPECT_TRUE(w->UpdatePending());  // the image is redone on the next turn of the event loop
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->UpdatePending());
    EXPECT_EQ(recomputed, 1);
    EXPECT_FLOAT_EQ(seenFocus, -700);
    EXPECT_FLOAT_EQ(first.focus, -700);
    // A window that wrote all its boxes back on any change would replace this value with the
    // rounded one its box shows.
    EXPECT_FLOAT_EQ(first.divergence, 1.23456e-4f);  // untouched by the other boxes

    // Rebinding: one window, the new image's values, the old microscope left alone.
    TLiveBinding b;
    // This binding sets no callbacks, so the checks on it concern stored values and the enabled
    // state alone.
    b.microscope = &second;
    EXPECT_EQ(ShowLiveMicroscopeControl(b), w);
    EXPECT_FLOAT_EQ(second.focus, -433.21f);
    EXPECT_FLOAT_EQ(first.focus, -700);
    // The bound image goes away: the window stays, unbound; another image's deletion does nothing.
    LiveMicroscopeImageDeleted(&first);
    EXPECT_TRUE(w->IsBound());
    LiveMicroscopeImageDeleted(&second);
    EXPECT_FALSE(w->IsBound());
    EXPECT_FALSE(focus->isEnabled());
    // A disabled spin box still takes setValue() and signals the change, so this does reach the
    // window's handler while no microscope is bound.
    focus->setValue(-800);  // nothing to write to
    EXPECT_FLOAT_EQ(second.focus, -433.21f);
    // Without this the next test would be handed this window with its leftover state.
    delete w;
}

#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

#include "microscope/ui/LiveDrawingSurfaces.h"

namespace {

// Electron wavelength (A) from the physical constants: hc / sqrt(eV (2 mc^2 + eV)).
double Wavelength(double kilovolts)
{
    // hc is in eV A and mc2 in eV, which gives A. At 300 kV: 12398.42 / sqrt(300000 * 1321997.9),
    // about 0.01969 A.
    const double hc = 12398.419843, mc2 = 510998.95, eV = kilovolts * 1000.0;
    return hc / std::sqrt(eV * (2 * mc2 + eV));
}

// Binds a fresh 300 kV microscope for each test and records what the window sends back. The
// binding points at the fixture's microscope and its callbacks capture the fixture, so the window
// must not outlive it.
struct LiveFixture : public ::testing::Test {
    TMicroscope microscope;
    TLiveBinding binding;
    int recomputed = 0;
    float lastFocus = 0;
    std::vector<double> thicknesses;
    std::vector<TLiveTiltRecord> tilts;
    TLiveMicroscopeControlWindow* w = nullptr;

    void SetUp() override
    {
        microscope.SetVoltage(300);
        binding.microscope = &microscope;
        binding.title = QStringLiteral("Image # 1");
        // Five slices of 2. The slice thickness is also the unit that entered thicknesses are
        // rounded to.
        binding.sliceThickness = 2;
        binding.thickness = 10;
        // A right-angled cell with unequal edges: h is then g times 4 along the first axis and k
        // is g times 5 along the second, so swapped axes would show.
        binding.cell.SetCell(4, 5, 6, 90, 90, 90);
        binding.recompute = [this](const TMicroscope& m, QString&) {
            ++recomputed;
            lastFocus = m.focus;
            return true;
        };
        binding.setThickness = [this](double t, QString&) {
            thicknesses.push_back(t);
            return true;
        };
        binding.setTilt = [this](const TLiveTiltRecord& r, QString&) {
            tilts.push_back(r);
            return true;
        };
        w = dynamic_cast<TLiveMicroscopeControlWindow*>(ShowLiveMicroscopeControl(binding));
        ASSERT_NE(w, nullptr);
    }
    // Runs before the members are destroyed, and also after a failed SetUp(), where w may be null
    // and delete does nothing.
    void TearDown() override { delete w; }

    // ASSERT macros need a function returning void, so a missing child is reported by name with
    // EXPECT and null is still returned.
    template <class T>
    T* Child(const char* name) const
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(LiveFixture, BurstOfChangesRedoesTheImageOnceWithTheLatestValue)
{
    auto* focus = Child<QDoubleSpinBox>("focusValue");
    for (int v : {-100, -200, -300, -400, -500})
        focus->setValue(v);
    EXPECT_EQ(recomputed, 0);
    // The transfer function already follows the newest focus.
    TLiveCTF expected;
    // The microscope already holds -500 here although no rerun has happened. The same inputs go
    // through the same computation, so the profiles can be compared exactly.
    expected.SetWavelength(microscope.wavelength);
    QString error;
    ASSERT_TRUE(expected.Compute(microscope, error));
    EXPECT_EQ(w->LiveCTF().Profile(), expected.Profile());
    QCoreApplication::processEvents();
    EXPECT_EQ(recomputed, 1);
    EXPECT_FLOAT_EQ(lastFocus, -500);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Live Microscope Control -Image # 1"));
}

TEST_F(LiveFixture, StepFieldsSetTheArrowStepAndRangesHold)
{
    auto* cs = Child<QDoubleSpinBox>("csValue");
    auto* csStep = Child<QLineEdit>("csStepValue");
    EXPECT_EQ(csStep->text(), QStringLiteral("0.01"));
    const double before = cs->value();
    csStep->clear();
    // Key clicks take the path of a user's typing, which setText() does not; the field is cleared
    // first because they insert at the cursor.
    QTest::keyClicks(csStep, QStringLiteral("0.5"));
    cs->stepBy(1);
    EXPECT_NEAR(cs->value() - before, 0.5, 1e-9);
    // The box counts in units of 1e7 A (mm), so the step of 0.5 adds 5e6 A. The tolerance of 1 A
    // allows for float precision at that size.
    EXPECT_NEAR(microscope.cs3, float((before + 0.5) * 1e7), 1.0);
    csStep->clear();
    QTest::keyClicks(csStep, QStringLiteral("ab"));
    cs->stepBy(1);
    EXPECT_NEAR(cs->value() - before, 0.5, 1e-9) << "letters give a step of 0";

    auto* coma = Child<QDoubleSpinBox>("comaValue");
    coma->setValue(-5);
    EXPECT_EQ(coma->value(), 0);
    auto* theta = Child<QDoubleSpinBox>("tiltThetaValue");
    theta->setValue(150);
    EXPECT_EQ(theta->value(), 100);
    theta->setValue(-1);
    EXPECT_EQ(theta->value(), 0);
    // Thickness: one slice at least, whole slices applied, the entry kept.
    struct Case {
        double entry, applied;
    };
    auto* thickness = Child<QDoubleSpinBox>("thicknessValue");
    EXPECT_EQ(thickness->minimum(), 2);
    // With slices of 2, 37 is 18.5 slices and becomes 19, or 38; 36.9 is 18.45 and becomes 18, or
    // 36. An entry of 1 is first raised to the box minimum of 2. Successive entries differ, since
    // an unchanged value would signal nothing.
    for (const Case& c : {Case{37, 38}, Case{36.9, 36}, Case{1, 2}}) {
        thickness->setValue(c.entry);
        QCoreApplication::processEvents();
        ASSERT_FALSE(thicknesses.empty());
        EXPECT_DOUBLE_EQ(thicknesses.back(), c.applied) << c.entry;
        EXPECT_DOUBLE_EQ(thickness->value(), std::max(c.entry, 2.0));
    }
}

TEST_F(LiveFixture, TiltAnglesAndReciprocalPositionFollowEachOther)
{
    const double lambda = Wavelength(300);
    ASSERT_NEAR(microscope.wavelength, lambda, 1e-4 * lambda);
    auto* theta = Child<QDoubleSpinBox>("tiltThetaValue");
    auto* phi = Child<QDoubleSpinBox>("tiltPhiValue");
    auto* h = Child<QLineEdit>("tiltHValue");
    auto* k = Child<QLineEdit>("tiltKValue");
    theta->setValue(10);
    // The box is in mrad, so 10 is 0.01 rad and g is about 0.508 1/A. That makes h0 about 2.03,
    // and after the turn to 90 degrees k0 about 2.54.
    const double g = std::sin(0.01) / lambda;
    EXPECT_NEAR(w->Tilt().h0, g * 4, 1e-3);
    EXPECT_NEAR(w->Tilt().k0, 0, 1e-6);
    EXPECT_EQ(h->text(), QString::asprintf("%0.2f", w->Tilt().h0));
    phi->setValue(90);
    EXPECT_NEAR(w->Tilt().h0, 0, 1e-4);
    EXPECT_NEAR(w->Tilt().k0, g * 5, 1e-3);
    EXPECT_EQ(k->text(), QString::asprintf("%0.2f", w->Tilt().k0));
    QCoreApplication::processEvents();
    ASSERT_EQ(tilts.size(), 1u) << "one rerun for the two changes";
    EXPECT_NEAR(tilts.back().tilt, 0.01, 1e-9);
    EXPECT_EQ(tilts.back().azimuth, 90);

    // Typing h = 1 with "0.5abc" in k: k = 0.5 from its leading number.
    k->setText(QStringLiteral("0.5abc"));
    h->clear();
    QTest::keyClicks(h, QStringLiteral("1"));
    QCoreApplication::processEvents();
    ASSERT_EQ(tilts.size(), 2u);
    EXPECT_DOUBLE_EQ(tilts.back().h0, 1);
    EXPECT_DOUBLE_EQ(tilts.back().k0, 0.5);
    // The reverse path: h / 4 and k / 5 give g = hypot(0.25, 0.1), about 0.269 1/A, hence a tilt
    // near 5.30 mrad at an azimuth near 21.8 degrees.
    const double expected = std::asin(lambda * std::hypot(1.0 / 4, 0.5 / 5));
    EXPECT_NEAR(tilts.back().tilt, expected, 1e-4 * expected);
    // The extra 0.05 allows for a box that rounds to one decimal; the recorded tilt above is held
    // to the tighter bound.
    EXPECT_NEAR(theta->value(), expected * 1000, 0.05 + 1e-4 * expected * 1000);
    EXPECT_NEAR(tilts.back().azimuth, std::atan2(0.1, 0.25) * 180 / M_PI, 1e-3);
    EXPECT_EQ(h->text(), QStringLiteral("1")) << "the field typed in is not rewritten";
    // "1x" typed into h reads as 0.
    QTest::keyClicks(h, QStringLiteral("x"));
    QCoreApplication::processEvents();
    // Unlike k, whose leading number was used, the field being typed in counts as 0 as soon as its
    // whole text is not a number.
    EXPECT_DOUBLE_EQ(tilts.back().h0, 0);
}

TEST_F(LiveFixture, ModesEnableTheBoxesAndUnbindingEmptiesThePictures)
{
    auto* lens = Child<QGroupBox>("objectiveLensGroupBox");
    auto* tilt = Child<QGroupBox>("specimenTiltGroupBox");
    auto* thickness = Child<QGroupBox>("specimenThicknessGroupBox");
    EXPECT_EQ(w->Mode(), 3);
    EXPECT_TRUE(lens->isEnabled() && tilt->isEnabled() && thickness->isEnabled());

    struct Case {
        int kind;
        bool layered;
        int mode;
        bool lens, thickness;
    };
    for (const Case& c : {Case{5, false, 1, false, true}, Case{3, false, 4, false, true}, Case{6, true, 3, true, false}}) {
        // Each case starts from the fixture's binding, so no setting carries over from the case
        // before.
        TLiveBinding b = binding;
        b.infoKind = c.kind;
        b.layeredSimulation = c.layered;
        w->SetImage(b);
        EXPECT_EQ(w->Mode(), c.mode) << c.kind;
        EXPECT_EQ(lens->isEnabled(), c.lens) << c.kind;
        EXPECT_EQ(thickness->isEnabled(), c.thickness) << c.kind;
        EXPECT_TRUE(tilt->isEnabled());
    }

    // Untilted beam: the red line runs straight up from the specimen.
    w->SetImage(binding);
    auto* geometry = Child<GeometryDrawingSurface>("geometrySurface");
    w->show();
    const QImage picture = geometry->grab().toImage();
    const int cx = (geometry->width() - 1) / 2, ys = geometry->height() - 1 - 14;
    // The sample point lies m pixels above the specimen, itself 14 above the bottom row. For a
    // width of 201, cx is 100 and m is 80.
    const int m = int(((geometry->width() - 1) / 2) / 1.25f);
    EXPECT_EQ(picture.pixelColor(cx, ys - m), QColor(Qt::red));
    // Proves the red pixel belongs to a narrow line and not to a filled area.
    EXPECT_EQ(picture.pixelColor(cx + 20, ys - m), QColor(Qt::white));

    LiveMicroscopeImageDeleted(&microscope);
    EXPECT_FALSE(w->IsBound());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Live Microscope Control"));
    EXPECT_FALSE(lens->isEnabled() || tilt->isEnabled() || thickness->isEnabled());
    const QImage empty = geometry->grab().toImage();
    EXPECT_EQ(empty.pixelColor(cx, ys - m), QColor(Qt::black)) << "only the optic axis";
    auto* ctf = Child<CTFSquareDrawingSurface>("ctfSquare");
    const QImage square = ctf->grab().toImage();
    // The same centre pixel is black for a bound lens, so white here shows that the old picture is
    // gone.
    EXPECT_EQ(square.pixelColor(64, 64), QColor(Qt::white));
}

TEST_F(LiveFixture, DampedLensSquareSpansTheWholeGreyRange)
{
    // A spread of focus of 1000 A damps Im(CTF)^2 below 0.15 everywhere; the
    // square is still drawn from black (its smallest value) to white.
    auto* delta = Child<QDoubleSpinBox>("deltaValue");
    ASSERT_TRUE(delta->isEnabled());
    delta->setValue(1000);
    QCoreApplication::processEvents();
    const double lambda = Wavelength(300);
    // Independent largest value of t^2 along +gx: Es Et sin(chi), 1/A steps of 1.2/64.
    double largest = 0;
    for (int k = 0; k < 64; ++k) {
        // Sample k = 8 is g = 0.15 1/A, where the focus spread alone gives et of about 0.38, so
        // t^2 stays below 0.145 there. Nearer the centre et is larger but sin(chi) tends to 0.
        const double g = k * 1.2 / 64, f = microscope.focus, cs = microscope.cs3, a = microscope.divergence;
        const double chi = M_PI * lambda * f * g * g + 0.5 * M_PI * cs * std::pow(lambda, 3) * std::pow(g, 4);
        const double es = std::exp(-M_PI * M_PI * a * a * g * g * std::pow(f + lambda * lambda * cs * g * g, 2));
        const double et = std::exp(-0.5 * M_PI * M_PI * lambda * lambda * 1000.0 * 1000.0 * std::pow(g, 4));
        largest = std::max(largest, std::pow(es * et * std::sin(chi), 2));
    }
    // Needed for the brightness check to mean anything: drawn unscaled, 0.15 would be a grey of
    // about 38, far from the 250 asked for.
    ASSERT_LT(largest, 0.15) << "the fixture must be a strongly damped lens";
    w->show();
    const QImage square = Child<CTFSquareDrawingSurface>("ctfSquare")->grab().toImage();
    int brightest = 0, darkest = 255;
    // The outermost pixels are skipped so that a border cannot count as the darkest or brightest
    // value.
    for (int y = 1; y < square.height() - 1; ++y)
        for (int x = 1; x < square.width() - 1; ++x) {
            brightest = std::max(brightest, qGray(square.pixel(x, y)));
            darkest = std::min(darkest, qGray(square.pixel(x, y)));
        }
    EXPECT_GE(brightest, 250);
    EXPECT_EQ(qGray(square.pixel(64, 64)), 0) << "t = 0 at g = 0 is the smallest value";
    EXPECT_EQ(darkest, 0);
}

} // namespace
