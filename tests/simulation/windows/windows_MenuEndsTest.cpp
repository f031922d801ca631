// Display-window items that had no way to the user: the crystal's read-only
// lists, the magnetic step of the potentials (its item and the Alt gesture)
// and slice files with their potentials. Each is found through its menu,
// checked enabled with its menus, triggered, and its effect checked.
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "app/services/AppGlobals.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TAtomTable.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "simulation/dialogs/ScatteringTableWindows.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/SpecimenExportCommands.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

class DisplayMenuEnds : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        ASSERT_TRUE(fDir.isValid());
        fWindow = new TDisplayWindow;
        fWindow->SetDocument(OpenSrTiO3(fDir));
        ASSERT_TRUE(fWindow->Document());
        fWindow->Simulation()->mSaveAfterCommands = false;
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetAltKeyDown(false);
        if (fWindow)
            WaitForCalculation(fWindow);
        delete fWindow;
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }
    static TImageWindow* ImageWindowNamed(const QString& prefix)
    {
        for (TImageWindow* w : ImageWindowList())
            if (w->Image() && w->Image()->GetName().startsWith(prefix))
                return w;
        return nullptr;
    }

    QTemporaryDir fDir;
    TDisplayWindow* fWindow = nullptr;
};

// The crystal's lists and the specimen dialog are titled after the window
// they were asked from.
TEST_F(DisplayMenuEnds, BasisAndSymmetryListsOpenFromTheParametersMenu)
{
    QStringList titles;
    SetModalDialogHook([&](QDialog* d) {
        titles << d->windowTitle();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(fWindow, "actionShow_Atom_Basis"));
    ASSERT_TRUE(TriggerItem(fWindow, "actionShow_Symmetry_Operators"));
    ASSERT_TRUE(TriggerItem(fWindow, "actionShow_Atom_Coordinates"));
    ASSERT_TRUE(TriggerItem(fWindow, "actionEditSpecimen"));
    const QString window = fWindow->windowTitle();
    EXPECT_EQ(window, QStringLiteral("Simulation: SrTiO3"));
    // The crystal lists carry the document's base name, the specimen dialog the window's title.
    const QString base = QStringLiteral("SrTiO3");
    EXPECT_EQ(titles, (QStringList{"Basis (Motif) Atoms for " + base, "Symmetry Operators for " + base,
                                   "Atoms in the Unit Cell for " + base, "Specimen Settings: " + window}));
    EXPECT_FALSE(fWindow->Document()->modified) << "nothing was accepted";
}

// The window's table of fit parameters listens to the window that opened it:
// a row the window names is selected in it; a second request brings up the
// same table; it outlives the window, no longer bound to it.
TEST_F(DisplayMenuEnds, ScatteringFactorTableListensToItsWindow)
{
    delete TElectronTable::Current();
    delete TXRayTable::Current();
    const bool electron = fWindow->Document()->useElectronScatteringParameters;
    auto current = [electron]() -> TTable* {
        return electron ? static_cast<TTable*>(TElectronTable::Current())
                        : static_cast<TTable*>(TXRayTable::Current());
    };
    // The item runs the application's command for the front display window.
    InstallSimulationWindows();
    ASSERT_EQ(FrontDisplayWindow(), fWindow);
    ASSERT_TRUE(TriggerItem(fWindow, "actionEdit_Scattering_Factors"));
    TTable* table = current();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(fWindow->Listeners().contains(table));
    EXPECT_TRUE(table->Commanders().contains(static_cast<TCommander*>(fWindow)));
    ASSERT_GE(table->Rows(), 2);
    int row = 2;
    TMessage select('sRow', &row);
    fWindow->BroadcastMessage(select);
    EXPECT_EQ(table->View()->currentIndex().row(), 1) << "the window's row 2 is selected in the table";

    ASSERT_TRUE(TriggerItem(fWindow, "actionEdit_Scattering_Factors"));
    EXPECT_EQ(current(), table);
    EXPECT_EQ(fWindow->Listeners().count(table), 1);

    delete fWindow;
    fWindow = nullptr;
    ASSERT_EQ(current(), table);
    EXPECT_TRUE(table->Commanders().isEmpty());
    table->SelectRow(1); // its own selection reaches no one now
    delete table;
    EXPECT_EQ(current(), nullptr);
}

TEST_F(DisplayMenuEnds, MagneticItemShowsTheVectorPotentialThenCalculatesThePotentials)
{
    testsupport::AlertRecorder alerts;
    // Thickness steps of three slices: the volume is as deep as the whole steps
    // the potential calculation cuts.
    TSimulation* sim = fWindow->Simulation();
    sim->mThicknessSlices = 3;
    const int sampled = int(sim->mSamplingDepth);
    ASSERT_GT(sampled % 3, 0) << "the test needs a depth that is not whole steps";
    ASSERT_TRUE(TriggerItem(fWindow, "actionCalculate_Magnetic_Vector_Potential"));
    TImageWindow* map = ImageWindowNamed("Projected Magnetic Vector Potential of SrTiO3");
    TImageWindow* volume = ImageWindowNamed("Magnetic Vector Potential of SrTiO3");
    ASSERT_TRUE(map && volume);
    EXPECT_EQ(volume->Image()->GetType(), TSectionImage::kSectionKind);
    auto* section = dynamic_cast<TSectionImage*>(volume->Image());
    ASSERT_TRUE(section && section->GetVolume());
    EXPECT_EQ(section->GetVolume()->Nz(), sampled - sampled % 3);
    // Ti carries a moment: the z component of m x r is odd, so the map takes both signs.
    TArray* values = map->Image()->GetArray();
    EXPECT_GT(values->GetMaximum(), 0.0f);
    EXPECT_LT(values->GetMinimum(), 0.0f);
    EXPECT_NEAR(map->Image()->PhysicalWidth(), 3.905, 0.05);
    ASSERT_TRUE(WaitForCalculation(fWindow));
    EXPECT_TRUE(fWindow->Simulation()->CalculationState() & kStatePotentials);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
}

TEST_F(DisplayMenuEnds, AltAtThePotentialsShowsTheMagneticStepFirst)
{
    SetAltKeyDown(true);
    ASSERT_TRUE(TriggerItem(fWindow, "actionCalculate_Projected_Potentials"));
    SetAltKeyDown(false);
    EXPECT_NE(ImageWindowNamed("Projected Magnetic Vector Potential of SrTiO3"), nullptr);
    ASSERT_TRUE(WaitForCalculation(fWindow));
    EXPECT_TRUE(fWindow->Simulation()->CalculationState() & kStatePotentials);
}

TEST_F(DisplayMenuEnds, WithoutAltThePotentialsShowNoMagneticStep)
{
    ASSERT_TRUE(TriggerItem(fWindow, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(fWindow));
    EXPECT_EQ(ImageWindowNamed("Projected Magnetic Vector Potential"), nullptr);
    EXPECT_EQ(ImageWindowNamed("Magnetic Vector Potential"), nullptr);
}

TEST_F(DisplayMenuEnds, SliceFilesGetTheirPotentialsWhenAskedFor)
{
    const QString base = fDir.filePath("slab");
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() == QLatin1String("TSliceUnitCellDialog")) {
            d->findChild<QSpinBox*>("numSlices")->setValue(2);
            d->findChild<QCheckBox*>("calculatePotential")->setChecked(true);
            d->accept(); // OK writes the options
            return int(QDialog::Accepted);
        }
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(base);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(fWindow, "actionSlice_Unit_Cell"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    for (int j = 0; j < 2; ++j) {
        const QString at = fDir.filePath(QStringLiteral("slab_%1.at").arg(j));
        ASSERT_TRUE(QFileInfo::exists(at)) << at.toStdString();
        const QString pout = fDir.filePath(QStringLiteral("slab_%1.pout").arg(j));
        EXPECT_TRUE(QFileInfo::exists(pout)) << pout.toStdString();
        // The potential file opens with the slice it belongs to.
        QString error;
        auto slice = TSimulationDocument::Open(at, error);
        ASSERT_TRUE(slice) << error.toStdString();
        EXPECT_GT(QFileInfo(pout).size(), 0);
    }
}

TEST_F(DisplayMenuEnds, SlicePotentialFailureNamesTheFile)
{
    QString error;
    EXPECT_FALSE(CalculateSlicePotentials({fDir.filePath("missing_0.at")}, error));
    EXPECT_TRUE(error.contains("missing_0.at")) << error.toStdString();
}

TEST_F(DisplayMenuEnds, CrystalEditorsChangeTheDocumentOnlyWhenAccepted)
{
    TSimulationDocument* doc = fWindow->Document();
    ASSERT_TRUE(doc->Crystal());
    const double a = doc->Crystal()->a;
    QString title;
    // Cancel: nothing changes.
    SetModalDialogHook([&](QDialog* d) {
        title = d->windowTitle();
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("aAxis"));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("4.2"));
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(fWindow, "actionEditCrystalStructure"));
    EXPECT_TRUE(title.startsWith(QStringLiteral("Crystal Structure Settings: "))) << title.toStdString();
    EXPECT_EQ(doc->Crystal()->a, a);
    EXPECT_FALSE(doc->modified);

    // OK: the crystal takes the cell, everything is to be calculated again.
    SetModalDialogHook([&](QDialog* d) {
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("aAxis"));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("4.2"));
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(fWindow, "actionEditCrystalStructure"));
    EXPECT_DOUBLE_EQ(doc->Crystal()->a, double(4.2f));
    EXPECT_DOUBLE_EQ(doc->Crystal()->c, double(4.2f));
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(fWindow->Simulation()->CalculationState() & kStatePotentials, 0);

    // The basis item edits the document's crystal as well.
    SetModalDialogHook([&](QDialog* d) {
        auto* basis = qobject_cast<TBasisAtomsDialog*>(d);
        EXPECT_TRUE(basis);
        if (!basis)
            return int(QDialog::Rejected);
        for (int r = 0; r < basis->mTable->rowCount(); ++r)
            if (basis->mTable->item(r, 0)->text() == QStringLiteral("Sr"))
                basis->mTable->item(r, 4)->setText(QStringLiteral("0.9"));
        basis->accept();
        return basis->result();
    });
    ASSERT_TRUE(TriggerItem(fWindow, "actionShow_Atom_Basis"));
    bool seen = false;
    for (int i = 0; i < doc->Crystal()->basisAtomCount; ++i)
        if (doc->Crystal()->basisAtoms[i].atomicNumber == 38) {
            EXPECT_DOUBLE_EQ(doc->Crystal()->basisAtoms[i].b, 0.9);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

} // namespace
