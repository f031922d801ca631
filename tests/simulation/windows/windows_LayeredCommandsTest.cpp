// A layered document in its display window: the layer and stacking
// commands from the Commands menu, their dialogs answered as a user would,
// and the full calculation of the stack.
#include "WindowFixtures.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTreeWidget>

#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/LayFile.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/layered/TLayeredSimulation.h"
#include "simulation/LayeredFixtures.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

// Two flat 32 x 32 layers of 2.0 and 3.5 A stacked 1,2,1.
std::unique_ptr<TSimulationDocument> OpenStack(const QTemporaryDir& dir)
{
    layered_fixtures::WriteFlatLayer(dir.filePath("a.pout"), 32, 4.0f, 1.0f);
    layered_fixtures::WriteFlatLayer(dir.filePath("b.pout"), 32, 4.0f, 3.0f);
    auto doc = layered_fixtures::OpenStack(dir, 4.0f, {{"a.pout", 2.0f}, {"b.pout", 3.5f}}, {1, 2, 1});
    if (doc)
        doc->Simulation()->mRunControl.threads = 2;
    return doc;
}

TLayeredSimulation* Layered(TDisplayWindow* w)
{
    return dynamic_cast<TLayeredSimulation*>(w->Simulation());
}

// Answers the named dialog with `act`, refuses every other one.
struct Answer {
    int asked = 0;
    explicit Answer(const char* name, std::function<int(QDialog*)> act)
    {
        SetModalDialogHook([this, name = QString::fromLatin1(name), act](QDialog* d) {
            if (d->objectName() != name)
                return int(QDialog::Rejected);
            ++asked;
            return act(d);
        });
    }
    ~Answer() { SetModalDialogHook({}); }
};

// Closes without the save question (the edits are the test's own).
void CloseUnsavedLayeredCommands(TDisplayWindow* w)
{
    if (w->Document())
        w->Document()->modified = false;
    w->SetModified(false);
    w->close();
}

int PressOk(QDialog* d)
{
    d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    return d->result();
}

TEST(LayeredCommands, LayerItemsBelongToLayeredDocuments)
{
    QTemporaryDir dir;
    auto* plain = new TDisplayWindow;
    plain->SetDocument(OpenSrTiO3(dir));
    EXPECT_FALSE(ItemReachable(plain, "actionDefine_Phasegratings"));
    EXPECT_FALSE(ItemReachable(plain, "actionStack_Phasegratings"));
    plain->close();

    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    ASSERT_NE(Layered(w), nullptr);
    EXPECT_TRUE(ItemReachable(w, "actionDefine_Phasegratings"));
    EXPECT_TRUE(ItemReachable(w, "actionStack_Phasegratings"));
    EXPECT_FALSE(ItemReachable(w, "actionCalculate_Projected_Potentials"));
    EXPECT_TRUE(ItemReachable(w, "actionFull_Calculation"));
    w->close();
}

TEST(LayeredCommands, StackingDialogAppliesOnOkOnly)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    TLayeredSimulation* sim = Layered(w);
    ASSERT_NE(sim, nullptr);
    sim->SetCalculationState(15);
    {
        // Cancel after an edit changes nothing.
        Answer answer("TStackingDialog", [](QDialog* d) {
            d->findChild<QPlainTextEdit*>(QStringLiteral("stackingText"))->setPlainText(QStringLiteral("2,2"));
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(TriggerItem(w, "actionStack_Phasegratings"));
        EXPECT_EQ(answer.asked, 1);
    }
    EXPECT_EQ(sim->GetStackingSequence(), QStringLiteral("1,2,1"));
    EXPECT_EQ(sim->CalculationState(), 15);
    EXPECT_FALSE(w->Document()->modified);
    {
        // A new order of the same total invalidates the results but keeps
        // the thickness range the user chose.
        sim->mThicknessStart = sim->mSpecimen->thicknessStart = 2.0f;
        sim->mThicknessIncrement = sim->mSpecimen->thicknessIncrement = 2.75f;
        sim->mThicknessEnd = sim->mSpecimen->thicknessEnd = 7.5f;
        Answer answer("TStackingDialog", [](QDialog* d) {
            d->findChild<QPlainTextEdit*>(QStringLiteral("stackingText"))->setPlainText(QStringLiteral("1,1,2"));
            return PressOk(d);
        });
        ASSERT_TRUE(TriggerItem(w, "actionStack_Phasegratings"));
    }
    EXPECT_EQ(sim->GetStackingSequence(), QStringLiteral("1,1,2"));
    EXPECT_EQ(sim->CalculationState(), kStateParameters | kStatePotentials);
    EXPECT_TRUE(w->Document()->modified);
    EXPECT_FLOAT_EQ(sim->mThicknessStart, 2.0f);
    EXPECT_FLOAT_EQ(sim->mThicknessIncrement, 2.75f);
    EXPECT_FLOAT_EQ(sim->mSpecimen->thicknessStart, 2.0f);
    EXPECT_FLOAT_EQ(sim->mSpecimen->thicknessIncrement, 2.75f);
    EXPECT_FLOAT_EQ(sim->mSpecimen->thicknessEnd, 7.5f);
    EXPECT_EQ(sim->mNumOutputSlices, 3);
    sim->SetCalculationState(15);
    w->Document()->modified = false;
    {
        // Numbers that name no layer are dropped; the total follows the rest.
        float shown = 0;
        Answer answer("TStackingDialog", [&shown](QDialog* d) {
            d->findChild<QPlainTextEdit*>(QStringLiteral("stackingText"))->setPlainText(QStringLiteral("2,7,2,1"));
            shown = d->findChild<QLabel*>(QStringLiteral("thickness"))->text().toFloat();
            return PressOk(d);
        });
        ASSERT_TRUE(TriggerItem(w, "actionStack_Phasegratings"));
        EXPECT_FLOAT_EQ(shown, 9.0f);
    }
    EXPECT_EQ(sim->GetStackingSequence(), QStringLiteral("2,2,1"));
    EXPECT_FLOAT_EQ(sim->mThicknessStart, 9.0f);
    EXPECT_FLOAT_EQ(sim->mThicknessEnd, 9.0f);
    EXPECT_FLOAT_EQ(sim->mThicknessIncrement, 0.0f);
    EXPECT_EQ(sim->CalculationState(), kStateParameters | kStatePotentials);
    EXPECT_EQ(w->Document()->calculationState, kStateParameters | kStatePotentials);
    EXPECT_TRUE(w->Document()->modified);
    CloseUnsavedLayeredCommands(w);
}

TEST(LayeredCommands, DefineLayersRefusesZeroThicknessAndCancelRestores)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    TLayeredSimulation* sim = Layered(w);
    ASSERT_NE(sim, nullptr);
    testsupport::AlertRecorder alerts;
    {
        // Delete the first layer, then cancel: both layers are back.
        Answer answer("TDefineLayersDialog", [](QDialog* d) {
            auto* table = d->findChild<QTreeWidget*>(QStringLiteral("potentials"));
            auto* remove = d->findChild<QPushButton*>(QStringLiteral("deleteButton"));
            EXPECT_FALSE(remove->isEnabled());
            table->setCurrentItem(table->topLevelItem(0));
            emit table->itemClicked(table->topLevelItem(0), 0);
            EXPECT_TRUE(remove->isEnabled());
            remove->click();
            EXPECT_EQ(table->topLevelItemCount(), 1);
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(TriggerItem(w, "actionDefine_Phasegratings"));
        EXPECT_EQ(answer.asked, 1);
    }
    EXPECT_EQ(sim->GetNumberOfLayers(), 2);
    EXPECT_FALSE(w->Document()->modified);
    {
        // 0 A is refused and the dialog stays open; 2.5 A is taken.
        Answer answer("TDefineLayersDialog", [](QDialog* d) {
            auto* table = d->findChild<QTreeWidget*>(QStringLiteral("potentials"));
            table->topLevelItem(1)->setText(2, QStringLiteral("abc"));
            if (PressOk(d) == QDialog::Accepted)
                return int(QDialog::Accepted);
            table->topLevelItem(1)->setText(2, QStringLiteral("2.5"));
            return PressOk(d);
        });
        ASSERT_TRUE(TriggerItem(w, "actionDefine_Phasegratings"));
    }
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains(QStringLiteral("layer 2"))) << alerts.Alerts().first().toStdString();
    EXPECT_FLOAT_EQ(sim->Layers().layers[1].thickness, 2.5f);
    EXPECT_FLOAT_EQ(sim->mThicknessEnd, 6.5f);
    EXPECT_TRUE(w->Document()->modified);
    CloseUnsavedLayeredCommands(w);
}

// The layer table as the user sees and edits it: each colour a swatch inside
// its cell with a black edge (on the highlight when the row is selected), a
// typed thickness reaching its layer at once (Cancel still puts it back), and
// the paths centred once the table is refilled after a Delete.
TEST(LayeredCommands, LayerTableDrawsSwatchesAndFollowsTypedThicknesses)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    TLayeredSimulation* sim = Layered(w);
    ASSERT_NE(sim, nullptr);
    // A colour unlike the table's white and its highlight (new layers get random ones).
    sim->SetLayerColor(0, TRGBAColor{0.8f, 0.5f, 0.1f, 1.0f});
    const QColor colour = QColor::fromRgbF(0.8f, 0.5f, 0.1f);
    {
        Answer answer("TDefineLayersDialog", [sim, colour](QDialog* d) {
            auto* table = d->findChild<QTreeWidget*>(QStringLiteral("potentials"));
            d->resize(560, 320);
            d->show();
            QCoreApplication::processEvents();
            QTreeWidgetItem* first = table->topLevelItem(0);
            const int left = table->header()->sectionViewportPosition(3);
            const QRect row = table->visualItemRect(first);
            const QRect cell(left, row.top(), table->columnWidth(3), row.height());
            auto pixel = [table](QPoint p) {
                return QColor(table->viewport()->grab().toImage().pixel(p * table->devicePixelRatioF()));
            };
            const QColor centre = pixel(cell.center());
            EXPECT_LE(std::abs(centre.red() - colour.red()) + std::abs(centre.green() - colour.green()) +
                          std::abs(centre.blue() - colour.blue()), 6)
                << centre.name().toStdString() << " for " << colour.name().toStdString();
            const QPoint margin(cell.left() + 1, cell.center().y());
            const QPoint edge(cell.left() + 4, cell.center().y());
            EXPECT_NE(pixel(margin), pixel(cell.center())) << "the colour stays 4 pixels inside the cell";
            EXPECT_EQ(pixel(edge), QColor(Qt::black)) << "outlined in black";
            // Selected: the margin takes the highlight, the swatch stays.
            table->setCurrentItem(first);
            first->setSelected(true);
            emit table->itemClicked(first, 0);
            EXPECT_EQ(pixel(margin), table->palette().color(QPalette::Active, QPalette::Highlight).toRgb())
                << pixel(margin).name().toStdString();
            EXPECT_EQ(pixel(cell.center()), centre);

            // A thickness typed into the current row is the layer's at once.
            QTreeWidgetItem* second = table->topLevelItem(1);
            table->setCurrentItem(second);
            second->setText(2, QStringLiteral("4.25"));
            EXPECT_FLOAT_EQ(sim->Layers().layers[1].thickness, 4.25f);
            second->setText(2, QStringLiteral("abc")); // waits for OK's check
            EXPECT_FLOAT_EQ(sim->Layers().layers[1].thickness, 4.25f);

            // Delete refills the table: paths centred, no row current.
            table->setCurrentItem(first);
            emit table->itemClicked(first, 0);
            d->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
            EXPECT_EQ(table->topLevelItemCount(), 1);
            EXPECT_EQ(table->currentItem(), nullptr);
            EXPECT_EQ(table->topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
            d->hide();
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(TriggerItem(w, "actionDefine_Phasegratings"));
        EXPECT_EQ(answer.asked, 1);
    }
    // Cancel put every layer back as it was.
    ASSERT_EQ(sim->GetNumberOfLayers(), 2);
    EXPECT_FLOAT_EQ(sim->Layers().layers[1].thickness, 3.5f);
    CloseUnsavedLayeredCommands(w);
}

// A layer is a file the document reads wherever the user keeps it: one added
// from another folder saves, saves as into a third folder and reopens.
TEST(LayeredCommands, LayerFromAnotherFolderSavesAndReopens)
{
    QTemporaryDir dir, other, third;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    ASSERT_NE(Layered(w), nullptr);
    const QString outside = QFileInfo(other.filePath("c.pout")).absoluteFilePath();
    layered_fixtures::WriteFlatLayer(outside, 32, 4.0f, 2.0f);
    const QString moved = third.filePath("moved.lay");
    QString chosen = outside;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(chosen);
            return int(QDialog::Accepted);
        }
        if (d->objectName() != QLatin1String("TDefineLayersDialog"))
            return int(QDialog::Rejected);
        d->findChild<QPushButton*>(QStringLiteral("addButton"))->click();
        return PressOk(d);
    });
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionDefine_Phasegratings"));
    ASSERT_EQ(Layered(w)->GetNumberOfLayers(), 3);
    const QByteArray names[3] = {QFileInfo(dir.filePath("a.pout")).absoluteFilePath().toLatin1(),
                                 QFileInfo(dir.filePath("b.pout")).absoluteFilePath().toLatin1(), outside.toLatin1()};
    ASSERT_TRUE(TriggerItem(w, "actionSave"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_FALSE(w->Document()->modified);
    QString error;
    auto reopened = TSimulationDocument::Open(w->Document()->path, error);
    ASSERT_TRUE(reopened) << error.toStdString();
    auto* layers = dynamic_cast<TLayeredSimulation*>(reopened->Simulation());
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->GetNumberOfLayers(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(layers->Layers().layers[size_t(i)].name, names[i]) << i;

    // Save As into a third folder: every layer keeps its file, and the stack computes from them.
    chosen = moved;
    ASSERT_TRUE(TriggerItem(w, "actionSave_As"));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(QFileInfo(w->Document()->path).absoluteFilePath(), QFileInfo(moved).absoluteFilePath());
    ASSERT_NE(Layered(w), nullptr);
    ASSERT_EQ(Layered(w)->GetNumberOfLayers(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Layered(w)->Layers().layers[size_t(i)].name, names[i]) << i;
    {
        Answer answer("TStackingDialog", [](QDialog* d) {
            d->findChild<QPlainTextEdit*>(QStringLiteral("stackingText"))->setPlainText(QStringLiteral("1,3,2"));
            return PressOk(d);
        });
        ASSERT_TRUE(TriggerItem(w, "actionStack_Phasegratings"));
    }
    w->Simulation()->mRunControl.threads = 2;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(w->Simulation()->CalculationState() & kStateExitWaves, kStateExitWaves);
    CloseUnsavedLayeredCommands(w);
}

TEST(LayeredCommands, ParametersItemOpensTheLayeredDialog)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    TLayeredSimulation* sim = Layered(w);
    ASSERT_NE(sim, nullptr);
    sim->SetCalculationState(15);
    const float cs = w->Document()->Microscope()->cs3;
    auto type = [](QDialog* d, const char* name, const char* text) {
        auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
        e->setText(QLatin1String(text));
        emit e->textEdited(e->text());
    };
    {
        // Cancel after typing changes nothing.
        QString title;
        Answer answer("TLayeredSimulationParametersDialog", [&](QDialog* d) {
            title = d->windowTitle();
            type(d, "cs3", "2.5");
            type(d, "laueCircleH", "1");
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(TriggerItem(w, "actionShow_Main_Parameters"));
        EXPECT_EQ(answer.asked, 1);
        EXPECT_EQ(title, QStringLiteral("Simulation Parameters for Layered Structure stack"));
    }
    EXPECT_EQ(w->Document()->Microscope()->cs3, cs);
    EXPECT_EQ(sim->CalculationState(), 15);
    EXPECT_FALSE(w->Document()->modified);
    testsupport::AlertRecorder alerts;
    {
        // A refused value keeps the dialog open; the corrected one is taken.
        Answer answer("TLayeredSimulationParametersDialog", [&](QDialog* d) {
            type(d, "cs3", "2.5");
            type(d, "spreadOfFocus", "5000");
            if (PressOk(d) == QDialog::Accepted)
                return int(QDialog::Accepted);
            EXPECT_EQ(w->Document()->Microscope()->cs3, cs);
            type(d, "spreadOfFocus", "30");
            return PressOk(d);
        });
        ASSERT_TRUE(TriggerItem(w, "actionShow_Main_Parameters"));
    }
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Improper Value for Spread of Defocus")});
    EXPECT_FLOAT_EQ(w->Document()->Microscope()->cs3, 2.5e7f);
    EXPECT_FLOAT_EQ(w->Document()->Microscope()->focusSpread, 30.0f);
    // Lens changes leave the exit waves standing.
    EXPECT_EQ(sim->CalculationState(), kStateParameters | kStatePotentials | kStateExitWaves);
    EXPECT_TRUE(w->Document()->modified);
    {
        // The code from the command chain opens the same dialog.
        Answer answer("TLayeredSimulationParametersDialog", [&](QDialog*) { return int(QDialog::Rejected); });
        EXPECT_TRUE(w->handleCommand('parm'));
        EXPECT_EQ(answer.asked, 1);
    }
    CloseUnsavedLayeredCommands(w);
}

TEST(LayeredCommands, SpecimenItemOpensTheLayeredSpecimenDialog)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    TLayeredSimulation* sim = Layered(w);
    ASSERT_NE(sim, nullptr);
    sim->SetCalculationState(15);
    w->Document()->modified = false;
    // The crystal-structure dialog has nothing to edit in a stack of layers.
    bool enabled = true;
    ASSERT_TRUE(w->GetCommandStatus('eCry', &enabled, nullptr));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(ItemReachable(w, "actionEditCrystalStructure"));
    EXPECT_TRUE(ItemReachable(w, "actionEditSpecimen"));
    const int objects = w->DisplayObjects() ? w->DisplayObjects()->GetCount() : 0;
    QString title;
    testsupport::AlertRecorder alerts;
    {
        Answer answer("TEditLayeredSpecimenDialog", [&](QDialog* d) {
            title = d->windowTitle();
            auto* e = d->findChild<QLineEdit*>(QStringLiteral("laueCircleH"));
            e->setText(QStringLiteral("1"));
            emit e->textEdited(e->text());
            return PressOk(d);
        });
        ASSERT_TRUE(TriggerItem(w, "actionEditSpecimen"));
        EXPECT_EQ(answer.asked, 1);
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(title, QStringLiteral("Specimen Settings: Layered Simulation: stack"));
    EXPECT_DOUBLE_EQ(w->Document()->Specimen()->laueCircleH, 1.0);
    EXPECT_DOUBLE_EQ(sim->mLaueCircle[0], 1.0);
    // A new tilt drops exit waves and images; the window places no specimen copy.
    EXPECT_EQ(sim->CalculationState(), kStateParameters | kStatePotentials);
    EXPECT_TRUE(w->Document()->modified);
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(w->DisplayObjects() ? w->DisplayObjects()->GetCount() : 0, objects);
    CloseUnsavedLayeredCommands(w);
}

TEST(LayeredCommands, FullCalculationOfTheStack)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(w->Simulation()->CalculationState() & (kStateExitWaves | kStateImages), kStateExitWaves | kStateImages);
    TResultFileContents waves;
    QString error;
    ASSERT_TRUE(ReadResultFileItems(w->Simulation()->ResultFilePath(".mout"), waves, error)) << error.toStdString();
    ASSERT_EQ(waves.items.size(), 1u);
    // Flat layers only shift the phase: the wave keeps modulus 1.
    const float* d = waves.items[0].Data();
    EXPECT_NEAR(std::hypot(d[0], d[1]), 1.0, 1e-4);
    EXPECT_FALSE(ItemReachable(w, "actionFull_Calculation"));
    CloseUnsavedLayeredCommands(w);
}

} // namespace

#include "simulation/windows/LayeredCommands.h"
#include "simulation/windows/SimulationWindows.h"

namespace {

// The stack's beam amplitudes that cannot be written are told once the run
// is over; the run itself succeeds.
TEST(LayeredCommands, AnUnwritableBeamAmplitudeFileIsToldAfterTheRun)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenStack(dir));
    TSimulation* sim = w->Simulation();
    sim->mStoreAmplitudes = true;
    sim->mReflections = {{1, 0, 0, 0}};
    const QString path = sim->ResultFilePath(".aout");
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file goes
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_EQ(alerts.Alerts().join(QLatin1Char('\n')),
              QStringLiteral("Error opening the file ") + QFileInfo(path).fileName());
    EXPECT_EQ(sim->CalculationState() & (kStateExitWaves | kStateImages), kStateExitWaves | kStateImages);
    CloseUnsavedLayeredCommands(w);
}

TEST(LayeredCommands, NewLayeredDocumentStartsWithoutLayers)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(NewLayeredSimulationDocument(dir.filePath("fresh.at"), error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("fresh.lay")));
    TDisplayWindow* w = FrontDisplayWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(Layered(w), nullptr);
    EXPECT_EQ(Layered(w)->GetNumberOfLayers(), 0);
    EXPECT_TRUE(ItemReachable(w, "actionDefine_Phasegratings"));
    EXPECT_FALSE(ItemReachable(w, "actionStack_Phasegratings"));  // nothing to stack yet
    EXPECT_FALSE(ItemReachable(w, "actionFull_Calculation"));
    CloseUnsavedLayeredCommands(w);
}

// The New Structure commands as the program's start installs them, taken
// away again afterwards.
struct NewStructureCommands {
    NewStructureCommands() { InstallSimulationWindows(); }
    ~NewStructureCommands()
    {
        SetModalDialogHook({});
        RegisterStructureFileOpener({});
        RegisterApplicationCommand("actionNew_Normal_Structure", {});
        RegisterApplicationCommand("actionNew_Layered_Structure", {});
    }
};

// File > New Layered Structure: the file is named, written and shown, and the
// parameters of the new stack are asked for at once.
TEST(LayeredCommands, NewLayeredStructureItemAsksForTheParameters)
{
    const NewStructureCommands installed;
    QTemporaryDir dir;
    auto* from = new TDisplayWindow;
    QStringList asked;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            asked << QStringLiteral("file");
            files->selectFile(dir.filePath("stack.lay"));
            return int(QDialog::Accepted);
        }
        asked << d->objectName();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(from, "actionNew_Layered_Structure"));
    SetModalDialogHook({});
    EXPECT_EQ(asked, (QStringList{QStringLiteral("file"), QStringLiteral("TLayeredSimulationParametersDialog")}));
    TDisplayWindow* w = FrontDisplayWindow();
    ASSERT_NE(w, nullptr);  // the empty window from which the command came takes the document
    ASSERT_NE(Layered(w), nullptr);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("stack.lay")));
    CloseUnsavedLayeredCommands(w);
    if (w != from)
        CloseUnsavedLayeredCommands(from);
}

// A new structure whose file cannot be written says so in the words users know.
TEST(LayeredCommands, NewStructureThatCannotBeWrittenShowsTheCreationError)
{
    const NewStructureCommands installed;
    QTemporaryDir dir;
    auto* from = new TDisplayWindow;
    const QString blocked = dir.filePath("missing/folder/stack.lay");
    for (const char* item : {"actionNew_Layered_Structure", "actionNew_Normal_Structure"}) {
        SetModalDialogHook([&](QDialog* d) {
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                files->selectFile(blocked);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        testsupport::AlertRecorder alerts;
        ASSERT_TRUE(TriggerItem(from, item));
        SetModalDialogHook({});
        // The file writer may have said why first; the command's own word comes last.
        ASSERT_FALSE(alerts.Alerts().isEmpty()) << item;
        EXPECT_TRUE(alerts.Alerts().last().startsWith(QStringLiteral("Error Creating New Simulation Object")))
            << item << ": " << alerts.Alerts().join(" / ").toStdString();
    }
    CloseUnsavedLayeredCommands(from);
}

} // namespace
