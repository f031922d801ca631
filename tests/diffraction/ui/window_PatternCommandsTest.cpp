// Calculate > SAD Pattern and Ring Pattern of a simulation display window as a
// user reaches them: the options dialog, then the pattern in the display window.
// In the SAD pattern of Si along [110] a pointer click on a spot reports its
// (hkl) and |g| on the window's info line, and d = 1/|g| is a/sqrt(h^2+k^2+l^2).
#include <gtest/gtest.h>

#include <QLineEdit>

#include <QCheckBox>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "diffraction/ui/TDiffractionWindow.h"
#include "diffraction/ui/TRingPatternOptionsDialog.h"
#include "diffraction/ui/TSADPatternOptionsDialog.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/windows/WindowFixtures.h"

namespace pattern_commands_test {

constexpr double kSiliconA = 5.4307;

class PatternCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallSimulationWindows();
        InstallDiffractionWindowSeams();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
        TRecipLattice::sHooks = {};
    }
    // Si (Fd-3m, a = 5.4307 A, zone [110]) copied into the folder and shown.
    TDisplayWindow* OpenSilicon()
    {
        auto doc = simwin::OpenDocumentCopy(fDir, QStringLiteral(QUOREL_SOURCE_DIR "/tests/diffraction/ui/data/Si.at"));
        if (!doc)
            return nullptr;
        auto* w = new TDisplayWindow;
        w->SetDocument(std::move(doc));
        w->show();
        w->activateWindow();
        QCoreApplication::processEvents();
        return w;
    }
    static QList<TDiffractionWindow*> DiffractionWindows()
    {
        QList<TDiffractionWindow*> out;
        for (TWindow* w : gWindowList)
            if (auto* d = dynamic_cast<TDiffractionWindow*>(w))
                out << d;
        return out;
    }
    // The patterns the display window shows, oldest first.
    static QList<TRecipLattice*> ShownPatterns(TDisplayWindow* display)
    {
        QList<TRecipLattice*> out;
        for (auto* n = display->DisplayObjects() ? display->DisplayObjects()->GetTailNode() : nullptr; n; n = n->newer)
            if (auto* p = dynamic_cast<TRecipLattice*>(n->object))
                out << p;
        return out;
    }
    QTemporaryDir fDir;
};

// Presses OK (or Cancel) on the dialog and remembers its title.
struct TPressOnDialog {
    QString title;
    bool ok = true;
    QString kind;
    TPressOnDialog()
    {
        SetModalDialogHook([this](QDialog* d) {
            title = d->windowTitle();
            kind = QString::fromLatin1(d->metaObject()->className());
            auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return d->result();
        });
    }
    ~TPressOnDialog() { SetModalDialogHook({}); }
};

QStringList gPatternCommandsLog;
void RecordPatternCommandsLog(const QString& text) { gPatternCommandsLog << text; }

TEST_F(PatternCommands, SADPatternOfSiliconAlong110ReportsTheClickedSpot)
{
    TDisplayWindow* display = OpenSilicon();
    ASSERT_NE(display, nullptr);
    display->resize(800, 700);
    const int shownBefore = display->DisplayObjects()->GetCount();
    TPressOnDialog dialog;
    // Cancel: no pattern, nothing left behind.
    dialog.ok = false;
    ASSERT_TRUE(simwin::TriggerItem(display, "actionCalculate_SAD_Pattern"));
    EXPECT_EQ(dialog.kind, QStringLiteral("TSADPatternOptionsDialog"));
    EXPECT_TRUE(ShownPatterns(display).isEmpty());
    EXPECT_EQ(display->DisplayObjects()->GetCount(), shownBefore);

    dialog.ok = true;
    ASSERT_TRUE(simwin::TriggerItem(display, "actionCalculate_SAD_Pattern"));
    EXPECT_EQ(dialog.title, QStringLiteral("Calculate Selected Area Diffraction Pattern for Si"));
    EXPECT_TRUE(DiffractionWindows().isEmpty()) << "shown in the display window, not a window of its own";
    ASSERT_EQ(ShownPatterns(display).size(), 1);
    TRecipLattice& p = *ShownPatterns(display).first();
    EXPECT_EQ(p.patternTitle, QStringLiteral("Kinematical SAD Pattern Si"));
    EXPECT_EQ(p.patternKind, TRecipLattice::kSAD);
    double zone[4];
    p.GetZoneAxisIndices(zone);
    EXPECT_EQ(std::lround(zone[0]), 1);
    EXPECT_EQ(std::lround(zone[1]), 1);
    EXPECT_EQ(std::lround(zone[2]), 0);
    // The document's crystal is not the pattern's.
    EXPECT_NE(p.crystal, display->Document()->Crystal());

    display->grab();
    EXPECT_EQ(p.GetCenter(), QPoint(400, 350)) << "the pattern fills the display window";
    const TLogHandler savedLog = CurrentLogHandler();
    SetLogHandler(&RecordPatternCommandsLog);
    int clicked = 0;
    for (const TReflection& r : p.reflections) {
        if (!r.drawn || (r.h == 0 && r.k == 0 && r.l == 0) || r.radius < 2 || clicked >= 4)
            continue;
        gPatternCommandsLog.clear();
        QTest::mouseClick(display, Qt::LeftButton, Qt::NoModifier, QPoint(r.x, r.y));
        const QString info = gPatternCommandsLog.filter(QStringLiteral(" g = [")).value(0).trimmed();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^g = \\[(-?\\d+),(-?\\d+),(-?\\d+)\\] V=[0-9.]+V g=([0-9.]+) A-1$"))
                .match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        const int h = m.captured(1).toInt(), k = m.captured(2).toInt(), l = m.captured(3).toInt();
        const double g = m.captured(4).toDouble();
        // In the zone: h + k = 0 for [110]; allowed: all odd or all even with h+k+l = 4n.
        EXPECT_EQ(h + k, 0) << info.toStdString();
        const double d = kSiliconA / std::sqrt(double(h * h + k * k + l * l));
        EXPECT_NEAR(1.0 / g, d, d * d * 0.006) << info.toStdString();  // |g| shown to 0.005 1/A
        ++clicked;
    }
    SetLogHandler(savedLog);
    EXPECT_EQ(clicked, 4);
}

TEST_F(PatternCommands, RingPatternOpensItsDialogThenShowsInTheDisplayWindow)
{
    TDisplayWindow* display = OpenSilicon();
    ASSERT_NE(display, nullptr);
    TPressOnDialog dialog;
    ASSERT_TRUE(simwin::TriggerItem(display, "actionCalculate_Ring_Pattern"));
    EXPECT_EQ(dialog.kind, QStringLiteral("TRingPatternOptionsDialog"));
    EXPECT_EQ(dialog.title, QStringLiteral("Calculate Ring Pattern for Si"));
    ASSERT_EQ(ShownPatterns(display).size(), 1);
    TRecipLattice* p = ShownPatterns(display).first();
    EXPECT_EQ(p->patternTitle, QStringLiteral("Ring Pattern Si"));
    EXPECT_EQ(p->patternKind, TRecipLattice::kRing);
    // The ring pattern keeps its own 200 kV and spot size; the 300 kV
    // microscope of the simulation is the SAD pattern's.
    ASSERT_EQ(display->Document()->Microscope()->voltage, 300.0f);
    EXPECT_EQ(p->voltage, 200.0f);
    EXPECT_EQ(p->wavelength, 0.025078041f);
    EXPECT_EQ(p->diskRadius, 0.3f);
    // A double click with the pointer on the pattern opens its own options.
    dialog.ok = false;
    dialog.title.clear();
    display->grab();
    QTest::mouseDClick(display, Qt::LeftButton, Qt::NoModifier, p->GetCenter());
    EXPECT_EQ(dialog.title, QStringLiteral("Ring Pattern Options"));
}

// The SAD dialog offers what was chosen the last time: a second pattern of
// the session starts from the first one's range, limit and d-spacings.
TEST_F(PatternCommands, SADDialogKeepsTheLastSettings)
{
    TDisplayWindow* display = OpenSilicon();
    ASSERT_NE(display, nullptr);
    struct TShown {
        QString maxG, minF;
        bool dSpacings = false;
    };
    auto run = [&](const char* maxG, const char* minF, bool dSpacings) {
        TShown shown;
        SetModalDialogHook([&](QDialog* d) {
            auto* g = d->findChild<QLineEdit*>(QStringLiteral("maxGVector"));
            auto* f = d->findChild<QLineEdit*>(QStringLiteral("minStructureFactor"));
            auto* ds = d->findChild<QCheckBox*>(QStringLiteral("showDSpacings"));
            shown = {g->text(), f->text(), ds->isChecked()};
            g->setText(QLatin1String(maxG));
            f->setText(QLatin1String(minF));
            ds->setChecked(dSpacings);
            d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            return d->result();
        });
        EXPECT_TRUE(simwin::TriggerItem(display, "actionCalculate_SAD_Pattern"));
        SetModalDialogHook({});
        return shown;
    };
    const TShown first = run("1.5", "0.05", true);
    ASSERT_NE(first.maxG, QStringLiteral("1.5"));
    // Back to what the first dialog showed, for the tests after this one.
    const QByteArray maxG = first.maxG.toLatin1(), minF = first.minF.toLatin1();
    const TShown second = run(maxG.constData(), minF.constData(), first.dSpacings);
    EXPECT_EQ(second.maxG, QStringLiteral("1.5"));
    EXPECT_EQ(second.minF, QStringLiteral("0.05"));
    EXPECT_TRUE(second.dSpacings);
    ASSERT_FALSE(ShownPatterns(display).isEmpty());
    EXPECT_FLOAT_EQ(ShownPatterns(display).last()->maxGVector, first.maxG.toFloat());
    const TShown third = run(maxG.constData(), minF.constData(), first.dSpacings);
    EXPECT_EQ(third.maxG, first.maxG);
    EXPECT_EQ(third.minF, first.minF);
    EXPECT_EQ(third.dSpacings, first.dSpacings);
}

// The voltage typed into the SAD dialog gives the pattern's wavelength with the
// diffraction code's coefficient, 0.0009785025, computed in double and kept as a
// float; at 150 kV the microscope's 0.0009785024 would give another float.
TEST_F(PatternCommands, SADDialogVoltageGivesThePatternWavelength)
{
    TDisplayWindow* display = OpenSilicon();
    ASSERT_NE(display, nullptr);
    QString shownVoltage;
    SetModalDialogHook([&](QDialog* d) {
        auto* voltage = d->findChild<QLineEdit*>(QStringLiteral("voltage"));
        shownVoltage = voltage->text();
        voltage->setText(QStringLiteral("150"));
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    ASSERT_TRUE(simwin::TriggerItem(display, "actionCalculate_SAD_Pattern"));
    SetModalDialogHook({});
    EXPECT_EQ(shownVoltage.toDouble(), display->Document()->Microscope()->voltage);
    ASSERT_EQ(ShownPatterns(display).size(), 1);
    const TRecipLattice& p = *ShownPatterns(display).first();
    EXPECT_EQ(p.voltage, 150.0f);
    const float lambda = float(12.263652 / std::sqrt(1000.0 * 150.0 * (1.0 + 0.0009785025 * 150.0)));
    EXPECT_EQ(p.wavelength, lambda);
    EXPECT_NE(p.wavelength, float(12.263652 / std::sqrt(1000.0 * 150.0 * (1.0 + 0.0009785024 * 150.0))));
}

} // namespace pattern_commands_test
