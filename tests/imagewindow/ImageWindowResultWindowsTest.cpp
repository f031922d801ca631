// Windows a command opens for its result come to the front, above the image
// window the command came from; fitted-peak tables carry the parameters'
// titles and are linked with the fitted peaks row by row both ways.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <cmath>
#include <vector>

#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/InstallPeakWindows.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "plots/PlotWindows.h"
#include "plots/TTable.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace image_window_result_windows {

// A 5 x 4 lattice of round Gaussians, 20 pixels apart.
TImage* ResultWindowsScene()
{
    // The last spot sits at (15.3 + 80, 14.6 + 60) = (95.3, 74.6), so a 110 x 90 image leaves at
    // least 14 pixels around the outer spots, about nine times the sigma of 1.6.
    auto* image = new TImage(110, 90, kPixelFloat32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 110; ++x) {
            double v = 5.0;
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 4; ++j) {
                    const double dx = x - (15.3 + 20 * i), dy = y - (14.6 + 20 * j);
                    // Neighbours are 12.5 sigmas apart and add practically nothing to one another,
                    // so a spot peaks at about 5 + 100 = 105 over a flat base of 5. The fractional
                    // centres put the true positions between pixels.
                    v += 100.0 * std::exp(-(dx * dx + dy * dy) / (2 * 1.6 * 1.6));
                }
            image->SetPixel(x, y, float(v));
        }
    // The displacement test looks for this name in the title of its result window.
    image->SetName(QStringLiteral("spots"));
    return image;
}

class ImageWindowResultWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallPlotWindows();
        InstallPeakWindows();
    }
    void TearDown() override
    {
        // The hooks go first: a lambda left installed by a test body may hold references to locals
        // that no longer exist once TearDown runs.
        SetModalDialogHook({});
        SetPopupMenuHook({});
        // The loop runs over a copy, so windows leaving gWindowList while they are deleted cannot
        // disturb it.
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
    }
    // Shows the scene and runs Find Peaks through the menu. The dialog hook stays installed on
    // return and rejects dialogs other than the peak finder, so a test that needs another dialog
    // accepted must set its own hook afterwards.
    TImageWindow* OpenWithPeaks()
    {
        TImage* image = ResultWindowsScene();
        image->Display();
        TImageWindow* w = image->GetWindowAs<TImageWindow>();
        QApplication::setActiveWindow(w);
        SetModalDialogHook([](QDialog* d) {
            if (auto* find = dynamic_cast<TPeakFindDialog*>(d)) {
                find->findChild<QLineEdit*>(QStringLiteral("edgeDistance"))->setText(QStringLiteral("0"));
                find->accept();
                return find->result();
            }
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(testsupport::TriggerReachableItem(w, "actionFind_Peaks"));
        // 5 x 4 spots give 20 peaks, and a missing list counts as 0. EXPECT is used because ASSERT
        // cannot appear in a function that returns a value.
        EXPECT_EQ(w->PeakList() ? w->PeakList()->GetCount() : 0, 20);
        return w;
    }
    static TTable* NewestTable()
    {
        // Later matches overwrite earlier ones, so the last table in list order is returned, or
        // null when there is none.
        TTable* t = nullptr;
        for (TWindow* w : gWindowList)
            if (auto* table = dynamic_cast<TTable*>(w))
                t = table;
        return t;
    }
    static QStringList ColumnTitles(TTable* t)
    {
        QStringList titles;
        // Table columns count from 1, so the loop includes Columns() itself. Trimming keeps
        // padding around a title out of the comparison.
        for (int c = 1; c <= t->Columns(); ++c)
            titles << t->GetColumnTitle(c).trimmed();
        return titles;
    }
};

// Row r of a linked table is peak r - 1: choosing either selects the other.
void ExpectLinked(TTable* table, TPeakList* list)
{
    // The view counts rows from 0: index 2 is the third row and must give selectedIndex 2.
    table->View()->selectRow(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->selectedIndex, 2) << "row 3 chose peak 3";
    // The message counts rows from 1, unlike the view: 5 here must select view row 4. The
    // selection is checked with no event processing in between, so the broadcast has to act at
    // once.
    int row = 5;
    TMessage message('sRow', &row);
    list->BroadcastMessage(message); // what choosing the fifth peak in the image sends
    EXPECT_TRUE(table->View()->selectionModel()->isRowSelected(4, QModelIndex()));
}

TEST_F(ImageWindowResultWindows, FittedPeaksTableComesToTheFrontLinkedWithThePeaks)
{
    TImageWindow* w = OpenWithPeaks();
    // The hook collects its findings here, and they are checked after the command has returned.
    QStringList problems;
    SetModalDialogHook([&problems](QDialog* d) {
        problems << testsupport::DialogTextProblems(d); // titled, nothing clipped
        d->findChild<QRadioButton*>(QStringLiteral("outputToTable"))->setChecked(true);
        // 12 pixels across stays below the 20-pixel spacing of the spots.
        d->findChild<QLineEdit*>(QStringLiteral("estimateNumPixelsAcross"))->setText(QStringLiteral("12"));
        d->findChild<QLineEdit*>(QStringLiteral("minNumberOfPixelsInPeak"))->setText(QStringLiteral("60"));
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionFit_Peaks_as_Single_Gaussians"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    TTable* table = NewestTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->windowTitle().contains(QStringLiteral("Fitted Peaks")));
    EXPECT_EQ(gFrontWindow, table) << "the result comes to the front";
    // One row for each of the 20 peaks, which the row-by-row link below depends on.
    EXPECT_EQ(table->Rows(), 20);
    ExpectLinked(table, w->PeakList());
}

TEST_F(ImageWindowResultWindows, DisplacementVectorsComeToTheFront)
{
    TImageWindow* w = OpenWithPeaks();
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionAdd_Lattice"));
    TLattice* lattice = w->Lattice();
    // The lattice gets the numbers the scene was drawn with, so node (4, 3) falls at (95.3, 74.6),
    // the centre of the last spot.
    lattice->origin = FPoint{15.3, 14.6};
    lattice->u = FPoint{20, 0};
    lattice->v = FPoint{0, 20};
    // Replaces the hook left by OpenWithPeaks, which would reject the dialog of the analysis
    // command.
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionAnalyze_Displacements_from_Lattice"));
    QCoreApplication::processEvents();
    ASSERT_NE(gFrontWindow, w);
    EXPECT_TRUE(gFrontWindow->windowTitle().contains(QStringLiteral("Displacement Vectors for spots")));
}

// The peak list's own menu: fits whose tables name their columns.
TEST_F(ImageWindowResultWindows, PeakListFitTablesNameTheirColumns)
{
    struct Case {
        const char* item;
        QStringList titles;
    };
    const Case cases[] = {
        {"Fit to Gaussians / shows fitting table", {"IX", "IY", "X-Pos", "Y-Pos", "Ampl", "Sigma", "Base", "Chi-Sq"}},
        {"Fit to Elliptical Gaussians / Table",
         {"IX", "IY", "X-Pos", "Y-Pos", "Ampl", "B1", "B2", "B3", "Base", "Chi-Sq"}},
    };
    for (const Case& c : cases) {
        TImageWindow* w = OpenWithPeaks();
        TPeakList* list = w->PeakList();
        ASSERT_NE(list, nullptr);
        const QString wanted = QString::fromLatin1(c.item);
        bool offered = false;
        // Stands in for the user's choice: the item must match the whole text and be enabled.
        // Returning null chooses nothing and leaves offered false, which fails the case below.
        SetPopupMenuHook([&](QMenu* menu) -> QAction* {
            for (QAction* a : menu->actions())
                if (a->text() == wanted && a->isEnabled()) {
                    offered = true;
                    return a;
                }
            return nullptr;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(15, 15), QPoint(15, 15));
        list->ContextMenu(&event);
        // The hook refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        SetPopupMenuHook({});
        QCoreApplication::processEvents();
        ASSERT_TRUE(offered) << c.item;
        TTable* table = NewestTable();
        ASSERT_NE(table, nullptr) << c.item;
        EXPECT_EQ(ColumnTitles(table), c.titles) << c.item;
        EXPECT_EQ(gFrontWindow, table) << c.item;
        ExpectLinked(table, list);
        // Closes this case's windows so that the next one cannot find an old table through
        // NewestTable. The framework calls TearDown once more at the end, when the window list is
        // already empty.
        TearDown();
    }
}

} // namespace image_window_result_windows
