// Every item of the simulation display window's menu bar as a user meets it
// with a freshly opened document: the menus are refreshed by activation only,
// each reachable item is triggered through its action and must do something
// one can see, and each unreachable one must be disabled for a reason given
// below, item by item.
#include "ProgramWindowFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <algorithm>

#include "app/QuorelApplication.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/CoreWindowSeams.h"
#include "core/ui/DialogRunner.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/MenuWalk.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

using namespace simwin;
using testsupport::TMenuExemption;

namespace display_walk {

const char* const kNotBuilt = "its subsystem is not built yet";
const char* const kImageOnly = "image commands: image windows only";
const char* const kNotLayered = "a layered document's command; this one is a crystal";

// Each entry pairs an action or menu name with the reason it is disabled for a fresh crystal
// document. The test checks the table both ways: a disabled item without an entry fails, and so
// does an entry whose item is not disabled. When a command becomes reachable, its entry has to go,
// and the walk then triggers it.
const std::vector<TMenuExemption> kFreshDocument = [] {
    std::vector<TMenuExemption> e = {
        // File and Edit: a fresh document whose crystal view is the only object.
        {"actionNew_Script_File", "script layer not built"},
        {"actionOpen_Script_File", "script layer not built"},
        {"actionAlign_Stack", kImageOnly},
        {"actionThreshold_Surface", kImageOnly},
        {"actionBack_Propagation_Tomography", kImageOnly},
        {"actionUndo", "the display window has no undo"},
        {"actionRedo", "the display window has no undo"},
        {"actionPaste", "the clipboard is empty"},
        {"actionPasteInto", "the clipboard is empty"},
        {"actionObject_Info", "the selected crystal view has no info dialog; images have"},
        {"actionRemove_Annotations", "no annotations, and the crystal view holds no measurements"},
        {"actionBring_To_Front", "one display object only"},
        {"actionBring_Forward", "one display object only"},
        {"actionSend_To_Back", "one display object only"},
        {"actionSend_Backward", "one display object only"},
        {"actionCreateTable", kImageOnly},
        {"actionCreateLine_Plot", kImageOnly},
        {"actionCreateArgand_Plot", kImageOnly},
        {"actionCreateSurfacePlot", kImageOnly},
        {"actionEdit_Masks", kImageOnly},
        {"actionChange_Image_Origin", kImageOnly},
        {"actionGeometric_Phase_Analysis", "an image-window command"},
        {"actionDiffraction_Pattern_Quantification", "an image-window command"},
        {"actionCrystallographic_Image_Processing", kImageOnly},
        {"actionAverage_Extract_Motif", "an image-window command on a peak list"},
        // Options, Commands, Parameters, Calculate, Tables.
        {"actionLive_Microscope_Control", "no simulated image selected"},
        {"actionModify_Specimen_Bounds", "the specimen is not bounded"},
        {"actionDefine_Phasegratings", kNotLayered},
        {"actionStack_Phasegratings", kNotLayered},
        {"actionDraw_Pendellossung_Plots", "no beam amplitudes are stored"},
        {"actionCalculate_ExitWavefunctions", "no potentials calculated yet"},
        {"actionCalculate_Images", "no exit waves calculated yet"},
        {"actionCalculate_Imageplane_Wavefunctions", "no exit waves calculated yet"},
        {"actionCalculate_Tomography_Series", "the specimen is not bounded"},
    };
    // The image window's commands (the display window shows no image of its own).
    testsupport::ExemptAll(e,
                           {"menuExport_Raw_Data_As", "menuFourier_Filters", "menuSpatial_Filters", "menuTransform",
                            "menuStatistics", "menuExtract_From_Complex", "menuCorrelation_Convolution",
                            "menuAzimuthal_Average", "menuPeak_Lattice_Analysis", "menuImage_Representation",
                            "menuColor_Mode", "menuComplex_Display_Mode", "actionCreate_Average_of_Stack",
                            "actionSave_As_MRC_File", "actionSave_As_Raw_Sequential_Images",
                            "actionSave_As_Tiff_Sequential_Images", "actionSave_As_QuickTime_Movie",
                            "actionExtract_Volume_to_New_Stack", "actionScaleBar", "actionAddCircleOverlay",
                            "actionAddAnnularDetector",
                            "actionApply_Masks", "actionCalibrate", "actionFFT", "actionPower_Spectrum", "actionIFFT",
                            "actionLinked_Fourier_Transform", "actionHanning_Masked_FFT",
                            "actionSoft_Circular_Masked_FFT", "actionTemplate_Matching", "actionImageInfo",
                            "actionFindFocusFromImage"},
                           kImageOnly);
    testsupport::ExemptAll(e, {"actionExperimental_Image_Front_Image"}, "needs an image window");
    testsupport::ExemptAll(e, {"actionMax_Entropy_Deconvolution", "actionWPO_MEM_Deconvolution"}, kImageOnly);
    testsupport::ExemptUnbuiltAnalysisItems(e);
    return e;
}();

// What a user can see: windows, the display's objects, the checked items,
// the document's modified flag, files written, texts logged.
struct TSeen {
    // The pointers are compared as addresses and not followed, so a snapshot stays comparable
    // after an item has closed one of its windows.
    QList<TWindow*> windows;
    QStringList titles;
    int objects = 0;
    int selected = 0;
    QStringList checked;
    bool modified = false;
    bool scrap = false;
    // Each entry is the file name plus its modification time in milliseconds, so overwriting an
    // existing file shows up as well as creating one.
    QStringList files;
    int logTexts = 0;
    int shown = 0;  // other windows shown (tables, object windows)
    // The defaulted comparison takes in each member, so a field added here joins the "did anything
    // happen" test without further code. Such a field must stay the same when nothing happens, or
    // a dead item would pass as a live one.
    bool operator==(const TSeen&) const = default;
};

// The count is not reset between items; it has meaning as a difference between two snapshots.
int gLogTexts = 0;
void CountLog(const QString&) { ++gLogTexts; }

// The fixture installs the display window's layers, records calls meant for the application
// object, and takes snapshots of what a user could see. The test compares a snapshot from before
// an action with one from after it.
class DisplayMenuWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(fDir.isValid());
        InstallDisplayWindowLayers();
        // Application commands end in this recorder, which notes the slot name. The walk counts a
        // recorded name as the item's effect. The lambda holds the fixture pointer, so TearDown
        // has to replace it before the fixture goes.
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fAppCalls << QString::fromLatin1(slot); });
        // Paste and Paste Into are exempt because the clipboard is empty, which has to be true
        // before the first window opens.
        ClearScrap();
        SetLogHandler(&CountLog);
    }
    void TearDown() override
    {
        // The dialog hook and the slot target can refer to test locals and to the fixture, so both
        // are dropped before windows are closed and events run.
        SetModalDialogHook({});
        SetApplicationSlotTarget(nullptr, {});
        CloseAll();
        testsupport::RemoveProgramCommands();
        InstallCoreWindowSeams();
    }
    static void CloseAll()
    {
        // The loop runs over a copy because deleting windows may change gWindowList underneath it.
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            // A calculation still running is waited for, so that its window is not deleted in the
            // middle of the run.
            if (auto* d = dynamic_cast<TDisplayWindow*>(w))
                WaitForCalculation(d);
            w->SetModified(false);
            delete w;
        }
        // Events left by the deletions are handled here, before the caller opens the next window
        // or takes a snapshot.
        QCoreApplication::processEvents();
    }
    TDisplayWindow* Open()
    {
        auto* w = new TDisplayWindow;
        w->SetDocument(OpenSrTiO3(fDir));
        w->show();
        // Activation is what refreshes the menus, so the enabled states are not meaningful until
        // this call and the event processing after it.
        w->activateWindow();
        QCoreApplication::processEvents();
        return w;
    }
    TSeen See(TDisplayWindow* w) const
    {
        TSeen s;
        s.windows = gWindowList;
        for (TWindow* x : gWindowList)
            s.titles << x->windowTitle();
        // The triggered item may have closed the window, so w is looked up in the list before it
        // is used. If it is gone, its fields keep their defaults and the window list itself shows
        // the change.
        if (gWindowList.contains(w)) {
            s.objects = w->DisplayObjects() ? w->DisplayObjects()->GetCount() : 0;
            s.selected = w->DisplayObjects() ? w->DisplayObjects()->CountSelected() : 0;
            s.modified = w->IsModified();
            for (QAction* a : w->findChildren<QAction*>())
                if (a->isCheckable() && a->isChecked())
                    s.checked << a->objectName();
            // Sorting makes the comparison independent of the order in which findChildren returns
            // the actions.
            s.checked.sort();
        }
        s.scrap = ScrapHasObjects();
        for (const QFileInfo& f : QDir(fDir.path()).entryInfoList(QDir::Files, QDir::Name))
            s.files << f.fileName() + QLatin1Char(' ') + QString::number(f.lastModified().toMSecsSinceEpoch());
        s.logTexts = gLogTexts;
        s.shown = testsupport::OtherWindowsShown();
        return s;
    }

    QTemporaryDir fDir;
    QStringList fAppCalls;
};

TEST_F(DisplayMenuWalk, FreshCrystalDocument)
{
    TDisplayWindow* w = Open();
    const std::vector<testsupport::TMenuItem> items = testsupport::MenuItems(w);
    // Guards against an empty or badly truncated menu list, with which the checks below would pass
    // having tested little.
    ASSERT_GT(items.size(), 50u);
    const testsupport::TExemptionCheck check = testsupport::CheckExemptions(items, kFreshDocument);
    EXPECT_TRUE(check.unexplained.isEmpty()) << "disabled without a rule: " << check.unexplained.join(", ").toStdString();
    EXPECT_TRUE(check.stale.isEmpty()) << "exempt but not disabled here: " << check.stale.join("; ").toStdString();
    const std::vector<testsupport::TMenuItem> reachable = testsupport::ReachableItems(items);
    // A fresh document can be calculated: the walk runs the calculation too.
    EXPECT_TRUE(std::any_of(reachable.begin(), reachable.end(),
                            [](const auto& i) { return i.action == QLatin1String("actionFull_Calculation"); }));
    // This window served to sort the items. The loop opens a new one for each and finds the action
    // again by name.
    CloseAll();

    QStringList dead, dialogProblems;
    for (const auto& item : reachable) {
        if (item.action == QLatin1String("actionExit"))
            continue;  // quits the program
        // A copy or cut by the previous item would otherwise fill the scrap, and this item would
        // no longer meet a fresh state.
        ClearScrap();
        TDisplayWindow* fresh = Open();
        // The menus are opened before the first snapshot, so check marks refreshed by the opening
        // are not taken for the action's effect.
        ASSERT_TRUE(testsupport::OpenMenusOf(fresh, item)) << item.action.toStdString();
        QAction* action = fresh->findChild<QAction*>(item.action);
        const TSeen before = See(fresh);
        int dialogs = 0;
        // Calls recorded while the menus opened are dropped; what remains after the trigger
        // belongs to the action.
        fAppCalls.clear();
        // Dialogs are cancelled: showing one is what the item does.
        SetModalDialogHook([&](QDialog* d) {
            ++dialogs;
            dialogProblems << testsupport::DialogTextProblems(d);
            // A number asked for in reciprocal units says so (the reflection table's own prompt
            // keeps its established wording).
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().contains(QStringLiteral("g-vector"), Qt::CaseInsensitive)
                    && l->text() != QStringLiteral("Enter the Maximum g-vector:")
                    && !l->text().contains(QStringLiteral("1/\u00c5")) && !l->text().contains(QStringLiteral("[1/A]")))
                    dialogProblems << QStringLiteral("no unit: ") + l->text();
            // A save dialog is accepted with a name in the temporary directory, so the item goes
            // on to its writing step. Other dialogs are rejected.
            if (auto* fd = dynamic_cast<QFileDialog*>(d); fd && fd->acceptMode() == QFileDialog::AcceptSave) {
                fd->selectFile(fDir.filePath(QStringLiteral("walked.at")));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        testsupport::AlertRecorder alerts;
        // The windows already shown are remembered so that the text check after the trigger covers
        // the new ones.
        const QSet<QWidget*> shownBefore = testsupport::TopLevelsShown();
        action->trigger();
        QCoreApplication::processEvents();
        dialogProblems << testsupport::NewWindowTextProblems(shownBefore);
        // The list is checked first because an item that closes its window leaves fresh dangling.
        // A started calculation counts as an effect and is waited for before the second snapshot.
        const bool started = gWindowList.contains(fresh) && fresh->IsCalculating();
        if (started)
            EXPECT_TRUE(WaitForCalculation(fresh)) << item.action.toStdString();
        // The hook refers to the local dialogs counter, so it must be removed before this pass of
        // the loop ends.
        SetModalDialogHook({});
        // Select All with everything selected already may change nothing.
        const bool allSelected = item.action == QLatin1String("actionSelect_All") && before.selected == before.objects;
        // An item is dead when all signs are missing: no calculation, no difference between the
        // snapshots, no dialog and no application call. An item whose dialog was cancelled leaves
        // equal snapshots but has dialogs at 1, so it passes.
        if (!started && !allSelected && See(fresh) == before && dialogs == 0 && fAppCalls.isEmpty())
            dead << item.action;
        EXPECT_TRUE(alerts.Alerts().isEmpty())
            << item.action.toStdString() << ": " << alerts.Alerts().join(" | ").toStdString();
        CloseAll();
        // Files written by the item are removed and the crystal file stays, so the next item
        // starts from the same directory contents.
        for (const QString& f : QDir(fDir.path()).entryList(QDir::Files))
            if (f != QLatin1String("SrTiO3.at"))
                QFile::remove(fDir.filePath(f));
    }
    // Dead items are gathered and reported together, so one run names them all instead of stopping
    // at the first.
    EXPECT_TRUE(dead.isEmpty()) << "enabled but nothing happens: " << dead.join(", ").toStdString();
    // Several items can open the same dialog, so a repeated problem is listed once.
    dialogProblems.removeDuplicates();
    EXPECT_TRUE(dialogProblems.isEmpty()) << "dialogs the walk opened: " << dialogProblems.join("\n").toStdString();
}

} // namespace display_walk
