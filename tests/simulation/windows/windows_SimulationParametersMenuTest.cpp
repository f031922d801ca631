// Parameters > Show All Simulation Parameters... as a user opens it: the basis
// count is the crystal's own (not the zone cell's atoms), and a thickness
// series whose step is no whole number of repeats ends near the thickness
// asked for, never more than half a repeat past it, with the thicknesses
// shown beside the fields before OK.
#include "WindowFixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "core/ui/DialogRunner.h"
#include "simulation/engine/TSpecimen.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace parameters_menu_test {

// Cubic P m -3 m, a = 11.12 A, one Cu atom: along [001] the repeat is 11.12 A.
const char* kCubic1112 = "Cubic 11.12\n221\n11.120000 11.120000 11.120000 90.000000 90.000000 90.000000\n"
                         "0.500000 0\n0 0 1\n1 1 0 0 0\n1 1\n1 Cu 0.000000 0.000000 0.000000 0.500000 1.000000\n"
                         "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 "
                         "0.00 0.010000\n300.000000\n0.000000 0.000000\n100.000000\nNO\n-600.000000\n2.000000 "
                         "0.000000\n 0.000000 0.000000 0.000000 0.000000\nx,y,z\n";

class ParametersMenuTest : public ::testing::Test {
protected:
    void TearDown() override { SetModalDialogHook({}); }
};

} // namespace parameters_menu_test

using namespace parameters_menu_test;

TEST_F(ParametersMenuTest, ShowAllSimulationParametersCountsTheCrystalsBasis)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    QString basis, cell;
    SetModalDialogHook([&](QDialog* d) {
        basis = d->findChild<QLabel*>(QStringLiteral("numBasisAtoms"))->text();
        cell = d->findChild<QLabel*>(QStringLiteral("numAtoms"))->text();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionShow_Main_Parameters"));
    // Sr, Ti and one O in the file; Pm-3m puts 5 atoms in the cell.
    EXPECT_EQ(basis, QStringLiteral("3"));
    EXPECT_EQ(cell, QStringLiteral("5"));
    delete w;
}

TEST_F(ParametersMenuTest, ThicknessSeriesEndsNearTheRequestAndIsShownBeforeOK)
{
    QTemporaryDir dir;
    auto doc = OpenDocumentText(dir, "cubic.at", kCubic1112);
    ASSERT_TRUE(doc);
    auto* w = new TDisplayWindow;
    w->SetDocument(std::move(doc));
    TSimulation* sim = w->Simulation();
    sim->mSaveAfterCommands = false;
    QString shown;
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() != QLatin1String("TSimulationParametersDialog"))
            return int(QDialog::Rejected);
        for (auto [name, text] : {std::pair{"thicknessStart", "20"}, std::pair{"thicknessIncrement", "20"},
                                  std::pair{"thicknessEnd", "100"}}) {
            auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
            e->setText(QLatin1String(text));
            emit e->textEdited(e->text());
        }
        shown = d->findChild<QLabel*>(QStringLiteral("outputThicknesses"))->text();
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionShow_Main_Parameters"));
    // Two repeats a step (22.24 A); 111.2 A would lie 11.2 A past the 100 asked for.
    EXPECT_EQ(shown, QStringLiteral("Output thicknesses: 22.24, 44.48, 66.72, 88.96 \u00c5")) << shown.toStdString();
    const std::vector<float> t = sim->OutputThicknesses();
    ASSERT_EQ(t.size(), 4u);
    for (float v : t)
        EXPECT_NEAR(v / 11.12, std::round(v / 11.12), 1e-4) << v << " is no whole number of repeats";
    EXPECT_LE(t.back(), 100.0 + 11.12 / 2);
    EXPECT_NEAR(t.back(), 88.96, 1e-3);
    delete w;
}
