// The crystal window's lattice views, reached through its context menu with the
// lattice maker and settings dialog the program installs. Si seen along [110]:
// the zone holds (h, -h, l); the diamond structure allows all-odd indices and
// all-even ones with l a multiple of 4, so (002) is absent while (1-11) and
// (2-20) are there, each |g| = sqrt(h^2 + k^2 + l^2) / a from the centre,
// times the camera length in pixels.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "app/CrystalReciprocalLattice.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/ReciprocalLatticeFactory.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/ReciprocalLatticeOptions.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TCrystalWindow.h"
#include "diffraction/TRecipLattice.h"

namespace reciprocal_lattice_view_test {

constexpr double kSiCell = 5.431;

// Diamond structure factor: all odd, or all even with h + k + l divisible by 4.
bool DiamondAllows(int h, int k, int l)
{
    const bool odd = (h & 1) && (k & 1) && (l & 1);
    const bool even = !(h & 1) && !(k & 1) && !(l & 1);
    return odd || (even && (h + k + l) % 4 == 0);
}

// Rock salt: the face-centred rule alone, all odd or all even.
bool RockSaltAllows(int h, int k, int l)
{
    const int odd = (h & 1) + (k & 1) + (l & 1);
    return odd == 0 || odd == 3;
}

// Every drawn spot of a cubic crystal lies in the zone, is allowed, and sits |g| = sqrt(h^2 + k^2 + l^2) / cell times the camera length
// from the centre; a real pattern has more than a handful.
void ExpectCubicZonePattern(const TRecipLattice& p, double cell, std::array<int, 3> zone,
                            bool (*allows)(int, int, int))
{
    int drawn = 0;
    for (const TReflection& r : p.reflections) {
        if (!r.drawn)
            continue;
        ++drawn;
        SCOPED_TRACE(testing::Message() << r.h << " " << r.k << " " << r.l);
        EXPECT_EQ(r.h * zone[0] + r.k * zone[1] + r.l * zone[2], 0) << "outside the zone";
        if (r.h || r.k || r.l)
            EXPECT_TRUE(allows(r.h, r.k, r.l)) << "forbidden reflection drawn";
        const double g = std::sqrt(double(r.h * r.h + r.k * r.k + r.l * r.l)) / cell;
        EXPECT_NEAR(std::hypot(r.x - p.center.x(), r.y - p.center.y()), g * p.cameraLength, 1.5);
    }
    EXPECT_GT(drawn, 10);
}

// Mean grey of the 5x5 pixels around a point: a spot fills it, a crossing line does not.
double MeanGray(const QImage& image, QPoint at)
{
    double sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            sum += qGray(image.pixel(at + QPoint(dx, dy)));
    return sum / 25;
}

class ReciprocalLatticeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();
        InstallCrystalWindowSeams();
        InstallCrystalReciprocalLattice();
        SetModalDialogHook([](QDialog* d) {
            ADD_FAILURE() << "unexpected dialog " << d->windowTitle().toStdString();
            return int(QDialog::Rejected);
        });
        QString error;
        auto crystal =
            ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/Si-diamond.at"), error);
        ASSERT_TRUE(crystal) << error.toStdString();
        const double along110[4] = {1, 1, 0, 0};
        crystal->SetZoneAxis(along110);
        fWindow = new TCrystalWindow(crystal.release());
        fWindow->resize(420, 420);
        fWindow->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetPopupMenuHook({});
        SetModalDialogHook({});
        delete fWindow;
        SetReciprocalLatticeFactory({});
        SetReciprocalLatticeOptionsEditor({});
        ResetElementTables();
    }

    TCrystal* Crystal() const { return fWindow->Crystal(); }
    TCrystalDrawingArea* Area() const { return fWindow->DrawingArea(); }
    TRecipLattice* Lattice() const { return dynamic_cast<TRecipLattice*>(Crystal()->reciprocalLattice); }

    // Chooses the item when it and its submenu are enabled; whether it was.
    bool ChooseFromContextMenu(const char* name)
    {
        bool enabled = false;
        SetPopupMenuHook([&](QMenu* menu) -> QAction* {
            QAction* a = menu->findChild<QAction*>(QLatin1String(name));
            auto* sub = a ? qobject_cast<QMenu*>(a->parent()) : nullptr;
            enabled = a && a->isEnabled() && (!sub || sub->isEnabled());
            return enabled ? a : nullptr;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), Area()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(Area(), &event);
        SetPopupMenuHook({});
        return enabled;
    }

    QImage Picture() { return Area()->RenderCrystal(Area()->size()); }

    const TReflection* Drawn(int h, int k, int l) const
    {
        for (const TReflection& r : Lattice()->reflections)
            if (r.h == h && r.k == k && r.l == l)
                return r.drawn ? &r : nullptr;
        return nullptr;
    }

    void Wheel(int dy, Qt::KeyboardModifiers mods)
    {
        const QPointF at(50, 50);
        QWheelEvent event(at, Area()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Area(), &event);
    }

    TCrystalWindow* fWindow = nullptr;
};

TEST_F(ReciprocalLatticeViewTest, ViewsDrawThePatternTheModelOrBoth)
{
    const QImage real = Picture();

    // Without the maker the reciprocal items are off and the crystal stays real.
    SetReciprocalLatticeFactory({});
    EXPECT_FALSE(ChooseFromContextMenu("actionViewReciprocalLattice"));
    EXPECT_FALSE(ChooseFromContextMenu("actionViewRealAndReciprocal"));
    EXPECT_EQ(Crystal()->displayMode, 0);
    EXPECT_EQ(Crystal()->reciprocalLattice, nullptr);
    InstallCrystalReciprocalLattice();

    ASSERT_TRUE(ChooseFromContextMenu("actionViewReciprocalLattice"));
    EXPECT_EQ(Crystal()->displayMode, 1);
    ASSERT_TRUE(Lattice());
    EXPECT_EQ(Lattice()->crystal, Crystal()) << "drawn over the window's own crystal";
    TObject* made = Crystal()->reciprocalLattice;
    ASSERT_TRUE(ChooseFromContextMenu("actionViewReciprocalLattice"));
    EXPECT_EQ(Crystal()->reciprocalLattice, made) << "made once";

    const QImage pattern = Picture();
    const TRecipLattice& p = *Lattice();
    const QPoint centre = p.center;
    EXPECT_EQ(centre, QPoint(Area()->width() / 2, Area()->height() / 2));
    ExpectCubicZonePattern(p, kSiCell, {1, 1, 0}, DiamondAllows);
    // The zone-axis label reads the crystal's view, not the lattice's own default [001].
    double beam[4];
    p.GetBeamDirection(beam);
    EXPECT_NEAR(beam[0], beam[1], 1e-6);
    EXPECT_GT(std::abs(beam[0]), 0.1);
    EXPECT_NEAR(beam[2], 0.0, 1e-6);
    const TReflection* s111 = Drawn(1, -1, 1);
    const TReflection* s_111 = Drawn(-1, 1, 1);
    ASSERT_TRUE(s111 && s_111 && Drawn(2, -2, 0) && Drawn(0, 0, 4));
    EXPECT_FALSE(Drawn(0, 0, 2));
    EXPECT_FALSE(Drawn(0, 0, -2));

    // On the picture: (1-11) is a dark spot; where (002) = (1-11) + (-111) would be,
    // none (Kikuchi lines may cross there).
    EXPECT_LT(MeanGray(pattern, QPoint(s111->x, s111->y)), 80);
    const QPoint at002(s111->x + s_111->x - centre.x(), s111->y + s_111->y - centre.y());
    EXPECT_GT(MeanGray(pattern, at002), 160);
    EXPECT_NE(pattern, real) << "the model is not drawn in the reciprocal view";

    // Both: the model and the spots together; back to real drops the pattern.
    ASSERT_TRUE(ChooseFromContextMenu("actionViewRealAndReciprocal"));
    EXPECT_EQ(Crystal()->displayMode, 2);
    const QImage both = Picture();
    EXPECT_NE(both, pattern);
    EXPECT_NE(both, real);
    EXPECT_LT(MeanGray(both, QPoint(s111->x, s111->y)), 80);
    ASSERT_TRUE(ChooseFromContextMenu("actionViewRealLattice"));
    EXPECT_EQ(Crystal()->displayMode, 0);
    EXPECT_EQ(Picture(), real);
}

TEST_F(ReciprocalLatticeViewTest, NewStructureGetsANewPattern)
{
    const double along001[4] = {0, 0, 1, 0};
    Crystal()->SetZoneAxis(along001);
    ASSERT_TRUE(ChooseFromContextMenu("actionViewReciprocalLattice"));
    Picture();
    ASSERT_FALSE(Drawn(2, 0, 0)) << "forbidden in silicon, seen along [001]";
    // A new structure, as the crystal editor hands it over: rock salt, a = 5.64 A,
    // seen along [001] after the rebuild. Its (200) is strong.
    QString error;
    auto salt = ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/NaCl.at"), error);
    ASSERT_TRUE(salt) << error.toStdString();
    const double cell = salt->a;
    Crystal()->AdoptStructure(*salt);
    Picture();
    ASSERT_TRUE(Lattice());
    EXPECT_EQ(Crystal()->displayMode, 1);
    ExpectCubicZonePattern(*Lattice(), cell, {0, 0, 1}, RockSaltAllows);
    EXPECT_TRUE(Drawn(2, 0, 0));
}

TEST_F(ReciprocalLatticeViewTest, OptionsDialogIsTitledByTheCrystalAndChangesTheDrawing)
{
    // Off in the real view, and without the installed dialog.
    EXPECT_FALSE(ChooseFromContextMenu("actionReciprocalLatticeOptions"));
    ASSERT_TRUE(ChooseFromContextMenu("actionViewReciprocalLattice"));
    SetReciprocalLatticeOptionsEditor({});
    EXPECT_FALSE(ChooseFromContextMenu("actionReciprocalLatticeOptions"));
    InstallCrystalReciprocalLattice();

    Picture();
    ASSERT_TRUE(Drawn(2, -2, 0));
    ASSERT_STRNE(Crystal()->name, "");
    const QString expected = QStringLiteral("Settings for Reciprocal Lattice of ") + QString::fromLocal8Bit(Crystal()->name);
    QString title;
    // Largest |g| 0.4 / A keeps {111} (0.319) and drops (2-20) (0.521).
    SetModalDialogHook([&](QDialog* d) {
        title = d->windowTitle();
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("maxGVector"));
        EXPECT_TRUE(field);
        if (field) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, QStringLiteral("0.4"));
        }
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    ASSERT_TRUE(ChooseFromContextMenu("actionReciprocalLatticeOptions"));
    EXPECT_EQ(title, expected);
    EXPECT_FLOAT_EQ(Lattice()->maxGVector, 0.4f);
    Picture();
    EXPECT_TRUE(Drawn(1, -1, 1));
    EXPECT_FALSE(Drawn(2, -2, 0));
}

TEST_F(ReciprocalLatticeViewTest, WheelZoomsThePatternInTheReciprocalViewAndWithAltInBoth)
{
    const float factor = std::pow(1.2f, 120.0f / 240.0f);
    ASSERT_TRUE(ChooseFromContextMenu("actionViewReciprocalLattice"));
    const float length = Lattice()->cameraLength;
    const float scale = Crystal()->scale;
    Wheel(120, Qt::NoModifier);
    EXPECT_NEAR(Lattice()->cameraLength, length * factor, 1e-3);
    EXPECT_EQ(Crystal()->scale, scale);

    // A zoomed pattern puts (1-11) further out, by the same factor.
    Picture();
    const QPoint centre = Lattice()->center;
    const TReflection* s111 = Drawn(1, -1, 1);
    ASSERT_TRUE(s111);
    EXPECT_NEAR(std::hypot(s111->x - centre.x(), s111->y - centre.y()),
                std::sqrt(3.0) / kSiCell * length * factor, 1.5);

    ASSERT_TRUE(ChooseFromContextMenu("actionViewRealAndReciprocal"));
    const float zoomed = Lattice()->cameraLength;
    Wheel(120, Qt::NoModifier);
    EXPECT_EQ(Lattice()->cameraLength, zoomed) << "without Alt the model zooms";
    EXPECT_NE(Crystal()->scale, scale);
    const float modelScale = Crystal()->scale;
    Wheel(-120, Qt::AltModifier);
    EXPECT_NEAR(Lattice()->cameraLength, zoomed / factor, 1e-3);
    EXPECT_EQ(Crystal()->scale, modelScale);
}

TEST_F(ReciprocalLatticeViewTest, ResizingRefitsTheModelAndCentresThePattern)
{
    ASSERT_TRUE(ChooseFromContextMenu("actionViewRealAndReciprocal"));
    ASSERT_TRUE(Lattice());
    fWindow->resize(440, 420);
    QApplication::processEvents();
    const double before = Crystal()->scale;
    const int oldSide = std::min(Area()->width(), Area()->height());
    fWindow->resize(820, 620);
    QApplication::processEvents();
    const int newSide = std::min(Area()->width(), Area()->height());
    ASSERT_GT(newSide, oldSide + 100);
    // The fitted scale follows the shorter side of the drawing.
    EXPECT_NEAR(Crystal()->scale / before, double(newSide) / oldSide, 0.01);
    EXPECT_EQ(Lattice()->center, QPoint(Area()->width() / 2, Area()->height() / 2));
}

} // namespace reciprocal_lattice_view_test
