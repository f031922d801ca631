// Calculate > Kinematical SAD Pattern... and the other kinematical patterns as
// a user makes them: the pattern is shown in the display window; a SAD spot's
// size follows its structure factor over the minimum one (in pixels, not in
// the pattern's scale) and extinct reflections stay out; the index and value
// labels of every pattern kind never cover each other; each kind's dialog
// offers the choices last accepted.
#include "WindowFixtures.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "microscope/TMicroscope.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace sad_pattern_test {

constexpr double kSrTiO3A = 3.905;

class SADPatternTest : public ::testing::Test {
protected:
    void SetUp() override { InstallDiffractionWindowSeams(); }
    void TearDown() override { SetModalDialogHook({}); }
};

struct TOptions {
    QString camera = QStringLiteral("150"), maxG = QStringLiteral("2"), minF = QStringLiteral("0.1");
    bool index = false, values = false, spacings = false, kikuchi = false;
};

// The pattern item of the display's Calculate menu, its options dialog answered;
// the new pattern, shown in the display window (which erases what it showed
// before) and painted once.
TRecipLattice* MakePattern(TDisplayWindow* display, const char* item, const TOptions& o)
{
    SetModalDialogHook([&o](QDialog* d) {
        auto set = [d](const char* name, const QString& text) {
            if (auto* e = d->findChild<QLineEdit*>(QLatin1String(name)))
                e->setText(text);
        };
        auto check = [d](const char* name, bool on) {
            if (auto* c = d->findChild<QCheckBox*>(QLatin1String(name)))
                c->setChecked(on);
        };
        set("cameraLength", o.camera);
        set("maxGVector", o.maxG);
        set("minStructureFactor", o.minF);
        check("indexDiffractionSpots", o.index);
        check("includeStructureFactors", o.values);
        check("showDSpacings", o.spacings);
        check("drawKikuchiLines", o.kikuchi);
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    const bool triggered = TriggerItem(display, item);
    SetModalDialogHook({});
    if (!triggered)
        return nullptr;
    TRecipLattice* shown = nullptr;
    for (auto* n = display->DisplayObjects() ? display->DisplayObjects()->GetTailNode() : nullptr; n; n = n->newer)
        if (auto* p = dynamic_cast<TRecipLattice*>(n->object))
            shown = p;  // the newest
    if (!shown) {
        ADD_FAILURE() << "no pattern in the display window";
        return nullptr;
    }
    display->resize(750, 620);
    display->grab();  // one painting, as the screen would show it
    return shown;
}

const TReflection* Find(const TRecipLattice& p, int h, int k, int l)
{
    for (const TReflection& r : p.reflections)
        if (r.h == h && r.k == k && r.l == l)
            return &r;
    return nullptr;
}

// No two label boxes of the last drawing overlap; returns how many were drawn.
int DrawnLabelsApart(const TRecipLattice& p)
{
    int drawn = 0;
    const std::vector<TPlacedLabel>& labels = p.placedLabels;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].box.isEmpty())
            continue;
        ++drawn;
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].box.intersects(labels[j].box)) << "labels " << i << " and " << j << " overlap";
    }
    return drawn;
}

} // namespace sad_pattern_test

using namespace sad_pattern_test;

// |Vg| = 47.874 / V |F| of a reflection of the document's crystal, summed here.
double SADTestPotential(const TCrystal& crystal, int h, int k, int l)
{
    return 47.874 / (kSrTiO3A * kSrTiO3A * kSrTiO3A) * CubicStructureFactor(crystal, kSrTiO3A, h, k, l);
}

// SrTiO3 along [001]: a drawn spot's radius is sqrt(4 divergence |Vg| / minimum)
// pixels, shrunk by 1 / (3 s^2 / s_max^2 + 1) off the Bragg condition, whatever
// the camera length; a smaller minimum enlarges every spot.
TEST_F(SADPatternTest, SpotSizesFollowTheStructureFactorOverTheMinimum)
{
    QTemporaryDir dir;
    auto* display = new TDisplayWindow;
    display->SetDocument(OpenSrTiO3(dir));
    TRecipLattice* p = MakePattern(display, "actionCalculate_SAD_Pattern", TOptions{});
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->diskRadius, display->Simulation()->mMicroscope->divergence * 1000.0f);
    TCrystal crystal(*display->Document()->Crystal());
    crystal.LoadScatteringFactors();
    const double lambda = p->wavelength, sMax = p->maxExcitationError;
    auto expectedRadius = [&](int h, int k, double minimum) {
        const double g2 = (h * h + k * k) / (kSrTiO3A * kSrTiO3A);
        const double s = g2 * lambda / 2;
        const double vg = SADTestPotential(crystal, h, k, 0);
        return std::sqrt(4 * p->diskRadius * vg / minimum) / (3 * s * s / (sMax * sMax) + 1);
    };
    int counted = 0;
    for (int h = -6; h <= 6; ++h)
        for (int k = -6; k <= 6; ++k) {
            if (std::hypot(h, k) / kSrTiO3A >= 1.5)
                continue;
            const TReflection* r = Find(*p, h, k, 0);
            ASSERT_TRUE(r) << h << " " << k;
            const double vg = SADTestPotential(crystal, h, k, 0);
            if (std::abs(vg - 0.1) < 0.002)
                continue;  // too near the limit to call
            EXPECT_EQ(bool(r->drawn), vg > 0.1) << "(" << h << " " << k << " 0) of |Vg| " << vg;
            if (!r->drawn)
                continue;
            EXPECT_NEAR(r->radius, expectedRadius(h, k, 0.1), 0.01 * r->radius) << "(" << h << " " << k << " 0)";
            ++counted;
        }
    EXPECT_GT(counted, 20);
    const float r200 = Find(*p, 2, 0, 0)->radius;

    // The camera length spreads the spots, not their size ...
    TOptions longer;
    longer.camera = QStringLiteral("300");
    p = MakePattern(display, "actionCalculate_SAD_Pattern", longer);
    ASSERT_TRUE(p);
    EXPECT_NEAR(Find(*p, 2, 0, 0)->radius, r200, 1e-3);
    // ... a quarter of the minimum doubles it.
    TOptions lower;
    lower.minF = QStringLiteral("0.025");
    p = MakePattern(display, "actionCalculate_SAD_Pattern", lower);
    ASSERT_TRUE(p);
    EXPECT_NEAR(Find(*p, 2, 0, 0)->radius, 2 * r200, 1e-3 * r200);
    delete display;
}

// fcc copper: with a lower limit far below every allowed reflection, the
// reflections of mixed parity, whose structure factor 1 + e^(i pi (h+k)) + ...
// vanishes, stay extinct; a minimum of 0 is refused (it would make every spot endless).
TEST_F(SADPatternTest, ExtinctReflectionsStayOutAndAZeroMinimumIsRefused)
{
    QTemporaryDir dir;
    auto* display = new TDisplayWindow;
    display->SetDocument(OpenDocumentCopy(dir, QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/Cu-fcc.at")));
    TOptions o;
    o.minF = QStringLiteral("0.001");
    TRecipLattice* p = MakePattern(display, "actionCalculate_SAD_Pattern", o);
    ASSERT_TRUE(p);
    for (int h = -4; h <= 4; ++h)
        for (int k = -4; k <= 4; ++k) {
            if (std::hypot(h, k) / 3.615 >= 1.5)
                continue;
            // F(hk0) of the four fcc sites, written out: 1 + (-1)^(h+k) + (-1)^h + (-1)^k.
            const int F = 1 + ((h + k) % 2 == 0 ? 1 : -1) + (h % 2 == 0 ? 1 : -1) + (k % 2 == 0 ? 1 : -1);
            const TReflection* r = Find(*p, h, k, 0);
            ASSERT_TRUE(r);
            EXPECT_EQ(bool(r->drawn), F != 0) << "(" << h << " " << k << " 0), F = " << F;
        }

    testsupport::AlertRecorder alerts;
    bool refusedAndOpen = false;
    SetModalDialogHook([&](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("minStructureFactor"))->setText(QStringLiteral("0"));
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        refusedAndOpen = d->result() != QDialog::Accepted;
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(display, "actionCalculate_SAD_Pattern"));
    SetModalDialogHook({});
    EXPECT_TRUE(refusedAndOpen);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains(QStringLiteral("minimum structure factor"))) << alerts.Alerts().first().toStdString();
    EXPECT_EQ(display->DisplayObjects()->GetCount(), 1) << "the refused pattern was not shown";
    EXPECT_FLOAT_EQ(p->minStructureFactor, 0.001f);
    delete display;
}

TEST_F(SADPatternTest, LabelsOfEveryPatternKindNeverCoverEachOther)
{
    QTemporaryDir dir;
    auto* display = new TDisplayWindow;
    display->SetDocument(OpenSrTiO3(dir));
    TOptions crowded;
    crowded.camera = QStringLiteral("110");
    crowded.maxG = QStringLiteral("2.5");
    crowded.index = crowded.values = crowded.spacings = true;
    struct Case {
        const char* item;
        int atLeast;
    };
    const Case cases[] = {{"actionCalculate_SAD_Pattern", 30},
                          {"actionCalculate_Ring_Pattern", 5},
                          {"actionCalculate_Kinematical_CBED_PAttern", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TRecipLattice* p = MakePattern(display, c.item, crowded);
        ASSERT_TRUE(p);
        EXPECT_GE(DrawnLabelsApart(*p), c.atLeast);
    }
    delete display;
}

// In a kinematical CBED pattern the disks overlap: each index label sits
// beside the dot at its own disk's centre, nearer to it than to any other,
// and the Kikuchi lines run under the labels, never through their text.
TEST_F(SADPatternTest, CBEDLabelsStayBesideTheirSpotsAndAboveTheKikuchiLines)
{
    QTemporaryDir dir;
    auto* display = new TDisplayWindow;
    display->SetDocument(OpenSrTiO3(dir));
    TOptions o;
    o.maxG = QStringLiteral("2.5");
    o.index = o.kikuchi = true;
    TRecipLattice* shown = MakePattern(display, "actionCalculate_Kinematical_CBED_PAttern", o);
    ASSERT_TRUE(shown);
    TRecipLattice& p = *shown;
    ASSERT_TRUE(p.drawKikuchiLines);
    // One drawing into a picture of known background.
    QImage picture(750, 620, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setBackground(Qt::white);
        p.Draw(&painter);
    }
    std::vector<QPointF> centres;
    for (const TReflection& r : p.reflections)
        if (r.drawn)
            centres.emplace_back(r.x, r.y);
    ASSERT_GT(centres.size(), 9u);
    const QColor line = QColor::fromRgbF(p.lineColor.red, p.lineColor.green, p.lineColor.blue);
    int drawn = 0, crossed = 0;
    for (const TPlacedLabel& label : p.placedLabels) {
        if (label.box.isEmpty())
            continue;
        ++drawn;
        int h = 0, k = 0, l = 0;
        ASSERT_EQ(std::sscanf(label.text.toLatin1().constData(), "[%d,%d,%d]", &h, &k, &l), 3) << label.text.toStdString();
        const TReflection* own = Find(p, h, k, l);
        ASSERT_TRUE(own && own->drawn) << label.text.toStdString();
        // From the box's nearest point to a centre.
        auto distance = [&](QPointF c) {
            const double dx = std::max({label.box.left() - c.x(), 0.0, c.x() - label.box.right()});
            const double dy = std::max({label.box.top() - c.y(), 0.0, c.y() - label.box.bottom()});
            return std::hypot(dx, dy);
        };
        const double mine = distance(QPointF(own->x, own->y));
        EXPECT_LE(mine, 12.0) << label.text.toStdString();
        for (const QPointF& c : centres)
            if (c != QPointF(own->x, own->y))
                EXPECT_LT(mine, distance(c)) << label.text.toStdString() << " is nearer another spot";
        // No pixel of a Kikuchi line inside the text's box.
        const QRect inner = label.box.toAlignedRect().adjusted(1, 1, -1, -1).intersected(picture.rect());
        bool lineInside = false;
        for (int y = inner.top(); y <= inner.bottom() && !lineInside; ++y)
            for (int x = inner.left(); x <= inner.right() && !lineInside; ++x)
                lineInside = QColor(picture.pixel(x, y)) == line;
        crossed += lineInside;
    }
    EXPECT_GE(drawn, 9);
    EXPECT_EQ(crossed, 0);
    ASSERT_FALSE(p.kikuchiLines.isEmpty()) << "the pattern has lines to keep the labels above";
    delete display;
}

// The next pattern's dialog offers what the user chose last time (a cancelled
// dialog changes nothing); the zone still comes from the simulation.
TEST_F(SADPatternTest, TheDialogOffersTheLastAcceptedChoices)
{
    QTemporaryDir dir;
    auto* display = new TDisplayWindow;
    display->SetDocument(OpenSrTiO3(dir));
    TOptions chosen;
    chosen.camera = QStringLiteral("275");
    chosen.maxG = QStringLiteral("1.2");
    chosen.minF = QStringLiteral("0.05");
    chosen.index = chosen.spacings = true;
    ASSERT_TRUE(MakePattern(display, "actionCalculate_SAD_Pattern", chosen));

    struct Shown {
        QString camera, maxG, minF, zoneW;
        bool index = false, spacings = false, values = true;
    };
    auto open = [&](bool editThenCancel) {
        Shown s;
        SetModalDialogHook([&](QDialog* d) {
            auto text = [d](const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name))->text(); };
            auto on = [d](const char* name) { return d->findChild<QCheckBox*>(QLatin1String(name))->isChecked(); };
            s = {text("cameraLength"), text("maxGVector"), text("minStructureFactor"), text("zoneW"),
                 on("indexDiffractionSpots"), on("showDSpacings"), on("includeStructureFactors")};
            if (editThenCancel)
                d->findChild<QLineEdit*>(QStringLiteral("cameraLength"))->setText(QStringLiteral("90"));
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(TriggerItem(display, "actionCalculate_SAD_Pattern"));
        SetModalDialogHook({});
        return s;
    };
    open(true);
    const Shown s = open(false);
    EXPECT_EQ(s.camera.toDouble(), 275.0) << s.camera.toStdString();
    EXPECT_NEAR(s.maxG.toDouble(), 1.2, 1e-6) << s.maxG.toStdString();
    EXPECT_NEAR(s.minF.toDouble(), 0.05, 1e-6) << s.minF.toStdString();
    EXPECT_EQ(s.zoneW.toDouble(), 1.0);
    EXPECT_TRUE(s.index);
    EXPECT_TRUE(s.spacings);
    EXPECT_FALSE(s.values);

    // The ring pattern keeps its own choices, not the SAD pattern's.
    QString ringMaxG;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("maxGVector")))
            ringMaxG = e->text();
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(TriggerItem(display, "actionCalculate_Ring_Pattern"));
    SetModalDialogHook({});
    EXPECT_FALSE(ringMaxG.isEmpty());
    EXPECT_NE(ringMaxG.toDouble(), 1.2);
    delete display;
}
