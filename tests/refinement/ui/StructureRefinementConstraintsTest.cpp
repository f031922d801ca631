// The constraint controls of "Structure Refinement ( Simulated Thermal
// Annealing )" as a user sets them: the keep-contact row vetoes a move that
// leaves an atom without its neighbours, the bond-valence group is offered
// once the bond-valence table has an active entry and then reaches the run's
// energy with the overall weight typed in its dialog, and the image match
// leaves the stop rule when the engine does not compare images.
#include <gtest/gtest.h>

#include <QFrame>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>

#include "core/Alerts.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "core/ui/DialogRunner.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/TBondValenceDialog.h"
#include "refinement/ui/TChemicalBondDialog.h"
#include "simulation/engine/TSpecimen.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "tests/refinement/ui/RefinementUiFixture.h"

namespace structure_refinement_constraints_test {

// The atoms to move are chosen against an experimental image: the
// structure's own image serves.
void UseImageOfAsExperiment(StructureRefinement& e)
{
    static std::unique_ptr<TImage> experiment;
    QString error;
    RegisterExperimentalImage(nullptr, QString());
    experiment = structure_refinement_fixtures::ImageOf(e, error);
    EXPECT_TRUE(experiment) << error.toStdString();
    RegisterExperimentalImage(experiment.get(), QStringLiteral("Experiment-cell"));
}

// The two gold columns 3 A apart along x in their 6 x 6 x 2 A cell.
std::unique_ptr<StructureRefinement> OpenColumns(const QTemporaryDir& dir)
{
    QString error;
    auto e = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);
    EXPECT_TRUE(e) << error.toStdString();
    if (e)
        UseImageOfAsExperiment(*e);
    return e;
}

// Refine through the dialog's own button, as the user presses it: first the
// atoms to move are chosen ("Comparison Area / Active Atoms...", accepted as
// it opens), without which a first run's Refine stays disabled.
void PressRefine(TStructureRefinementDialog& d)
{
    refinement_ui_fixture::ChooseActiveAtoms(d);
    d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
}

} // namespace structure_refinement_constraints_test

TEST(StructureRefinementConstraints, KeepContactRowVetoesMovesThatLoseTheNeighbours)
{
    using namespace structure_refinement_constraints_test;
    struct Case {
        const char* what;
        bool keep;
        const char* count;
        const char* radius;
        float dy;  // fractional shift of the first column along y (6 A)
        bool kept;
    };
    // The neighbour column is 3 A away; a shift of 0.3 along y puts it sqrt(9 + 3.24) = 3.50 A away.
    const Case cases[] = {
        {"small shift keeps the contact within 3.2 A", true, "1", "3.2", 0.05f, true},
        {"large shift loses the only contact", true, "1", "3.2", 0.3f, false},
        {"the rule switched off", false, "1", "3.2", 0.3f, true},
        {"3.6 A still reaches the neighbour", true, "1", "3.6", 0.3f, true},
        {"an atom that had no contact within 2.5 A may move", true, "1", "2.5", 0.3f, true},
        {"two contacts asked for, one lost", true, "2", "3.2", 0.3f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        auto e = OpenColumns(dir);
        ASSERT_TRUE(e);
        {
            TStructureRefinementDialog d(*e);
            d.fIncludeBondDistance->setChecked(true);
            d.fMaintainSomeBonds->setChecked(c.keep);
            EXPECT_EQ(d.fMinNumBonds->isEnabled(), c.keep);
            d.fMinNumBonds->setText(QString::fromLatin1(c.count));
            d.fNeighborRadius->setText(QString::fromLatin1(c.radius));
            PressRefine(d);
            ASSERT_EQ(d.result(), int(QDialog::Accepted)) << d.fMessage->text().toStdString();
        }
        EXPECT_EQ(e->keepAtLeastOneBond, c.keep);
        EXPECT_DOUBLE_EQ(e->maxBondDistance, QByteArray(c.radius).toDouble());
        ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 2);
        e->mTrialGroup = 0;
        TTrialShift shift;
        shift.dy = c.dy;
        ASSERT_TRUE(ApplyShiftToGroup(*e, 0, shift));
        EXPECT_EQ(TrialKeepsContacts(*e), c.kept);
        // The check leaves the shifted atom where the shift put it.
        EXPECT_NEAR(e->mSpecimen->atoms[0].y, 0.5 + c.dy, 1e-6);
    }
}

TEST(StructureRefinementConstraints, BondValenceGroupFollowsItsTableAndReachesTheEnergy)
{
    using namespace structure_refinement_constraints_test;
    QTemporaryDir dir;
    // The columns 2.7 A apart in a cell 8 A deep, so that each atom has the
    // other as its one bond partner.
    QByteArray text = structure_refinement_fixtures::TwoColumnCell(0.3);
    text.replace("6.000000 6.000000 2.000000", "6.000000 6.000000 8.000000");
    QString error;
    auto e = structure_refinement_fixtures::OpenCellText(dir, QStringLiteral("valence.at"), text, error);
    ASSERT_TRUE(e) << error.toStdString();
    UseImageOfAsExperiment(*e);
    e->mBondStrengthList.clear();
    {
        // Nothing to test without a bond valence: the group stays off and says why.
        TStructureRefinementDialog d(*e);
        EXPECT_FALSE(d.fIncludeBondValence->isEnabled());
        EXPECT_FALSE(d.fIncludeBondValence->toolTip().isEmpty());
        // An entry left inactive still offers nothing.
        SetModalDialogHook([](QDialog* dialog) {
            auto* bv = dynamic_cast<TBondValenceDialog*>(dialog);
            if (!bv)
                return int(QDialog::Rejected);
            // A horizontal line stands between the two element lists.
            bv->show();
            auto* line = bv->findChild<QFrame*>(QStringLiteral("line"));
            EXPECT_TRUE(line && line->frameShape() == QFrame::HLine);
            if (line) {
                EXPECT_GE(line->geometry().left(), bv->fFirstAtom->geometry().right());
                EXPECT_LE(line->geometry().right(), bv->fSecondAtom->geometry().left());
            }
            bv->selectFirstAtom(bv->fFirstAtom->item(0));
            bv->selectSecondAtom(bv->fSecondAtom->item(0));
            bv->fAddBond->click();
            bv->accept();
            return bv->result();
        });
        ASSERT_TRUE(d.fSetBondValences->isEnabled());
        d.fSetBondValences->click();
        EXPECT_EQ(e->mBondStrengthList.size(), 1u);
        EXPECT_FALSE(d.fIncludeBondValence->isEnabled());
        // An active Au-Au entry with the overall weight 0.05.
        SetModalDialogHook([](QDialog* dialog) {
            auto* bv = dynamic_cast<TBondValenceDialog*>(dialog);
            if (!bv)
                return int(QDialog::Rejected);
            EXPECT_EQ(bv->fGlobalWeight->text(), QStringLiteral("0.01"));
            bv->fTable->item(0, 0)->setCheckState(Qt::Checked);
            bv->fGlobalWeight->setText(QStringLiteral("0.05"));
            bv->accept();
            return bv->result();
        });
        d.fSetBondValences->click();
        EXPECT_TRUE(d.fIncludeBondValence->isEnabled());
        EXPECT_TRUE(d.fIncludeBondValence->isChecked());
        // Chemical constraints accepted afterwards leave the bond-valence choice as it is.
        SetModalDialogHook([](QDialog* dialog) {
            auto* bonds = dynamic_cast<TChemicalBondDialog*>(dialog);
            if (!bonds)
                return int(QDialog::Rejected);
            bonds->accept();
            return bonds->result();
        });
        ASSERT_TRUE(d.fSetChemicalConstraints->isEnabled());
        d.fSetChemicalConstraints->click();
        SetModalDialogHook({});
        EXPECT_TRUE(d.fIncludeBondValence->isChecked());
        d.fMaxBondValenceSumChange->setText(QStringLiteral("0.75"));
        PressRefine(d);
        ASSERT_EQ(d.result(), int(QDialog::Accepted)) << d.fMessage->text().toStdString();
    }
    EXPECT_TRUE(e->mIncludeBondValenceSum);
    EXPECT_TRUE(e->mCalculateBondStrengths);
    EXPECT_DOUBLE_EQ(e->mMaxAllowedChangeInBondValenceSum, 0.75);
    EXPECT_DOUBLE_EQ(e->mBondValenceWeight, 0.05);
    // The term counts: each gold atom's valence sum exp((R0 - d) / b) from its
    // one partner misses the band 2 +- 0.5; weight 1 per entry (chi-square),
    // and the run's energy is that times the overall weight typed in.
    const double v = std::exp((1.815 - 2.7) / 0.37);
    const double energy = RefinementBondValenceEnergy(*e);
    EXPECT_NEAR(e->mBondValenceEnergy, 2.0 * (1.5 - v) * (1.5 - v), 1e-4);
    EXPECT_NEAR(energy, 0.05 * e->mBondValenceEnergy, 1e-9 * std::abs(energy));
    {
        // A new dialog offers the group but never opens with it on; the
        // overall weight shows what the engine holds.
        TStructureRefinementDialog d(*e);
        EXPECT_TRUE(d.fIncludeBondValence->isEnabled());
        EXPECT_FALSE(d.fIncludeBondValence->isChecked());
        TBondValenceDialog bv(*e);
        EXPECT_EQ(bv.fGlobalWeight->text(), QStringLiteral("0.05"));
        bv.fGlobalWeight->setText(QStringLiteral("heavy"));  // no number: the weight stays
        bv.accept();
        EXPECT_DOUBLE_EQ(e->mBondValenceWeight, 0.05);
        PressRefine(d);
    }
    EXPECT_FALSE(e->mIncludeBondValenceSum);
}

TEST(StructureRefinementConstraints, ImageMatchLeavesTheStopRuleUntilRefineComparesImages)
{
    using namespace structure_refinement_constraints_test;
    QTemporaryDir dir;
    auto e = OpenColumns(dir);
    ASSERT_TRUE(e);
    e->mIncludeImageComparison = false;
    e->mImageComparisonWeight = 1.0;
    TStructureRefinementDialog d(*e);
    EXPECT_DOUBLE_EQ(e->mImageComparisonWeight, 0.0);
    PressRefine(d);
    ASSERT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_TRUE(e->mIncludeImageComparison);
    EXPECT_DOUBLE_EQ(e->mImageComparisonWeight, 1.0);
}
