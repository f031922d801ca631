// The menus of both propagation windows as a user reaches them: the peak
// window opened from an exit wave's "Analyze Wave Propagation at Peaks...",
// the column window from the script's opener. Each is a document window with
// the program's menus; every reachable item must do something one can see,
// every unreachable one must be disabled for a reason named below, and no
// dialog or window an item opens may cut a text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <complex>
#include <functional>

#include "app/QuorelApplication.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"
#include "reconstruction/ui/propagation/TPropagatePeaksWindow.h"
#include "support/MenuItemWalk.h"
#include "support/MenuWalk.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

namespace propagationmenuwalktest {

using testsupport::TMenuExemption;

// A complex wave of four Gaussian columns, 0.1 A per pixel.
std::unique_ptr<TImage> WalkWave()
{
    const int n = 64;
    auto wave = std::make_unique<TImage>(n, n, kPixelComplex32);
    auto* c = reinterpret_cast<std::complex<float>*>(wave->GetData());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Each pixel starts at the flat background 1 + 0i and gains one complex Gaussian for
            // each column.
            std::complex<float> v(1, 0);
            for (int k = 0; k < 4; ++k) {
                // The low bit of k picks the column in x and the high bit in y, so k = 0..3 gives
                // (16,16), (48,16), (16,48), (48,48). OpenPeakWindowFromTheMenu places its peaks
                // by the same formula; change both together.
                const int cx = 16 + 32 * (k % 2), cy = 16 + 32 * (k / 2);
                // The factor 0.01 is the square of the 0.1 A pixel set below, so r2 is in square
                // angstroms. Ten pixels from a centre r2 is 1.0 and the Gaussian has dropped to
                // exp(-2), about 0.14.
                const float r2 = float((x - cx) * (x - cx) + (y - cy) * (y - cy)) * 0.01f;
                // The phase grows by 0.7 rad per column (0, 0.7, 1.4, 2.1), so the four columns
                // differ in their complex values and not just in place.
                v += std::polar(0.3f, 0.7f * float(k)) * std::exp(-r2 / 0.5f);
            }
            c[std::size_t(y) * n + x] = v;
        }
    wave->SetCalibrationUnit(kUnitAngstrom);
    wave->SetScale(0.1f, 0.1f);
    wave->SetName(QStringLiteral("walked wave"));
    return wave;
}

// Keeps the last visible match in gWindowList, or returns null when there is none. Walk closes all
// document windows before it opens another, so no window of an earlier item competes.
TPropagationWindow* NewestPropagationWindow()
{
    TPropagationWindow* found = nullptr;
    for (TWindow* w : gWindowList)
        if (auto* p = qobject_cast<TPropagationWindow*>(w); p && p->isVisible())
            found = p;
    return found;
}

// As a user opens it: the wave with its peaks in an image window, then the
// image window's menu item.
TWindow* OpenPeakWindowFromTheMenu()
{
    // Ownership leaves the smart pointer here because the image has to outlive this function: the
    // window returned at the end is still to be walked.
    TImage* wave = WalkWave().release();
    wave->Display();
    auto* w = wave->GetWindowAs<TImageWindow>();
    if (!w)
        return nullptr;
    auto* peaks = new TPeakList;
    for (int k = 0; k < 4; ++k) {
        // For k = 3 this is (48, 48), the centre of the last Gaussian of WalkWave.
        const TPeak peak(16 + 32 * (k % 2), 16 + 32 * (k / 2), 1.0f);
        peaks->AddPeak(&peak);
    }
    w->AddDisplayObject(peaks);
    // Goes through the menu item itself and not a direct call, so an item that cannot be reached
    // gives null here and fails the ASSERT_NE in Walk.
    if (!testsupport::TriggerReachableItem(w, "actionAnalyze_Wave_Propagation_at_Peaks"))
        return nullptr;
    return NewestPropagationWindow();
}

// Through the script's opener: two peaks' trajectories over three foci.
TWindow* OpenColumnWindowFromTheScript()
{
    // Four values per row: the position and then one value for each of three foci. Row 1 therefore
    // starts at index 4.
    TImage table(4, 2, kPixelComplex32);
    auto* t = reinterpret_cast<std::complex<float>*>(table.GetData());
    // A position is stored as one complex number, x in the real part and y in the imaginary part.
    // These are two of the four column centres of WalkWave.
    t[0] = {16, 16}, t[4] = {48, 48};
    for (int j = 1; j < 4; ++j)
        t[j] = t[4 + j] = std::polar(1.0f, 0.1f * float(j));
    QString message;
    // The temporary wave lives until this condition has been evaluated, so it exists for the
    // length of the call and is gone before the window is looked up.
    if (!OpenColumnsPropagation(table, 10.0f, *WalkWave(), &message))
        return nullptr;
    return NewestPropagationWindow();
}

const char* const kNoObjects = "the window keeps no display objects of its own";
const char* const kImageOnly = "an image-window command";

// Off in both windows.
std::vector<TMenuExemption> BothWindowsOff()
{
    // Only items disabled in both windows belong here. Walk also reports an exemption whose item
    // is not disabled, so an item that is off in one window goes into that test's own list.
    std::vector<TMenuExemption> e;
    testsupport::ExemptAll(e, {"actionNew_Normal_Structure", "actionNew_Layered_Structure"},
                           "no simulation layer installed");
    testsupport::ExemptAll(e, {"actionOpen_Structure_File"}, "no structure opener registered");
    testsupport::ExemptAll(e, {"actionNew_Script_File", "actionOpen_Script_File"},
                           "no script layer in this test program");
    testsupport::ExemptAll(e, {"actionSave", "actionSave_As", "menuExport_Raw_Data_As"},
                           "the window's results are saved from its panel");
    testsupport::ExemptAll(e, {"actionUndo", "actionRedo"}, "no undo outside the editors");
    // SetUp clears the scrap, and Walk checks the exemptions before it triggers its first item, so
    // nothing has been copied by then.
    testsupport::ExemptAll(e, {"actionPaste", "actionPasteInto"}, "the clipboard is empty");
    testsupport::ExemptAll(e,
                           {"actionCut", "actionCopy", "actionDelete", "actionDuplicate", "actionSelect_All",
                            "actionObject_Info", "actionPlace_Object_In_Window", "actionBring_To_Front",
                            "actionBring_Forward", "actionSend_To_Back", "actionSend_Backward", "actionScaleBar",
                            "actionRemove_Annotations", "actionAddLineAnnotation", "actionAddArrowAnnotation",
                            "actionAddDoubleArrowAnnotation", "actionAddRectAnnotation", "actionAddOvalAnnotation",
                            "actionCircleAnnotation", "actionAddCircleOverlay", "actionAddAnnularDetector"},
                           kNoObjects);
    testsupport::ExemptAll(e, {"actionAddTextAnnotation"}, "the window's panels cover its own object list");
    testsupport::ExemptAll(e,
                           {"actionAlign_Stack", "actionCreate_Average_of_Stack", "actionSave_As_MRC_File",
                            "actionSave_As_Raw_Sequential_Images", "actionSave_As_Tiff_Sequential_Images",
                            "actionSave_As_QuickTime_Movie", "actionExtract_Volume_to_New_Stack"},
                           "stack commands: stack windows only");
    testsupport::ExemptAll(e,
                           {"menuFourier_Filters", "menuSpatial_Filters", "menuTransform", "menuExtract_From_Complex",
                            "menuCorrelation_Convolution", "menuAzimuthal_Average", "menuImage_Representation",
                            "actionFFT", "actionLinked_Fourier_Transform", "actionHanning_Masked_FFT",
                            "actionSoft_Circular_Masked_FFT", "actionIFFT", "actionPower_Spectrum", "actionEdit_Masks",
                            "actionApply_Masks", "actionTemplate_Matching", "actionAverage_Extract_Motif",
                            "actionChange_Image_Origin", "actionGeometric_Phase_Analysis",
                            "actionDiffraction_Pattern_Quantification", "actionCrystallographic_Image_Processing",
                            "actionFindFocusFromImage", "actionExperimental_Image_Front_Image",
                            "actionMax_Entropy_Deconvolution", "actionWPO_MEM_Deconvolution",
                            "actionBack_Propagation_Tomography", "actionThreshold_Surface", "actionCreateTable",
                            "actionCreateLine_Plot", "actionCreateArgand_Plot", "actionCreateSurfacePlot"},
                           kImageOnly);
    testsupport::ExemptDisplayWindowItems(e);
    testsupport::ExemptUnbuiltAnalysisItems(e);
    testsupport::ExemptAll(e, {"actionRefine_Parameters"}, "needs a simulation window");
    return e;
}

// Runs on through both tests without a reset. See copies it into a snapshot, so only the
// difference between two snapshots counts, not the value.
int gPropagationWalkLogTexts = 0;
void CountPropagationWalkLog(const QString&) { ++gPropagationWalkLogTexts; }

// The one alert an item may show as its answer to the walked window.
bool PropagationWalkAlertExpected(const QString& action, const QStringList& alerts)
{
    // Four single Gaussian columns hold no pairs of peaks.
    if (action == QLatin1String("actionFit_Peaks_as_Pairs_of_Gaussians"))
        return alerts == QStringList{QStringLiteral("No double peaks were found")};
    // The case above demands exactly that one alert: an empty list or a second alert fails as
    // well. Other actions are judged by the shared rule.
    return testsupport::AlertsExpectedOfWalk(action, alerts);
}

// What a user can see change after an item.
struct TWalkSeen {
    // Two snapshots are compared member by member by the defaulted operator below, so a field
    // added here takes part at once, but it shows a change only if See fills it.
    QList<TWindow*> windows;
    QStringList titles;
    bool scrap = false;
    QStringList files;
    int shown = 0;
    int log = 0;
    // These and the sampling text are read from a peak window only. For the column window, or once
    // the walked window is gone, they keep their defaults.
    int palette = 0, mode = 0, objects = 0;
    QString sampling;
    bool operator==(const TWalkSeen&) const = default;
};

// Replaces the application slots with a recorder and the log with a counter, so that commands
// without a visible window effect still leave a trace that Walk can read.
class PropagationMenuWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no walk starts without a
        // directory to write in.
        ASSERT_TRUE(fDir.isValid());
        testsupport::InstallProgramLayers();
        // The recorder captures this fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fAppCalls << QString::fromLatin1(slot); });
        ClearScrap();
        // The handler in force must be read before the counter replaces it; otherwise TearDown
        // would put the counter back.
        fLogHandler = CurrentLogHandler();
        SetLogHandler(&CountPropagationWalkLog);
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetApplicationSlotTarget(nullptr, {});
        // The windows close while the program's commands are still installed, and the log handler
        // is restored last, so messages logged during closing still go to the counter.
        CloseAll();
        testsupport::RemoveProgramCommands();
        SetLogHandler(fLogHandler);
    }
    static void CloseAll() { testsupport::CloseAllDocumentWindows(); }
    // Takes one snapshot of the state. The window passed in may already have been closed by the
    // item under test.
    TWalkSeen See(TWindow* w) const
    {
        TWalkSeen s;
        s.windows = gWindowList;
        // Titles are kept beside the window pointers so that a renamed window counts as a change
        // although the list of windows is the same.
        for (TWindow* x : gWindowList)
            s.titles << x->windowTitle();
        s.scrap = ScrapHasObjects();
        s.files = QDir(fDir.path()).entryList(QDir::Files);
        s.shown = testsupport::OtherWindowsShown();
        s.log = gPropagationWalkLogTexts;
        // The list is searched by pointer value before the cast, because qobject_cast reads the
        // object and must not be given a window that has been deleted.
        if (auto* peaks = gWindowList.contains(w) ? qobject_cast<TPropagatePeaksWindow*>(w) : nullptr) {
            const TImage* shown = peaks->ImageView()->Image();
            s.palette = shown ? shown->GetPaletteKind() : 0;
            s.mode = shown ? shown->GetComplexDisplayMode() : 0;
            s.objects = peaks->ImageView()->DisplayObjects() ? peaks->ImageView()->DisplayObjects()->GetCount() : 0;
            s.sampling = peaks->findChild<QLineEdit*>(QStringLiteral("sampling"))->text();
        }
        return s;
    }

    // Works in two passes. The first opens one window and checks its menus, texts and disabled
    // items; the second opens a new window for each reachable item, triggers it and compares what
    // can be seen before and after. Dead items and cut texts are collected and reported together
    // at the end.
    void Walk(const std::function<TWindow*()>& open, std::uint32_t kind, const std::vector<TMenuExemption>& extra)
    {
        TWindow* w = open();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Kind(), kind);
        // One menu of each title: the window's commands sit in the program's.
        QStringList titles;
        for (QAction* top : w->menuBar()->actions())
            titles << top->text();
        for (const QString& t : titles)
            EXPECT_EQ(titles.count(t), 1) << t.toStdString();
        EXPECT_TRUE(titles.contains(QStringLiteral("File")) && titles.contains(QStringLiteral("View")))
            << titles.join(", ").toStdString();
        w->activateWindow();
        // Lets pending show and layout events run, so that the texts are measured in the window as
        // laid out.
        QCoreApplication::processEvents();
        const QStringList cut = testsupport::DialogTextProblems(w);
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        // Each menu refreshed as it opens.
        for (QAction* top : w->menuBar()->actions())
            if (QMenu* m = top->menu())
                QMetaObject::invokeMethod(m, "aboutToShow");
        // Collected after the aboutToShow signals, which run the menus' update slots without
        // popping them up; read earlier, the enabled states could be out of date.
        std::vector<testsupport::TMenuItem> items = testsupport::MenuItems(w);
        std::vector<TMenuExemption> exemptions = BothWindowsOff();
        exemptions.insert(exemptions.end(), extra.begin(), extra.end());
        const testsupport::TExemptionCheck check = testsupport::CheckExemptions(items, exemptions);
        EXPECT_TRUE(check.unexplained.isEmpty())
            << "disabled without a rule: " << check.unexplained.join(", ").toStdString();
        // The check runs both ways: an item that becomes enabled must lose its exemption, so the
        // lists cannot keep outdated reasons.
        EXPECT_TRUE(check.stale.isEmpty()) << "exempt but not disabled here: " << check.stale.join("; ").toStdString();
        const std::vector<testsupport::TMenuItem> reachable = testsupport::ReachableItems(items);
        // Without this an empty list would skip the loop below and the walk would pass having
        // tried nothing.
        EXPECT_FALSE(reachable.empty());
        CloseAll();

        QStringList dead, problems;
        for (const auto& item : reachable) {
            if (item.action == QLatin1String("actionExit"))
                continue;
            // A new window for each item keeps the changes made by one command from deciding
            // whether the next one works.
            TWindow* fresh = open();
            ASSERT_NE(fresh, nullptr);
            // Cleared after opening, so that slots called while the window was being opened are
            // not credited to the item.
            fAppCalls.clear();
            const testsupport::TItemWalkResult r = testsupport::TriggerWalkedItem<TWalkSeen>(
                fresh, item, [&] { return See(fresh); }, [&] { return !fAppCalls.isEmpty(); },
                fDir.filePath(QStringLiteral("walked.txt")),
                testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
            // Ends the whole walk at the first item that fails here, whereas an item without
            // effect is only noted and the loop goes on.
            ASSERT_TRUE(r.opened) << item.action.toStdString();
            if (!r.changed)
                dead << item.action;
            problems << r.problems;
            EXPECT_TRUE(PropagationWalkAlertExpected(item.action, r.alerts))
                << item.action.toStdString() << ": " << r.alerts.join(" | ").toStdString();
            CloseAll();
            // See compares file names only. If walked.txt stayed behind, a later item saving under
            // the same name would leave the list unchanged and be counted as dead.
            for (const QString& f : QDir(fDir.path()).entryList(QDir::Files))
                QFile::remove(fDir.filePath(f));
        }
        EXPECT_TRUE(dead.isEmpty()) << "enabled but nothing happens: " << dead.join(", ").toStdString();
        // Several items can report the same text, and each is listed once.
        problems.removeDuplicates();
        EXPECT_TRUE(problems.isEmpty()) << "texts the walk found cut: " << problems.join("\n").toStdString();
    }

    QTemporaryDir fDir;
    QStringList fAppCalls;
    TLogHandler fLogHandler = nullptr;
};

} // namespace propagationmenuwalktest

using PropagationMenuWalk = propagationmenuwalktest::PropagationMenuWalk;

TEST_F(PropagationMenuWalk, PeakWindow)
{
    std::vector<testsupport::TMenuExemption> own;
    testsupport::ExemptAll(own, {"actionCalibrate"}, "needs a ruler selected in the image view");
    testsupport::ExemptAll(own, {"actionEdit_Lattice", "actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                                 "actionRemove_Peaks_at_Lattice_Points"},
                           "needs a lattice in the image view");
    testsupport::ExemptAll(own, {"actionRemove_Peaks_Outside_Selection", "actionRemove_Peaks_Inside_Selection"},
                           "needs a selection in the image view");
    testsupport::ExemptAll(own, {"actionAnalyze_Displacements_from_Lattice"},
                           propagationmenuwalktest::kImageOnly);
    // The kind is a four-character constant, compared as a 32-bit number with the window's Kind().
    Walk(propagationmenuwalktest::OpenPeakWindowFromTheMenu, 'Tomo', own);
}

TEST_F(PropagationMenuWalk, ColumnWindow)
{
    // actionCalibrate is listed in both tests and not in BothWindowsOff because its reason
    // differs: here there is no image, there a ruler is not selected.
    std::vector<testsupport::TMenuExemption> own;
    testsupport::ExemptAll(own,
                           {"menuStatistics", "menuPeak_Lattice_Analysis", "menuColor_Mode",
                            "menuComplex_Display_Mode", "actionCalibrate", "actionImageInfo"},
                           "the column window shows no image of its own to process");
    Walk(propagationmenuwalktest::OpenColumnWindowFromTheScript, 'wind', own);
}
