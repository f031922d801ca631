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
#include "imagewindow/calculator/TImageCalculator.h"
#include "imagewindow/dialogs/TCreateNewImageDialog.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "support/MenuWalk.h"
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

// Items no image window can reach, by menu or item, with the rule or the
// missing layer that keeps them disabled.
const std::pair<const char*, const char*> kAlwaysDisabled[] = {
    {"menuOptions", "simulation and microscope items: the simulation display window's"},
    {"menuCommands", "simulation drawing: the simulation display window's"},
    {"menuParameters", "simulation parameters: the simulation display window's"},
    {"menuCalculate", "simulation: the simulation display window's"},
    {"menuTables", "crystal tables: the simulation display window's"},
    {"menuQuantitative", "comparison layer not built"},
    {"menuReconstruction", "exit-wave reconstruction layer not built"},
    {"menuImage_Stack", "stack commands not built; New Stack has no layer"},
    {"menuStatistics", "statistics commands not built"},
    {"menuCorrelation_Convolution", "correlation commands not built"},
    {"menuAzimuthal_Average", "azimuthal averages not built"},
    {"menuPeak_Lattice_Analysis", "peak and lattice commands not built"},
    {"menuFocus_Determination", "focus determination not built"},
    {"menuBin_Image", "binning not built"},
    {"menuAnnotations", "no annotation factory installed"},
    {"menuArange_Object", "no display object selected"},
    {"actionNew_Normal_Structure", "no simulation layer"},
    {"actionNew_Layered_Structure", "no simulation layer"},
    {"actionOpen_Structure_File", "no structure opener registered"},
    {"actionNew_Script_File", "no script layer"},
    {"actionOpen_Script_File", "no script opener registered"},
    {"actionParse_CIF_File", "no CIF listing layer"},
    {"actionUndo", "image windows have no undo"},
    {"actionRedo", "image windows have no undo"},
    {"actionCut", "no current selection"},
    {"actionDelete", "no current selection"},
    {"actionPaste", "the clipboard is empty"},
    {"actionPasteInto", "the clipboard holds no smaller image"},
    {"actionSelect_All", "no display objects"},
    {"actionPlace_Object_In_Window", "no display objects"},
    {"actionRemove_Annotations", "no annotations"},
    {"actionCreateTable", "create-from-image commands not built"},
    {"actionCreateLine_Plot", "create-from-image commands not built"},
    {"actionCreateArgand_Plot", "create-from-image commands not built"},
    {"actionCreateSurfacePlot", "create-from-image commands not built"},
    {"actionEdit_Masks", "no mask selected"},
    {"actionApply_Masks", "the window shows no mask"},
    {"actionCalibrate", "no ruler selected"},
    {"actionAverage_Extract_Motif", "no peak list"},
    {"actionChange_Image_Origin", "not built"},
    {"actionGeometric_Phase_Analysis", "not built"},
    {"actionDiffraction_Pattern_Quantification", "not built"},
    {"actionCrystallographic_Image_Processing", "not built"},
};

// Disabled for this kind of image by the rules, on top of the table above.
struct TKindCase {
    const char* name;
    std::vector<const char*> disabled; // reasons: see each case
};

QSet<QString> ExpectedDisabled(const std::vector<const char*>& extra)
{
    QSet<QString> s;
    for (const auto& [name, reason] : kAlwaysDisabled)
        s.insert(QString::fromLatin1(name));
    for (const char* n : extra)
        s.insert(QString::fromLatin1(n));
    return s;
}

// What a user can see of the program: windows, the window's image, the
// clipboard, files written and dialogs shown.
struct TSeen {
    QList<TWindow*> windows;
    QStringList titles;
    quint64 pixels = 0;
    int palette = 0;
    int complexMode = 0;
    int objects = 0;
    bool modified = false;
    bool scrap = false;
    QStringList files;
    int logTexts = 0; // texts appended to the log
    bool operator==(const TSeen&) const = default;
};

quint64 PixelHash(const TImage* image)
{
    if (!image || !image->HasPixels())
        return 0;
    quint64 h = 1469598103934665603ULL;
    for (int y = 0; y < image->Height(); y += 7)
        for (int x = 0; x < image->Width(); x += 5) {
            const float v = image->GetPixelValue(x, y);
            quint32 bits;
            std::memcpy(&bits, &v, 4);
            h = (h ^ bits) * 1099511628211ULL;
        }
    return h;
}

int gMenuWalkLogTexts = 0;
void CountMenuWalkLog(const QString&) { ++gMenuWalkLogTexts; }

class ImageWindowMenuWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallImageWindows();
        InstallViewAsCommands();
        // New Image and the calculator as the program installs them.
        InstallImageCalculator();
        RegisterNewImageCommand(&RunNewImageCommand);
        // The program's application object: its slot table, with calls recorded.
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fAppCalls << QString::fromLatin1(slot); });
        ClearScrap();
        SetLogHandler(&CountMenuWalkLog);
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetApplicationSlotTarget(nullptr, {});
        CloseAll();
        InstallCoreWindowSeams(); // the log goes back to its window
    }

    static void CloseAll()
    {
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
    }

    TSeen See(TImageWindow* w) const
    {
        TSeen s;
        s.windows = gWindowList;
        for (TWindow* x : gWindowList)
            s.titles << x->windowTitle();
        if (gWindowList.contains(w) && w->Image()) {
            s.pixels = PixelHash(w->Image());
            s.palette = w->Image()->GetPaletteKind();
            s.complexMode = w->Image()->GetComplexDisplayMode();
            s.modified = w->IsModified();
        }
        if (gWindowList.contains(w) && w->DisplayObjects())
            s.objects = w->DisplayObjects()->GetCount();
        s.scrap = ScrapHasObjects();
        s.files = QDir(fDir.path()).entryList(QDir::Files);
        s.logTexts = gMenuWalkLogTexts;
        return s;
    }

    // Answers every dialog: file dialogs with a file of the temporary folder
    // (Open with a real image), print dialogs cancelled, others accepted.
    void AnswerDialogs()
    {
        SetModalDialogHook([this](QDialog* d) {
            ++fDialogs;
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                if (fd->acceptMode() == QFileDialog::AcceptSave)
                    fd->selectFile(fDir.filePath(QStringLiteral("walked.tif")));
                else
                    fd->selectFile(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
                return int(QDialog::Accepted);
            }
            if (dynamic_cast<QPrintDialog*>(d))
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
    }

    // The menus as activation leaves them; then every reachable item is
    // triggered on a fresh window and must change what the user sees.
    void Walk(const std::function<TImageWindow*()>& open, const std::vector<const char*>& disabledForKind)
    {
        TImageWindow* w = open();
        ASSERT_NE(w, nullptr);
        w->activateWindow();
        QCoreApplication::processEvents();
        const std::vector<TMenuItem> items = testsupport::MenuItems(w);
        ASSERT_GT(items.size(), 100u);
        const QSet<QString> expected = ExpectedDisabled(disabledForKind);
        const QStringList unexplained = testsupport::UnexplainedDisabled(items, expected);
        EXPECT_TRUE(unexplained.isEmpty()) << "disabled without a rule: " << unexplained.join(", ").toStdString();
        QStringList reachableButListed;
        std::vector<TMenuItem> reachable;
        for (const TMenuItem& i : items) {
            if (i.reachable)
                reachable.push_back(i);
            if (i.reachable && expected.contains(i.action))
                reachableButListed << i.action;
        }
        EXPECT_TRUE(reachableButListed.isEmpty()) << "listed as disabled but enabled: "
                                                  << reachableButListed.join(", ").toStdString();
        CloseAll();

        QStringList dead;
        for (const TMenuItem& item : reachable) {
            if (item.action == QLatin1String("actionExit"))
                continue; // quits; reached like every application item below
            TImageWindow* fresh = open();
            ASSERT_NE(fresh, nullptr);
            fresh->activateWindow();
            QCoreApplication::processEvents();
            ASSERT_TRUE(testsupport::OpenMenusOf(fresh, item)) << item.action.toStdString();
            const TSeen before = See(fresh);
            // Choosing the choice already shown (a checked mode) may change nothing.
            QAction* action = fresh->findChild<QAction*>(item.action);
            const bool current = action->isCheckable() && action->isChecked();
            fDialogs = 0;
            fAppCalls.clear();
            AnswerDialogs();
            testsupport::AlertRecorder alerts;
            action->trigger();
            QCoreApplication::processEvents();
            SetModalDialogHook({});
            const bool changed = !(See(fresh) == before) || fDialogs > 0 || !fAppCalls.isEmpty() || current;
            if (!changed)
                dead << item.action;
            EXPECT_TRUE(alerts.Alerts().isEmpty())
                << item.action.toStdString() << ": " << alerts.Alerts().join(" | ").toStdString();
            CloseAll();
            for (const QString& f : QDir(fDir.path()).entryList(QDir::Files))
                QFile::remove(fDir.filePath(f));
        }
        EXPECT_TRUE(dead.isEmpty()) << "enabled but nothing happens: " << dead.join(", ").toStdString();
    }

    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    static TImageWindow* OpenReal(const char* relative)
    {
        OpenImageFromPath(testsupport::RealDataPath(QString::fromLatin1(relative)));
        return Newest();
    }

    QTemporaryDir fDir;
    int fDialogs = 0;
    QStringList fAppCalls;
};

// Geometry commands need a real-space image that is not a volume section.
#define QUOREL_GEOMETRY_ITEMS                                                                                   \
    "actionScale", "actionRotate", "actionOversample", "actionRepeat", "actionPad",                             \
        "actionFlip_about_Vertical_Axis", "actionFlip_About_Horizontal_Axis", "actionRotate_90_Deg_Clockwise", \
        "actionRotate_90_Deg_Counter_Clockwise"
// The annular and Gaussian filters need the same and a square region.
#define QUOREL_MASK_FILTER_ITEMS                                                                     \
    "actionGaussian_Low_Pass_Filter", "actionGaussian_High_Pass_Filter", "actionAnnular_Low_Pass_Filter", \
        "actionAnnular_High_Pass_Filter"

// The items that only differ between image kinds.
const std::vector<const char*> kRealDisabled = {
    "actionSave", // read from its file and not modified
    "menuComplex_Display_Mode", "menuExtract_From_Complex", "actionIFFT", "actionViewAsArgand_Plot",
    "actionComplex_8_Byte", // raw export of a real image: the real types
};

TEST_F(ImageWindowMenuWalk, RealImageFromAnInstrumentFile)
{
    Walk([] { return OpenReal("tia/16_STOimage_1.ser"); }, kRealDisabled);
}

TEST_F(ImageWindowMenuWalk, ComplexTransformOfARealImage)
{
    auto open = [] {
        TImageWindow* source = OpenReal("tia/64x64_TEM_images_acquire_1.ser");
        if (!source)
            return static_cast<TImageWindow*>(nullptr);
        source->handleCommand('fft ');
        TImageWindow* t = Newest();
        // Only the transform's window is walked.
        source->SetModified(false);
        delete source;
        return t;
    };
    // Complex, not real space: the real-space filters and transforms are off.
    Walk(open, {"menuSpatial_Filters", "menuFourier_Filters", "actionFFT", "actionPower_Spectrum",
                "actionLinked_Fourier_Transform", "actionHanning_Masked_FFT", "actionSoft_Circular_Masked_FFT",
                "actionInvert", "actionRemove_CCD_Defects", "actionTemplate_Matching", "actionViewAsArgand_Plot",
                "actionViewAsSurfacePlot", QUOREL_GEOMETRY_ITEMS, QUOREL_MASK_FILTER_ITEMS,
                // raw export of a complex image: the complex type only
                "actionInteger_1_Byte_Signed", "actionInteger_1_Byte_Unsigned", "actionInteger_2_Byte_Signed",
                "actionInteger_2_Byte_Unsigned", "actionInteger_4_Byte_Signed", "actionInteger_4_Byte_Unsigned",
                "actionReal_4_Byte"});
}

TEST_F(ImageWindowMenuWalk, StackFromAnInstrumentSeries)
{
    // Stack images: not a single image, so no table, line or Argand view.
    Walk([] { return OpenReal("tia/64x64x5_TEM_preview_1.ser"); },
         {"actionSave", "menuExport_Raw_Data_As", "menuComplex_Display_Mode", "menuExtract_From_Complex", "actionIFFT", "actionViewAsTable",
          "actionViewAsLine_Plot", "actionViewAsArgand_Plot", "actionLinked_Fourier_Transform",
          "actionViewAsSurfacePlot"});
}

TEST_F(ImageWindowMenuWalk, VolumeSectionFromADensityMap)
{
    auto open = [] {
        auto* volume = new TImage3D(testsupport::RealDataPath("mrc/EMD-3197.map"));
        TSectionImage* section = volume->Display();
        return section ? section->GetWindowAs<TImageWindow>() : nullptr;
    };
    // A section: Laplacian and Sobel only among the spatial filters; no
    // power spectrum, duplicate or Fourier filters of a section.
    Walk(open, {"actionSave", "menuExport_Raw_Data_As", "actionPower_Spectrum", "actionDuplicate", "menuWiener_Filters",
                "menuBackground_Subtraction_Filters", "menuComplex_Display_Mode", "menuExtract_From_Complex", "actionIFFT", "actionViewAsTable",
                "actionViewAsLine_Plot", "actionViewAsArgand_Plot", "actionLinked_Fourier_Transform",
                "actionViewAsSurfacePlot", "actionSharpen", "actionUnSharpMask", "actionSmooth",
                "actionKernelConvolution", "actionInvert", "actionRemove_CCD_Defects", "actionTemplate_Matching",
                "actionHanning_Masked_FFT",
                "actionSoft_Circular_Masked_FFT", QUOREL_GEOMETRY_ITEMS, QUOREL_MASK_FILTER_ITEMS});
}

} // namespace
