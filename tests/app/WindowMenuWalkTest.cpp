// The menu bar of the program's other document windows as a user reaches
// it: the log window and the table, graph and surface windows that View As
// opens for an image. Each item is looked at with its menus opened as a user
// opens them; every reachable item must do something one can see, and every
// unreachable one must be disabled for a reason named in the tables below.
#include "analysis/SymmetryTestImages.h"
#include "analysis/ui/symmetry/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/symmetry/TCrystallographicImageProcessingWindow.h"
#include "analysis/ui/symmetry/TMotifWindow.h"
#include "analysis/ui/symmetry/TSymTransformWindow.h"
#include "analysis/ui/symmetry/TSymmetrizedMotifWindow.h"
#include "app/QuorelApplication.h"
#include "app/ViewAs.h"
#include "app/log/LogWindow.h"
#include "app/services/AppGlobals.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/TImageHolderWindow.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/LatticeFixtures.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "diffraction/ui/TDiffractionWindow.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "plots/PlotWindows.h"
#include "support/MenuItemWalk.h"
#include "support/MenuWalk.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"
#include "view3d/SurfaceWindows.h"
#include "view3d/TSurfaceWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <gtest/gtest.h>

#include "core/TDisplayObjectList.h"

namespace {

using testsupport::TMenuExemption;

const char* const kImageOnly = "image commands: image windows only";
const char* const kNoObjects = "this window keeps no display objects";

// Disabled in every window walked here: the image, simulation and analysis
// commands, and the application items whose layer is not built.
const std::vector<TMenuExemption> kNotForThisWindow = [] {
    // This is the base list for all the windows here: Walk copies it, adds the window's own
    // entries and then drops the names passed as notExempt. An entry belongs here when it holds
    // for the windows in general; a window that enables the item has to name it, as the surface
    // window does with actionCreateTable. Otherwise the entry is reported as stale there.
    std::vector<TMenuExemption> e = {
        {"menuExport_Raw_Data_As", kImageOnly},
        {"menuExtract_From_Complex", kImageOnly},
        {"menuAzimuthal_Average", kImageOnly},
        {"menuColor_Mode", kImageOnly},
        {"menuComplex_Display_Mode", kImageOnly},
        {"actionNew_Normal_Structure", "no simulation layer installed"},
        {"actionNew_Layered_Structure", "no simulation layer installed"},
        {"actionOpen_Structure_File", "no structure opener registered"},
        {"actionNew_Script_File", "script layer not built"},
        {"actionOpen_Script_File", "script layer not built"},
        {"actionAlign_Stack", kImageOnly},
        {"actionUndo", "no undo outside the editors"},
        {"actionRedo", "no undo outside the editors"},
        {"actionCut", kNoObjects},
        {"actionPaste", "the clipboard is empty"},
        {"actionPasteInto", "the clipboard is empty"},
        {"actionDelete", kNoObjects},
        {"actionSelect_All", kNoObjects},
        {"actionObject_Info", kNoObjects},
        {"actionPlace_Object_In_Window", kNoObjects},
        {"actionBring_To_Front", kNoObjects},
        {"actionBring_Forward", kNoObjects},
        {"actionSend_To_Back", kNoObjects},
        {"actionSend_Backward", kNoObjects},
        {"actionCreateTable", "create-from-image commands: image and surface windows only"},
        {"actionCreateLine_Plot", "create-from-image commands: image and surface windows only"},
        {"actionCreateArgand_Plot", "create-from-image commands: image windows and surfaces of a complex image only"},
        {"actionCreateSurfacePlot", "create-from-image commands: image windows only"},
        {"actionEdit_Masks", kImageOnly},
        {"actionChange_Image_Origin", "an image-window command"},
        {"actionGeometric_Phase_Analysis", "an image-window command"},
        {"actionDiffraction_Pattern_Quantification", "an image-window command"},
        {"actionCrystallographic_Image_Processing", "an image-window command"},
        {"actionAverage_Extract_Motif", "an image-window command on a peak list"},
        {"actionExperimental_Image_Front_Image", "image and simulation windows only"},
        {"actionMax_Entropy_Deconvolution", kImageOnly},
        {"actionWPO_MEM_Deconvolution", kImageOnly},
        {"actionThreshold_Surface", kImageOnly},
        {"actionBack_Propagation_Tomography", kImageOnly},
    };
    // One shared reason covers this whole group, so the names are added together instead of as
    // separate pairs.
    testsupport::ExemptAll(e,
                           {"actionCreate_Average_of_Stack", "actionSave_As_MRC_File",
                            "actionSave_As_Raw_Sequential_Images", "actionSave_As_Tiff_Sequential_Images",
                            "actionSave_As_QuickTime_Movie", "actionExtract_Volume_to_New_Stack", "actionScaleBar",
                            "actionRemove_Annotations", "actionAddLineAnnotation", "actionAddArrowAnnotation",
                            "actionAddDoubleArrowAnnotation", "actionAddRectAnnotation", "actionAddOvalAnnotation",
                            "actionCircleAnnotation", "actionAddCircleOverlay",
                            "actionAddAnnularDetector", "actionApply_Masks", "actionCalibrate", "actionIFFT",
                            "actionLinked_Fourier_Transform", "actionHanning_Masked_FFT",
                            "actionSoft_Circular_Masked_FFT", "actionTemplate_Matching", "actionImageInfo",
                            "actionFindFocusFromImage"},
                           kImageOnly);
    testsupport::ExemptDisplayWindowItems(e);
    testsupport::ExemptUnbuiltAnalysisItems(e);
    testsupport::ExemptAll(e, {"actionRefine_Parameters"}, "needs a simulation window");
    return e;
}();

// The image menus these windows turn off as a whole (the graph window keeps
// them for the image it plots).
const std::vector<TMenuExemption> kImageMenusOff = [] {
    // Kept apart from the base list because the graph window must not get it. A window that
    // enables one of these items takes the name out again, either by erasing it from its own copy
    // or through notExempt.
    std::vector<TMenuExemption> e;
    testsupport::ExemptAll(e,
                           {"menuFourier_Filters", "menuSpatial_Filters", "menuTransform", "menuStatistics",
                            "menuCorrelation_Convolution", "menuImage_Representation", "menuPeak_Lattice_Analysis",
                            "actionFFT",
                            "actionPower_Spectrum", "actionDuplicate"},
                           kImageOnly);
    // Copy stands on its own because its reason is another one: there is no object to copy,
    // whatever kind of window it is.
    e.push_back({"actionCopy", kNoObjects});
    return e;
}();

// The first list is taken by value, so the shared constant passed in stays as it is and the caller
// gets an extended copy. Names found in both lists are kept twice.
std::vector<TMenuExemption> With(std::vector<TMenuExemption> a, const std::vector<TMenuExemption>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A snapshot of what a user could notice. Walk hands a function that takes one to
// TriggerWalkedItem, and an item whose result says that nothing changed ends up among the dead
// ones. The defaulted comparison covers each member, so a field added here counts as a visible
// effect at once, and a value that drifts by itself would make dead items look alive.
struct TSeen {
    // Only the addresses and their order are compared; a window in an old snapshot may be gone by
    // then and must not be dereferenced.
    QList<TWindow*> windows;
    // Titles stand in the order of the window list. They catch an item that renames a window
    // without opening or closing one.
    QStringList titles;
    bool modified = false;
    bool scrap = false;
    // Names only, not sizes or contents: writing over a file that is already there would not show.
    // Walk therefore empties the directory after each item.
    QStringList files;
    int shown = 0;   // other windows shown (browsers, palettes)
    int objects = 0; // objects drawn over the window (a lattice, peaks)
    int palette = 0; // the palette of the image a holder window shows
    bool operator==(const TSeen&) const = default;
};

// The fixture puts the program's layers and commands in place, records the slots meant for the
// application object, and offers Walk, which each test calls with a way to open its window, the
// window's kind and its table of disabled items.
class WindowMenuWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no walk runs without a directory to write
        // into. TearDown still runs.
        ASSERT_TRUE(fDir.isValid());
        testsupport::InstallProgramLayers();
        InstallSurfaceWindows();
        // Calls meant for the application object are noted by slot name instead of being carried
        // out. A noted call counts as an effect of the item that made it. The function holds this
        // fixture's address, so TearDown has to take it away before the fixture is destroyed.
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fAppCalls << QString::fromLatin1(slot); });
        // The base list excuses both paste items with an empty clipboard, so a scrap left by an
        // earlier test would make those entries stale.
        ClearScrap();
    }
    void TearDown() override
    {
        // The dialog hook and the slot target are global and would outlast the fixture. They are
        // reset before the windows close, so closing cannot call back into either of them.
        SetModalDialogHook({});
        SetApplicationSlotTarget(nullptr, {});
        CloseAll();
        testsupport::RemoveProgramCommands();
    }
    static void CloseAll() { testsupport::CloseAllDocumentWindows(); }
    // Takes the snapshot for window w, which the triggered item may have closed in the meantime.
    // Each use of w is therefore preceded by a lookup of its address in gWindowList. For a closed
    // window the fields read through w stay at false or 0, and the shorter window list shows the
    // change.
    TSeen See(TWindow* w) const
    {
        TSeen s;
        s.windows = gWindowList;
        for (TWindow* x : gWindowList)
            s.titles << x->windowTitle();
        s.modified = gWindowList.contains(w) && w->IsModified();
        s.scrap = ScrapHasObjects();
        s.files = QDir(fDir.path()).entryList(QDir::Files);
        s.shown = testsupport::OtherWindowsShown();
        if (gWindowList.contains(w) && w->DisplayObjects())
            s.objects = w->DisplayObjects()->GetCount();
        // Windows that hold no image, or whose image is null, report palette 0, so the comparison
        // needs no special case for them.
        if (auto* holder = gWindowList.contains(w) ? dynamic_cast<TImageHolderWindow*>(w) : nullptr)
            s.palette = holder->Image() ? holder->Image()->GetPaletteKind() : 0;
        return s;
    }

    // An image shown as another kind of window by View As.
    static TWindow* ViewImageAs(int displayType)
    {
        // A small real image whose values vary in both directions: a sine along x and a ramp of
        // 0.1 per row along y, from 0 to 1.5. Its pixels being real is what the tables rely on
        // when they excuse the Argand plot and the complex pairs.
        auto* image = new TImage(24, 16, kPixelFloat32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                image->SetPixel(x, y, float(std::sin(0.3 * x) + 0.1 * y));
        image->SetName(QStringLiteral("walked"));
        // The image has to be displayed first: the next line asks it for its window, and View As
        // starts from that window.
        image->Display();
        auto* w = image->GetWindowAs<TImageWindow>();
        if (!w || !ViewWindowImageAs(w, displayType))
            return nullptr;
        // The new window is taken to be the last one in the list. A null result from here or from
        // the line above is caught by the assertion in Walk.
        return gWindowList.isEmpty() ? nullptr : gWindowList.last();
    }

    // notExempt: names of the shared lists that this window enables.
    void Walk(const std::function<TWindow*()>& open, std::uint32_t kind, const std::vector<TMenuExemption>& extra,
              std::initializer_list<std::string_view> notExempt = {})
    {
        // Works in two passes. The first opens one window, reads the state of each menu item and
        // compares it with the tables; the second opens a new window for each reachable item,
        // triggers the item and looks for an effect. An item is thus never judged on a window that
        // an earlier one has changed or closed.
        TWindow* w = open();
        // The fatal assertions leave Walk but not the calling test, so a test with several walks
        // goes on to the next one.
        ASSERT_NE(w, nullptr);
        // The kind is checked first because the tables are written for one kind of window; on
        // another their results would mean nothing.
        ASSERT_EQ(w->Kind(), kind);
        w->activateWindow();
        // Activation reaches the window through the event loop, so pending events are handled
        // before the menus are read.
        QCoreApplication::processEvents();
        // The states as the user opens each item's menus: the same the walk
        // below meets when it clicks.
        const std::vector<testsupport::TMenuItem> items = testsupport::MenuItemsAsOpened(w);
        // The order matters: both lists are joined first and the names in notExempt are removed
        // afterwards, so they win over either list. For the surface window actionCopy comes in
        // through kImageMenusOff and goes out again here.
        std::vector<TMenuExemption> exemptions = kNotForThisWindow;
        exemptions.insert(exemptions.end(), extra.begin(), extra.end());
        // Both sides are compared as string views, that is by their text and not by the address of
        // the literal.
        std::erase_if(exemptions, [&](const TMenuExemption& x) {
            return std::find(notExempt.begin(), notExempt.end(), std::string_view(x.name)) != notExempt.end();
        });
        // The check runs both ways: a disabled item needs an entry, and an entry needs a disabled
        // item. The tables therefore have to change together with the menus. Neither failure is
        // fatal, so the second pass still runs.
        const testsupport::TExemptionCheck check = testsupport::CheckExemptions(items, exemptions);
        EXPECT_TRUE(check.unexplained.isEmpty())
            << "disabled without a rule: " << check.unexplained.join(", ").toStdString();
        EXPECT_TRUE(check.stale.isEmpty()) << "exempt but not disabled here: " << check.stale.join("; ").toStdString();
        const std::vector<testsupport::TMenuItem> reachable = testsupport::ReachableItems(items);

        // The window of the first pass must go, or it would stand in the snapshots of the second.
        CloseAll();

        // Dead items and dialog problems are collected over the whole loop, so one run reports all
        // of them instead of stopping at the first.
        QStringList dead, dialogProblems;
        for (const auto& item : reachable) {
            // Exit is left out of the triggering only; its state was compared with the tables in
            // the first pass.
            if (item.action == QLatin1String("actionExit"))
                continue;
            TWindow* fresh = open();
            ASSERT_NE(fresh, nullptr);
            // Cleared after the window is open, so slots called while opening it are not credited
            // to the item.
            fAppCalls.clear();
            // The snapshot function and the check for application calls are passed in so that they
            // can be evaluated around the trigger. The path of walked.txt lies in fDir, the
            // directory that See lists, so a file written there counts as a change.
            const testsupport::TItemWalkResult r = testsupport::TriggerWalkedItem<TSeen>(
                fresh, item, [&] { return See(fresh); }, [&] { return !fAppCalls.isEmpty(); },
                fDir.filePath(QStringLiteral("walked.txt")),
                testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
            ASSERT_TRUE(r.opened) << item.action.toStdString();
            dialogProblems << r.problems;
            if (!r.changed)
                dead << item.action;
            // Alerts are judged by the item's name: what is expected of one item may be a failure
            // for another.
            EXPECT_TRUE(testsupport::AlertsExpectedOfWalk(item.action, r.alerts))
                << item.action.toStdString() << ": " << r.alerts.join(" | ").toStdString();
            CloseAll();
            for (const QString& f : QDir(fDir.path()).entryList(QDir::Files))
                QFile::remove(fDir.filePath(f));
        }
        EXPECT_TRUE(dead.isEmpty()) << "enabled but nothing happens: " << dead.join(", ").toStdString();
        // Several items can lead to the same dialog; its problem is then reported once.
        dialogProblems.removeDuplicates();
        EXPECT_TRUE(dialogProblems.isEmpty()) << "dialogs the walk opened: " << dialogProblems.join("\n").toStdString();
    }

    QTemporaryDir fDir;
    QStringList fAppCalls;
};

TEST_F(WindowMenuWalk, LogWindow)
{
    // A line is added each time the log is opened, so the walked log is not empty. If there is no
    // log window the null pointer is returned and Walk reports it.
    auto open = []() -> TWindow* {
        ShowLogWindow();
        if (gLogWindow)
            gLogWindow->Append(QStringLiteral("a line to keep"));
        return gLogWindow;
    };
    // The log is closed only with the program or its own close box.
    Walk(open, 'logW',
         With(kImageMenusOff, {{"actionClose", "the log is closed only with the program or its own close box"},
                               {"actionSave_As", "the log is written with Save"}}));
}

TEST_F(WindowMenuWalk, TableWindow)
{
    // The table offers its representations.
    std::vector<TMenuExemption> e =
        With(kImageMenusOff, {{"actionViewAsArgand_Plot", "a real image has no Argand plot"},
                              {"actionComplex_8_Byte", "a real image has no complex pairs"}});
    // The table window enables this submenu, so the entry taken over from kImageMenusOff would be
    // stale. Erasing it here has the same effect as naming it in notExempt.
    std::erase_if(e, [](const TMenuExemption& x) { return std::string_view(x.name) == "menuImage_Representation"; });
    // Its values are exported as raw data, as an image window exports them.
    Walk([] { return ViewImageAs(kTableDisplay); }, 'iTbl', e, {"menuExport_Raw_Data_As"});
}

TEST_F(WindowMenuWalk, GraphWindow)
{
    // The plotted image keeps its FFT and power spectrum; the commands that
    // work on an image window's own view do not apply.
    std::vector<TMenuExemption> e = {{"actionSave_As", "the graph is written with Save"},
                                     {"actionViewAsArgand_Plot", "a real image has no Argand plot"},
                                     {"actionComplex_8_Byte", "a real image has no complex pairs"}};
    // The graph window does not use kImageMenusOff, since it leaves those menus open. The items
    // disabled inside them have to be listed one by one instead.
    testsupport::ExemptAll(e,
                           {"actionAlign_Two_Images", "actionAnnular_High_Pass_Filter", "actionAnnular_Low_Pass_Filter",
                            "actionBGSAdjustable", "actionBGSNormal", "actionBGSStrong", "actionBGSWeak",
                            "actionBin2x2", "actionBin3x3", "actionBin4x4", "actionBinNxN", "actionConvolute",
                            "actionCross_Correlation", "actionDeconvolute", "actionFlip_About_Horizontal_Axis",
                            "actionFlip_about_Vertical_Axis", "actionGaussian_High_Pass_Filter",
                            "actionGaussian_Low_Pass_Filter", "actionKernelConvolution", "actionPhase_Correlation",
                            "actionRemove_CCD_Defects", "actionRepeat", "actionRotate", "actionRotate_90_Deg_Clockwise",
                            "actionRotate_90_Deg_Counter_Clockwise", "actionScale", "actionSharpen",
                            "actionUnSharpMask", "actionWienerFilterAdjustable", "actionWienerFilterNormal",
                            "actionWienerFilterStrong", "actionWienerFilterWeak",
                            "actionAnalyze_Displacements_from_Lattice", "actionRemove_Peaks_Outside_Selection",
                            "actionRemove_Peaks_Inside_Selection", "actionFit_Peaks_as_Single_Gaussians",
                            "actionFit_Peaks_as_Pairs_of_Gaussians", "actionTab_Delimited_Text_File",
                            "actionMacQuorel_Structure_File", "actionLoad_Peaks"},
                           kImageOnly);
    // The plot's own peak and lattice commands need their objects first.
    testsupport::ExemptAll(e, {"actionEdit_Lattice"}, "the plot has no lattice");
    testsupport::ExemptAll(e,
                           {"actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                            "actionRemove_Peaks_at_Lattice_Points"},
                           "the plot has no lattice and no peaks");
    Walk([] { return ViewImageAs(kLinePlotDisplay); }, 'igrf', e, {"menuExport_Raw_Data_As"});
}

TEST_F(WindowMenuWalk, DiffractionWindow)
{
    // Static, so the crystal is built once and shared by all the windows the walk opens. It is
    // silicon: a cubic cell of 5.4307, space group 227 and one atom at the origin.
    static const lattice_fixtures::TCrystalHolder silicon =
        lattice_fixtures::MakeCrystal(5.4307, 5.4307, 5.4307, 90, 90, 90, 227, {"1 Si 0 0 0 0.0 1.0"});
    ASSERT_TRUE(silicon.crystal);
    auto open = []() -> TWindow* {
        // Each pattern gets its own copy of the crystal, so an item that changes one cannot affect
        // the windows opened after it.
        auto* pattern = new TRecipLattice(new TCrystal(*silicon.crystal), TRecipLattice::kSAD, true);
        const double zone[4] = {1, 1, 0, 0};
        pattern->SetZoneAxis(zone);
        return ShowDiffractionWindow(pattern, QStringLiteral("Kinematical SAD Pattern Si"));
    };
    std::vector<TMenuExemption> e = kImageMenusOff;
    // The pattern window enables Duplicate and Copy, so both entries are taken out of its copy of
    // the list.
    std::erase_if(e, [](const TMenuExemption& x) {
        return std::string_view(x.name) == "actionDuplicate" || std::string_view(x.name) == "actionCopy";
    });
    testsupport::ExemptAll(e, {"actionRemove_Background_Image", "actionScale_Background_Image"},
                           "no background image yet");
    testsupport::ExemptAll(e, {"actionSave", "actionSave_As"}, "a pattern is kept as a picture (Save Screen)");
    Walk(open, 'DfrW', e);
}

TEST_F(WindowMenuWalk, SurfaceWindow)
{
    std::vector<TMenuExemption> e =
        With(kImageMenusOff, {{"actionSave", "the surface window writes no file"},
                              {"actionSave_As", "the surface window writes no file"},
                              {"actionViewAsArgand_Plot", "a real image has no complex parts"}});
    // This entry depends on the machine. Where a graph can be drawn the item is enabled and the
    // entry would be stale; where it cannot, the item is disabled and would be unexplained without
    // it.
    if (!CanShowSurfaceGraph())
        e.push_back({"actionSaveWindow", "no graph is drawn without OpenGL: there is no picture to save"});
    // Display limits, palettes, the representation menu and Copy are the
    // surface window's own; tables and line plots of its image are made here too.
    Walk([] { return ViewImageAs(kSurfaceDisplay); }, 'srfc', e,
         {"menuColor_Mode", "actionObject_Info", "menuImage_Representation", "actionCopy", "actionCreateTable",
          "actionCreateLine_Plot"});
}

// The crystallographic tool windows: the Fourier analysis and processing
// windows over an image, the motif windows over a plane-group record, the
// symmetry transform window over a crystal.
TEST_F(WindowMenuWalk, CrystallographicWindows)
{
    using namespace symmetry_images;
    // The image, the record made from it and the crystal below are static: they are built once, in
    // this order, and outlive all the windows that the five walks open.
    static const std::unique_ptr<TImage> lattice = CosineImage(128, 128, P4mmWaves(8), 5, 3);
    static const std::unique_ptr<TPlaneGroupAnalysisData> record = RecordOfImage(*lattice, {8, 0}, {0, 8});
    ASSERT_NE(record, nullptr);
    static const lattice_fixtures::TCrystalHolder rutile = lattice_fixtures::MakeCrystal(
        4.594, 4.594, 2.959, 90, 90, 90, 136, {"1 Ti 0 0 0 0.0 1.0", "2 O 0.3053 0.3053 0 0.0 1.0"});
    ASSERT_TRUE(rutile.crystal);
    // One table serves all five windows.
    const std::vector<TMenuExemption> e = With(kImageMenusOff, {{"actionSave", "the tool window writes no file"},
                                                                {"actionSave_As", "the tool window writes no file"}});
    // The window gets a new copy of the image, so items that change pixels leave the shared one as
    // it was for the next window.
    Walk([]() -> TWindow* { return new TCrystallographicFourierAnalysisWindow(new TImage(*lattice)); },
         TCrystallographicFourierAnalysisWindow::kKind, e);
    Walk([]() -> TWindow* { return new TCrystallographicImageProcessingWindow(new TImage(*lattice)); },
         TCrystallographicImageProcessingWindow::kKind, e);
    Walk(
        []() -> TWindow* {
            // Shown before it is returned, because Walk activates the window right away.
            auto* w = new TMotifWindow(*record, 1.0f);
            w->show();
            return w;
        },
        TMotifWindow::kKind, e);
    Walk(
        []() -> TWindow* {
            // The three arrays run in parallel with 22 entries each. Empty braces make all the map
            // pointers null and all the origins (0, 0), and the residuals are set to -1, so the
            // window is walked with a record but without a single symmetrized map.
            std::array<const TArray*, 22> maps{};
            std::array<float, 22> residuals{};
            residuals.fill(-1.0f);
            std::array<QPoint, 22> origins{};
            auto* w = new TSymmetrizedMotifWindow(*record, maps, residuals, origins, 1.0f);
            w->show();
            return w;
        },
        TSymmetrizedMotifWindow::kKind, e);
    Walk(
        [this]() -> TWindow* {
            auto* w = new TSymTransformWindow(*rutile.crystal);
            w->show();
            return w;
        },
        TSymTransformWindow::kKind, e);
}

} // namespace
