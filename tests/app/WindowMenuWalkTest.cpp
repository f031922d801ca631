// The menu bar of the program's other document windows as a user reaches
// it: the log window and the table, graph and surface windows that View As
// opens for an image. Menus are refreshed by activation only; every
// reachable item must do something one can see, and every unreachable one
// must be disabled for a reason named in the tables below.
#include "app/QuorelApplication.h"
#include "app/ViewAs.h"
#include "app/log/LogWindow.h"
#include "app/services/AppGlobals.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "plots/PlotWindows.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "view3d/SurfaceWindows.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Disabled in every window that is not an image window: the image,
// simulation and analysis commands, and the application items whose layer
// is not built.
const char* const kNotForThisWindow[] = {
    "menuOptions", "menuCommands", "menuParameters", "menuCalculate", "menuTables", "menuQuantitative",
    "menuReconstruction", "menuImage_Stack", "menuExport_Raw_Data_As", "menuImages", "menuFourier_Filters",
    "menuSpatial_Filters", "menuTransform", "menuStatistics", "menuExtract_From_Complex",
    "menuCorrelation_Convolution", "menuAzimuthal_Average", "menuPeak_Lattice_Analysis", "menuFocus_Determination",
    "menuImage_Representation", "menuColor_Mode", "menuComplex_Display_Mode", "menuAnnotations",
    "menuArange_Object", "actionNew_Normal_Structure", "actionNew_Layered_Structure", "actionOpen_Structure_File",
    "actionNew_Image", "actionNew_Script_File", "actionOpen_Script_File", "actionParse_CIF_File", "actionSave",
    "actionSave_As", "actionUndo", "actionRedo", "actionCut", "actionCopy", "actionPaste", "actionPasteInto",
    "actionDelete", "actionDuplicate", "actionSelect_All", "actionObject_Info", "actionPlace_Object_In_Window",
    "actionScaleBar", "actionRemove_Annotations", "actionCreateTable", "actionCreateLine_Plot",
    "actionCreateArgand_Plot", "actionCreateSurfacePlot",
};

struct TSeen {
    QList<TWindow*> windows;
    QStringList titles;
    bool modified = false;
    bool scrap = false;
    QStringList files;
    bool operator==(const TSeen&) const = default;
};

class WindowMenuWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallImageWindows();
        InstallPlotWindows();
        InstallSurfaceWindows();
        InstallViewAsCommands();
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fAppCalls << QString::fromLatin1(slot); });
        ClearScrap();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetApplicationSlotTarget(nullptr, {});
        CloseAll();
    }
    static void CloseAll()
    {
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
    }
    TSeen See(TWindow* w) const
    {
        TSeen s;
        s.windows = gWindowList;
        for (TWindow* x : gWindowList)
            s.titles << x->windowTitle();
        s.modified = gWindowList.contains(w) && w->IsModified();
        s.scrap = ScrapHasObjects();
        s.files = QDir(fDir.path()).entryList(QDir::Files);
        return s;
    }

    // An image shown as another kind of window by View As.
    static TWindow* ViewImageAs(int displayType)
    {
        auto* image = new TImage(24, 16, kPixelFloat32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                image->SetPixel(x, y, float(std::sin(0.3 * x) + 0.1 * y));
        image->SetName(QStringLiteral("walked"));
        image->Display();
        auto* w = image->GetWindowAs<TImageWindow>();
        if (!w || !ViewWindowImageAs(w, displayType))
            return nullptr;
        return gWindowList.isEmpty() ? nullptr : gWindowList.last();
    }

    void Walk(const std::function<TWindow*()>& open, std::uint32_t kind, const std::vector<const char*>& extra)
    {
        TWindow* w = open();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Kind(), kind);
        w->activateWindow();
        QCoreApplication::processEvents();
        const std::vector<testsupport::TMenuItem> items = testsupport::MenuItems(w);
        QSet<QString> expected;
        for (const char* n : kNotForThisWindow)
            expected.insert(QString::fromLatin1(n));
        for (const char* n : extra)
            expected.insert(QString::fromLatin1(n));
        const QStringList unexplained = testsupport::UnexplainedDisabled(items, expected);
        EXPECT_TRUE(unexplained.isEmpty()) << "disabled without a rule: " << unexplained.join(", ").toStdString();
        std::vector<testsupport::TMenuItem> reachable;
        for (const auto& i : items)
            if (i.reachable)
                reachable.push_back(i);

        CloseAll();

        QStringList dead;
        for (const auto& item : reachable) {
            if (item.action == QLatin1String("actionExit"))
                continue;
            TWindow* fresh = open();
            ASSERT_NE(fresh, nullptr);
            fresh->activateWindow();
            QCoreApplication::processEvents();
            ASSERT_TRUE(testsupport::OpenMenusOf(fresh, item)) << item.action.toStdString();
            const TSeen before = See(fresh);
            int dialogs = 0;
            fAppCalls.clear();
            SetModalDialogHook([&](QDialog* d) {
                ++dialogs;
                if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                    if (fd->acceptMode() == QFileDialog::AcceptSave)
                        fd->selectFile(fDir.filePath(QStringLiteral("walked.txt")));
                    else
                        fd->selectFile(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
                    return int(QDialog::Accepted);
                }
                return int(dynamic_cast<QPrintDialog*>(d) ? QDialog::Rejected : QDialog::Accepted);
            });
            testsupport::AlertRecorder alerts;
            fresh->findChild<QAction*>(item.action)->trigger();
            QCoreApplication::processEvents();
            SetModalDialogHook({});
            if (See(fresh) == before && dialogs == 0 && fAppCalls.isEmpty())
                dead << item.action;
            EXPECT_TRUE(alerts.Alerts().isEmpty())
                << item.action.toStdString() << ": " << alerts.Alerts().join(" | ").toStdString();
            CloseAll();
            for (const QString& f : QDir(fDir.path()).entryList(QDir::Files))
                QFile::remove(fDir.filePath(f));
        }
        EXPECT_TRUE(dead.isEmpty()) << "enabled but nothing happens: " << dead.join(", ").toStdString();
    }

    QTemporaryDir fDir;
    QStringList fAppCalls;
};

TEST_F(WindowMenuWalk, LogWindow)
{
    auto open = []() -> TWindow* {
        ShowLogWindow();
        if (gLogWindow)
            gLogWindow->Append(QStringLiteral("a line to keep"));
        return gLogWindow;
    };
    // The log is closed only with the program or its own close box.
    Walk(open, 'logW', {"actionClose"});
}

TEST_F(WindowMenuWalk, TableWindow) { Walk([] { return ViewImageAs(kTableDisplay); }, 'iTbl', {}); }

TEST_F(WindowMenuWalk, GraphWindow) { Walk([] { return ViewImageAs(kLinePlotDisplay); }, 'igrf', {}); }

TEST_F(WindowMenuWalk, SurfaceWindow) { Walk([] { return ViewImageAs(kSurfaceDisplay); }, 'srfc', {}); }

} // namespace
