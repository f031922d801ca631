// Every item of an image window's menu bar as a user meets it: the window is
// opened as the program opens it, its menus are refreshed by activation
// only, and each reachable item is triggered through its action and must do
// something one can see. Unreachable items must be disabled for a reason the
// menu rules give (tables below).
#include "app/QuorelApplication.h"
#include "app/ViewAs.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "core/Alerts.h"
#include "core/ui/CoreWindowSeams.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "support/MenuWalk.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testsupport::TMenuItem;

using testsupport::TMenuExemption;

// Disabled in every image window walked here, each with the rule or the
// missing layer that keeps it disabled.
const std::vector<TMenuExemption> kAlwaysDisabled = [] {
    // Built in a lambda that runs at once, so the helpers below can still append to the vector
    // before it becomes const. Walk checks the table in both directions: a disabled item without
    // an entry fails, and so does an entry whose item turns out not to be disabled.
    std::vector<TMenuExemption> e = {
        {"actionNew_Normal_Structure", "no simulation layer"},
        {"actionNew_Layered_Structure", "no simulation layer"},
        {"actionOpen_Structure_File", "no structure opener registered"},
        {"actionNew_Script_File", "script layer not built"},
        {"actionOpen_Script_File", "script layer not built"},
        {"actionUndo", "image windows have no undo"},
        {"actionRedo", "image windows have no undo"},
        {"actionCut", "no current selection"},
        {"actionDelete", "no current selection"},
        {"actionPaste", "the clipboard is empty"},
        {"actionPasteInto", "the clipboard holds no smaller image"},
        {"actionSelect_All", "no display objects"},
        {"actionPlace_Object_In_Window", "no display objects"},
        {"actionRemove_Annotations", "no annotations"},
        {"actionBring_To_Front", "no display object selected"},
        {"actionBring_Forward", "no display object selected"},
        {"actionSend_To_Back", "no display object selected"},
        {"actionSend_Backward", "no display object selected"},
        {"actionEdit_Masks", "no mask selected"},
        {"actionApply_Masks", "the window shows no mask"},
        {"actionCalibrate", "no ruler selected"},
        {"actionAverage_Extract_Motif", "no peak list"},
        {"actionEdit_Lattice", "no lattice"},
        {"actionFit_Lattice", "no lattice and no peak list"},
        {"actionAnalyze_Displacements_from_Lattice", "no lattice and no peak list"},
        {"actionKeep_Only_Peak_at_Lattice_Points", "no lattice and no peak list"},
        {"actionRemove_Peaks_at_Lattice_Points", "no lattice and no peak list"},
        {"actionFit_Peaks_as_Single_Gaussians", "no peak list"},
        {"actionFit_Peaks_as_Pairs_of_Gaussians", "no peak list"},
        {"actionRemove_Peaks_Outside_Selection", "no peak list and no selection"},
        {"actionRemove_Peaks_Inside_Selection", "no peak list and no selection"},
        {"menuSave_Peaks", "no peak list"},
    };
    // These helpers append to the same vector, so their entries are checked as strictly as the
    // ones written out above.
    testsupport::ExemptDisplayWindowItems(e);
    testsupport::ExemptUnbuiltAnalysisItems(e);
    testsupport::ExemptAll(e, {"actionRefine_Parameters"}, "needs a simulation window");
    return e;
}();

// Joins the common table with the entries of one image kind. It works on a copy because
// kAlwaysDisabled is shared by the tests and must stay as it is.
std::vector<TMenuExemption> Exemptions(const std::vector<TMenuExemption>& extra)
{
    std::vector<TMenuExemption> all = kAlwaysDisabled;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

// What a user can see of the program: windows, the window's image, the
// clipboard, files written and dialogs shown.
struct TSeen {
    // Compared as addresses and in list order, so opening, closing or reordering windows counts as
    // a change.
    QList<TWindow*> windows;
    QStringList titles;
    // Stays 0 when the window is gone or its image has no pixels.
    quint64 pixels = 0;
    int palette = 0;
    int complexMode = 0;
    int objects = 0;
    // Picks up a command that marks the image as changed even where the sampled pixels stay the
    // same.
    bool modified = false;
    bool scrap = false;
    QStringList files;
    int logTexts = 0; // texts appended to the log
    int shown = 0;    // other windows shown (browsers, palettes)
    // Compares member by member, so a field added here takes part at once. See must fill it the
    // same way for two looks at an unchanged program, or dead items would pass as working.
    bool operator==(const TSeen&) const = default;
};

// Condenses the image to one number, so two states can be compared without keeping a copy of the
// pixels.
quint64 PixelHash(const TImage* image)
{
    if (!image || !image->HasPixels())
        return 0;
    quint64 h = 1469598103934665603ULL;
    // Samples a coarse grid to keep the walk quick: a 64 x 64 image gives rows 0, 7, ..., 63 and
    // columns 0, 5, ..., 60, so 10 x 13 = 130 values. A command shows up here once it alters at
    // least one sampled pixel.
    for (int y = 0; y < image->Height(); y += 7)
        for (int x = 0; x < image->Width(); x += 5) {
            const float v = image->GetPixelValue(x, y);
            quint32 bits;
            // Hashes the bit pattern and not the number, so the smallest change of a float counts
            // and a NaN still hashes the same way twice.
            std::memcpy(&bits, &v, 4);
            // Multiplying after the XOR makes the result depend on the order of the samples, so a
            // flip or rotation normally changes it too. Unsigned overflow simply wraps.
            h = (h ^ bits) * 1099511628211ULL;
        }
    return h;
}

// Lives outside the test class because the log handler is a free function. It is not reset between
// items or tests; what matters is the difference between two calls of See.
int gMenuWalkLogTexts = 0;
void CountMenuWalkLog(const QString&) { ++gMenuWalkLogTexts; }

class ImageWindowMenuWalk : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, so TearDown must cope
    // with a half-finished setup.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        // Comes before the first window is opened, because the walk wants the menus as the whole
        // program sets them up.
        testsupport::InstallProgramLayers();
        // The program's application object: its slot table, with calls recorded.
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fAppCalls << QString::fromLatin1(slot); });
        // Starts with an empty clipboard: the common table expects Paste to be disabled for that
        // reason, and an earlier test may have left something there.
        ClearScrap();
        SetLogHandler(&CountMenuWalkLog);
    }
    // Undoes SetUp's global changes, since the hooks, the window list and the log handler outlive
    // the test object.
    void TearDown() override
    {
        SetModalDialogHook({});
        // The recording lambda holds a pointer to this test object, so it has to be gone before
        // the object is destroyed.
        SetApplicationSlotTarget(nullptr, {});
        CloseAll();
        testsupport::RemoveProgramCommands();
        InstallCoreWindowSeams(); // the log goes back to its window
    }

    // Leaves no window behind, both between two items of a walk and at the end of a test.
    static void CloseAll()
    {
        // Loops over a copy, because deleting a window takes it out of gWindowList while the loop
        // is running.
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            // Clears the flag first, so the window goes away with no unsaved changes to ask about.
            w->SetModified(false);
            delete w;
        }
        // Runs what closing has queued now, so that it does not land in the next item's
        // comparison.
        QCoreApplication::processEvents();
    }

    // Takes one snapshot. Walk calls it before and after a trigger, and w may have been deleted in
    // between, for instance by an item that closes the window.
    TSeen See(TImageWindow* w) const
    {
        TSeen s;
        s.windows = gWindowList;
        for (TWindow* x : gWindowList)
            s.titles << x->windowTitle();
        // The list lookup compares addresses without touching the window, so it must come before
        // any use of w. For a closed window the fields keep their defaults.
        if (gWindowList.contains(w) && w->Image()) {
            s.pixels = PixelHash(w->Image());
            s.palette = w->Image()->GetPaletteKind();
            s.complexMode = w->Image()->GetComplexDisplayMode();
            s.modified = w->IsModified();
        }
        if (gWindowList.contains(w) && w->DisplayObjects())
            s.objects = w->DisplayObjects()->GetCount();
        s.scrap = ScrapHasObjects();
        // Holds file names, not contents. A second walked.tif over an existing one would look like
        // no change, which is why Walk empties the folder after each item.
        s.files = QDir(fDir.path()).entryList(QDir::Files);
        s.logTexts = gMenuWalkLogTexts;
        s.shown = testsupport::OtherWindowsShown();
        return s;
    }

    // Answers every dialog: file dialogs with a file of the temporary folder
    // (Open with a real image), print dialogs cancelled, others accepted.
    void AnswerDialogs()
    {
        // The returned value stands in for the user's answer, so no dialog waits for input. The
        // hook captures this object and must be removed before it dies.
        SetModalDialogHook([this](QDialog* d) {
            // Counted before the kind of dialog is looked at, so a cancelled print dialog is also
            // a visible effect.
            ++fDialogs;
            fDialogProblems << testsupport::DialogTextProblems(d);
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                // A save goes into the temporary folder, where See finds the new file; an open
                // needs a file that can really be read, so it gets one from the test data.
                if (fd->acceptMode() == QFileDialog::AcceptSave)
                    fd->selectFile(fDir.filePath(QStringLiteral("walked.tif")));
                else
                    fd->selectFile(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
                return int(QDialog::Accepted);
            }
            // Cancelled so that the walk prints nothing.
            if (dynamic_cast<QPrintDialog*>(d))
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
    }

    // The menus as activation leaves them; then every reachable item is
    // triggered on a fresh window and must change what the user sees.
    void Walk(const std::function<TImageWindow*()>& open, const std::vector<TMenuExemption>& disabledForKind)
    {
        // The first window serves to read the menu state and is closed before anything is
        // triggered.
        TImageWindow* w = open();
        ASSERT_NE(w, nullptr);
        w->activateWindow();
        QCoreApplication::processEvents();
        const std::vector<TMenuItem> items = testsupport::MenuItems(w);
        // Guards against a menu bar that was not filled: with hardly any items the checks below
        // would pass without testing much.
        ASSERT_GT(items.size(), 100u);
        // Puts disabled items without an entry into unexplained, and entries whose item is not
        // disabled into stale. Both are reported as non-fatal failures, so the walk goes on.
        const testsupport::TExemptionCheck check = testsupport::CheckExemptions(items, Exemptions(disabledForKind));
        EXPECT_TRUE(check.unexplained.isEmpty())
            << "disabled without a rule: " << check.unexplained.join(", ").toStdString();
        EXPECT_TRUE(check.stale.isEmpty()) << "exempt but not disabled here: " << check.stale.join("; ").toStdString();
        const std::vector<testsupport::TMenuItem> reachable = testsupport::ReachableItems(items);
        // Closed so that the reading window does not appear in the snapshots of the items.
        CloseAll();

        QStringList dead;
        for (const TMenuItem& item : reachable) {
            if (item.action == QLatin1String("actionExit"))
                continue; // quits; reached like every application item below
            // A new window for each item, because an earlier command may have changed the image,
            // its display mode or what is enabled.
            TImageWindow* fresh = open();
            ASSERT_NE(fresh, nullptr);
            fresh->activateWindow();
            QCoreApplication::processEvents();
            // Opens the menus that lead to the item, as a user would. This precedes the snapshot,
            // so whatever opening them alters is not credited to the item.
            ASSERT_TRUE(testsupport::OpenMenusOf(fresh, item)) << item.action.toStdString();
            const TSeen before = See(fresh);
            // Choosing the choice already shown (a checked mode) may change nothing.
            QAction* action = fresh->findChild<QAction*>(item.action);
            // Read before the trigger, which may toggle the action or delete it together with its
            // window.
            const bool current = action->isCheckable() && action->isChecked();
            // Both records are cleared after the window was opened, so calls and dialogs from
            // opening it do not count for the item.
            fDialogs = 0;
            fAppCalls.clear();
            AnswerDialogs();
            testsupport::AlertRecorder alerts;
            // Remembers which top-level widgets were visible, so the text check after the trigger
            // looks at the new ones.
            const QSet<QWidget*> shownBefore = testsupport::TopLevelsShown();
            action->trigger();
            // Lets queued work finish, since an effect that arrives through the event loop would
            // otherwise be missed by See.
            QCoreApplication::processEvents();
            fDialogProblems << testsupport::NewWindowTextProblems(shownBefore);
            SetModalDialogHook({});
            // One sign of life is enough: a different snapshot, a dialog, a call recorded for the
            // application object, or a choice that was already checked. Alerts are not part of
            // this test and are judged separately below.
            const bool changed = !(See(fresh) == before) || fDialogs > 0 || !fAppCalls.isEmpty() || current;
            // Collected instead of failing at once, so a single run names all dead items.
            if (!changed)
                dead << item.action;
            EXPECT_TRUE(testsupport::AlertsExpectedOfWalk(item.action, alerts.Alerts()))
                << item.action.toStdString() << ": " << alerts.Alerts().join(" | ").toStdString();
            // Restores the starting point for the next item: no windows and an empty folder.
            CloseAll();
            for (const QString& f : QDir(fDir.path()).entryList(QDir::Files))
                QFile::remove(fDir.filePath(f));
        }
        EXPECT_TRUE(dead.isEmpty()) << "enabled but nothing happens: " << dead.join(", ").toStdString();
        // The same dialog can be opened by several items, and its problems need reporting once.
        fDialogProblems.removeDuplicates();
        EXPECT_TRUE(fDialogProblems.isEmpty()) << "dialogs the walk opened: " << fDialogProblems.join("\n").toStdString();
    }

    // Takes the last entry as the newest window. With the list emptied beforehand, a failed open
    // gives null, which Walk's assertion catches.
    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    static TImageWindow* OpenReal(const char* relative)
    {
        OpenImageFromPath(testsupport::RealDataPath(QString::fromLatin1(relative)));
        return Newest();
    }

    // Removes the folder and its contents when the test object is destroyed.
    QTemporaryDir fDir;
    int fDialogs = 0;
    QStringList fAppCalls;
    // Gathered over the whole walk, unlike fDialogs and fAppCalls, which start afresh with each
    // item.
    QStringList fDialogProblems;
};

// Geometry commands need a real-space image that is not a volume section.
#define QUOREL_GEOMETRY_ITEMS(why)                                                                            \
    {"actionScale", why}, {"actionRotate", why}, {"actionOversample", why}, {"actionRepeat", why},            \
        {"actionPad", why}, {"actionFlip_about_Vertical_Axis", why}, {"actionFlip_About_Horizontal_Axis", why}, \
        {"actionRotate_90_Deg_Clockwise", why}, {"actionRotate_90_Deg_Counter_Clockwise", why}
// The annular and Gaussian filters need the same and a square region.
#define QUOREL_MASK_FILTER_ITEMS(why)                                                                        \
    {"actionGaussian_Low_Pass_Filter", why}, {"actionGaussian_High_Pass_Filter", why},                       \
        {"actionAnnular_Low_Pass_Filter", why}, {"actionAnnular_High_Pass_Filter", why}

// The items that only differ between image kinds.
const char* const kReadNotModified = "read from its file and not modified";
const char* const kRealImage = "a real image has no complex parts";
const char* const kNotSingle = "a stack image or volume section is not a single image";
const char* const kRealOnly = "real images only";
const char* const kNoDetector = "a detector needs a reciprocal-space calibration";
const char* const kNoBar = "its calibration gives no one-unit bar of a pixel or more";

const char* const kNotStack = "not an image of a stack";
#define QUOREL_STACK_ITEMS(why)                                                                     \
    {"actionAlign_Stack", why}, {"actionCreate_Average_of_Stack", why}, {"actionSave_As_MRC_File", why},     \
        {"actionSave_As_Raw_Sequential_Images", why}, {"actionSave_As_Tiff_Sequential_Images", why},       \
        {"actionSave_As_QuickTime_Movie", why}, {"actionExtract_Volume_to_New_Stack", why}

const char* const kNoWave = "back-propagation needs a complex wave or a volume";

// What this table leaves out matters as much as what it lists: the geometry commands, the filters
// and the scale bar have no entry here, so the walk expects them to be enabled for a real image.
const std::vector<TMenuExemption> kRealDisabled = {
    {"actionSave", kReadNotModified},
    {"actionBack_Propagation_Tomography", kNoWave},
    QUOREL_STACK_ITEMS(kNotStack),
    {"actionThreshold_Surface", kNotStack},
    {"menuComplex_Display_Mode", kRealImage},
    {"menuExtract_From_Complex", kRealImage},
    {"actionIFFT", kRealImage},
    {"actionViewAsArgand_Plot", kRealImage},
    {"actionCreateArgand_Plot", kRealImage},
    {"actionComplex_8_Byte", "raw export of a real image: the real types"},
    {"actionAddAnnularDetector", kNoDetector},
};

TEST_F(ImageWindowMenuWalk, RealImageFromAnInstrumentFile)
{
    Walk([] { return OpenReal("tia/16_STOimage_1.ser"); }, kRealDisabled);
}

// Opens a real image, transforms it and walks the resulting window, so each item's turn repeats
// the load and the transform.
TEST_F(ImageWindowMenuWalk, ComplexTransformOfARealImage)
{
    auto open = [] {
        TImageWindow* source = OpenReal("tia/64x64_TEM_images_acquire_1.ser");
        // The cast gives this return the same type as the one at the end; a bare nullptr would
        // make the lambda's return type ambiguous.
        if (!source)
            return static_cast<TImageWindow*>(nullptr);
        // Newest is read straight after this call, so the command must have opened the transform's
        // window by the time it returns.
        source->handleCommand('fft ');
        TImageWindow* t = Newest();
        // Only the transform's window is walked.
        source->SetModified(false);
        // The transform has to outlive its source, because t is used for the rest of the item's
        // turn.
        delete source;
        return t;
    };
    const char* const notReal = "complex, not real space";
    const char* const rawComplex = "raw export of a complex image: the complex type only";
    // The reverse of the real image's case: the complex display and extraction menus and the
    // inverse transform have no entry and must be enabled, while the real raw export types are
    // disabled and the complex one stays available.
    Walk(open, {{"menuSpatial_Filters", notReal},
                {"menuFourier_Filters", notReal},
                {"actionFFT", notReal},
                {"actionPower_Spectrum", notReal},
                {"actionLinked_Fourier_Transform", notReal},
                {"actionHanning_Masked_FFT", notReal},
                {"actionSoft_Circular_Masked_FFT", notReal},
                {"actionInvert", notReal},
                {"actionTemplate_Matching", notReal},
                {"actionFind_Peaks", notReal},
                {"actionBack_Propagation_Tomography", notReal},
                {"actionThreshold_Surface", kNotStack},
                {"actionDiffraction_Pattern_Quantification", notReal},
                {"actionWPO_MEM_Deconvolution", notReal},
                {"actionCrystallographic_Image_Processing", notReal},
                {"actionChange_Image_Origin", notReal},
                {"actionGeometric_Phase_Analysis", "complex: the analysis takes a real image"},
                {"actionMax_Entropy_Deconvolution", notReal},
                {"actionViewAsArgand_Plot", "Argand plots show one row; the transform has many"},
                {"actionCreateArgand_Plot", notReal},
                QUOREL_GEOMETRY_ITEMS(notReal),
                QUOREL_STACK_ITEMS(kNotStack),
                {"actionScaleBar", kNoBar},
                {"menuBin_Image", notReal},
                {"menuCorrelation_Convolution", kRealOnly},
                {"actionMin_and_Max", notReal},
                {"actionMean_and_Std_Dev", notReal},
                {"actionStatisticsAll", notReal},
                {"action1D_Image", kRealOnly},
                {"action2D_Image", kRealOnly},
                {"action2D_Image_Split_Plane", kRealOnly},
                {"actionInteger_1_Byte_Signed", rawComplex},
                {"actionInteger_1_Byte_Unsigned", rawComplex},
                {"actionInteger_2_Byte_Signed", rawComplex},
                {"actionInteger_2_Byte_Unsigned", rawComplex},
                {"actionInteger_4_Byte_Signed", rawComplex},
                {"actionInteger_4_Byte_Unsigned", rawComplex},
                {"actionReal_4_Byte", rawComplex}});
}

// Off for stack images and volume sections alike.
#define QUOREL_SINGLE_IMAGE_ITEMS                                                                                  \
    {"menuExport_Raw_Data_As", kNotSingle}, {"menuComplex_Display_Mode", kRealImage},                              \
        {"menuExtract_From_Complex", kRealImage}, {"actionIFFT", kRealImage}, {"actionViewAsTable", kNotSingle}, \
        {"actionViewAsLine_Plot", kNotSingle}, {"actionViewAsArgand_Plot", kNotSingle},                          \
        {"actionCreateTable", kNotSingle}, {"actionCreateLine_Plot", kNotSingle},                                \
        {"actionCreateArgand_Plot", kNotSingle},                                                                  \
        {"actionLinked_Fourier_Transform", kNotSingle}, {"actionAlign_Two_Images", kNotSingle},                  \
        {"action1D_Image", kNotSingle}, {"action2D_Image", kNotSingle}, {"action2D_Image_Split_Plane", kNotSingle}, \
        {"actionScaleBar", kNoBar}, {"actionGeometric_Phase_Analysis", kNotSingle},                               \
        {"actionAddAnnularDetector", kNoDetector},                                                               \
        {"actionCrystallographic_Image_Processing", kNotSingle}

TEST_F(ImageWindowMenuWalk, StackFromAnInstrumentSeries)
{
    // No stack entries appear in this table, so aligning, averaging and the sequence exports must
    // be enabled here, unlike in the other three walks.
    Walk([] { return OpenReal("tia/64x64x5_TEM_preview_1.ser"); },
         {{"actionSave", kReadNotModified},
          {"actionBack_Propagation_Tomography", kNoWave},
          QUOREL_SINGLE_IMAGE_ITEMS});
}

TEST_F(ImageWindowMenuWalk, VolumeSectionFromADensityMap)
{
    auto open = [] {
        auto* volume = new TImage3D(testsupport::RealDataPath("mrc/EMD-3197.map"));
        TSectionImage* section = volume->Display();
        // A volume that shows no section yields null and stops the walk at its first assertion. No
        // cast is needed, since the conditional expression settles on the pointer type.
        return section ? section->GetWindowAs<TImageWindow>() : nullptr;
    };
    // A section: Laplacian and Sobel only among the spatial filters; no
    // power spectrum or Fourier filters of a section.
    const char* const section = "a volume section: Laplacian and Sobel only, no transform";
    // Back-propagation and the surface threshold have no entry, so a section must offer them,
    // although it refuses the stack commands. Laplacian and Sobel are likewise left out because
    // they stay enabled.
    Walk(open, {{"actionSave", kReadNotModified},
                {"actionPower_Spectrum", section},
                {"actionSharpen", section},
                {"actionUnSharpMask", section},
                {"actionSmooth", section},
                {"actionKernelConvolution", section},
                {"actionInvert", section},
                {"actionRemove_CCD_Defects", section},
                {"actionTemplate_Matching", section},
                {"actionHanning_Masked_FFT", section},
                {"actionSoft_Circular_Masked_FFT", section},
                {"actionWienerFilterNormal", section},
                {"actionWienerFilterWeak", section},
                {"actionWienerFilterStrong", section},
                {"actionWienerFilterAdjustable", section},
                {"actionBGSNormal", section},
                {"actionBGSWeak", section},
                {"actionBGSStrong", section},
                {"actionBGSAdjustable", section},
                {"menuBin_Image", section},
                {"actionFindFocusFromImage", section},
                {"actionAuto_Correlation", kNotSingle},
                {"actionCross_Correlation", kNotSingle},
                {"actionPhase_Correlation", kNotSingle},
                {"actionConvolute", kNotSingle},
                {"actionDeconvolute", kNotSingle},
                QUOREL_STACK_ITEMS(kNotStack),
                QUOREL_SINGLE_IMAGE_ITEMS,
                QUOREL_GEOMETRY_ITEMS(section),
                QUOREL_MASK_FILTER_ITEMS(section)});
}

} // namespace
