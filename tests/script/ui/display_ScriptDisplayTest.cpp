// Display built-ins run from a script window's Run action, with the real
// windows: an image shown with an annotation, a graph, the progress window
// while the script asks a question, and the image window's oval selection
// limiting a peak search.
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/selections/TSelection.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"
#include "plots/TTable.h"
#include "peaks/TLattice.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "support/MenuWalk.h"
#include "script/ui/TScriptWindow.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "view3d/SurfaceData.h"
#include "view3d/SurfaceWindows.h"
#include "view3d/TSurfaceWindow.h"
#include "script/ui/TTextEdit.h"
#include "support/TestSupport.h"
#include "support/ViewInput.h"
#include "core/TDisplayObjectList.h"
#include "core/TListener.h"
#include "core/TMessage.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace script_display_test {

QString gDisplayLog;
void RecordDisplayLog(const QString& text) { gDisplayLog += text; }

QList<TGraphWindow*> GraphWindows()
{
    QList<TGraphWindow*> graphs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = dynamic_cast<TGraphWindow*>(w); g && g->isVisible())
            graphs << g;
    return graphs;
}

QWidget* ProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("scriptProgressWindow") && w->isVisible())
            return w;
    return nullptr;
}

class ScriptDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        gDisplayLog.clear();
        SetLogHandler(&RecordDisplayLog);
        // As the program starts: graph and table windows over the image windows.
        InstallImageWindows();
        InstallScriptWindows();
        InstallPlotWindows();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TScriptWindow* w : TScriptWindow::Windows()) {
            w->SetModified(false);
            w->close();
        }
        for (TImageWindow* w : ImageWindowList()) {
            w->SetModified(false);
            w->close();
        }
        for (TGraphWindow* g : GraphWindows()) {
            g->SetModified(false);
            g->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetLogHandler(nullptr);
        SetSettingsFileForTests(QString());
    }
    // Runs the script through the window's Run action, as the menu does.
    static void RunFromWindow(const QString& script)
    {
        auto* w = new TScriptWindow;
        w->Editor()->setPlainText(script);
        w->show();
        ASSERT_TRUE(w->RunAction()->isEnabled());
        w->RunAction()->trigger();
        EXPECT_FALSE(w->IsRunning());
    }
    QTemporaryDir fDir;
};

TEST_F(ScriptDisplay, RunShowsAnAnnotatedImageAGraphAndAProgressWindowWhileItWorks)
{
    testsupport::AlertRecorder alerts;
    bool progressShownDuringQuestion = false;
    SetModalDialogHook([&progressShownDuringQuestion](QDialog*) {
        progressShownDuringQuestion = ProgressWindow() != nullptr;
        return int(QDialog::Rejected);
    });
    const qsizetype imagesBefore = ImageWindowList().size();
    const qsizetype graphsBefore = GraphWindows().size();
    RunFromWindow(QStringLiteral("main() {\n"
                                 "\topenandsetprogresswindow(\"Measuring\", \"\", \"\")\n"
                                 "\timage img(64, 48)\n"
                                 "\timg = icol + 100 * irow\n"
                                 "\tshowimage(img)\n"
                                 "\tnumber id = createboxannotation(img, 2, 3, 20, 30)\n"
                                 "\tsetscale(img, 0.05)\n"
                                 "\timage p(32, 1)\n"
                                 "\tp = icol * icol\n"
                                 "\tgraph(p)\n"
                                 "\tnumber w = 5\n"
                                 "\tnumber asked = getnumber(\"Width\", w)\n"
                                 "\tprint(\"id = \" + id + \" asked = \" + asked)\n"
                                 "}\n"));
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("id = 1 asked = 0"))) << gDisplayLog.toStdString()
                                                                          << alerts.Alerts().join('|').toStdString();
    // The image is the script's own, now kept by its window, with the box.
    ASSERT_EQ(ImageWindowList().size(), imagesBefore + 1) << alerts.Alerts().join('|').toStdString();
    TImageWindow* shown = ImageWindowList().last();
    ASSERT_TRUE(shown->Image());
    EXPECT_EQ(shown->Image()->Width(), 64);
    EXPECT_EQ(shown->Image()->GetPixelValue(5, 2), 205.0f);
    EXPECT_FLOAT_EQ(shown->Image()->XScale(), 0.05f);
    TObject* box = shown->DisplayObjects() ? shown->DisplayObjects()->FindOfType(TAnnotation::kAnnotationKind, 0) : nullptr;
    ASSERT_TRUE(box);
    EXPECT_EQ(static_cast<TAnnotation*>(box)->PointB(), QPointF(30, 20));
    // The graph plots a copy of p: 32 points of x squared.
    ASSERT_EQ(GraphWindows().size(), graphsBefore + 1);
    TGraphWindow* graph = GraphWindows().last();
    ASSERT_TRUE(graph->Image());
    EXPECT_EQ(graph->Image()->Width(), 32);
    EXPECT_EQ(graph->Image()->GetPixelValue(7, 0), 49.0f);
    EXPECT_EQ(graph->Plot().curveCount, 1);
    // The progress window showed while the script asked, and closed with the run.
    EXPECT_TRUE(progressShownDuringQuestion);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

// A run ended by an error or by exit leaves its progress window; the next
// run that completes closes it.
TEST_F(ScriptDisplay, ProgressWindowStaysUntilARunCompletes)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\topenandsetprogresswindow(\"Working\", \"\", \"\")\n\texit()\n}\n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(ProgressWindow(), nullptr);
    RunFromWindow(QStringLiteral("main() {\n\tnumber a = 1 / undefinedname\n}\n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(ProgressWindow(), nullptr);
    RunFromWindow(QStringLiteral("main() {\n\tnumber a = 1\n}\n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

// DisplayAt opens a new window with its top-left corner where the script
// asks (as far as the screen allows: the image window is as wide as its
// menu bar, and the test screen is narrow), not down the cascade of new
// windows; an image already shown keeps its window where it is.
TEST_F(ScriptDisplay, DisplayAtPlacesTheNewWindow)
{
    testsupport::AlertRecorder alerts;
    const qsizetype before = ImageWindowList().size();
    RunFromWindow(QStringLiteral("main() {\n"
                                 "\timage img(64, 48)\n"
                                 "\timg = icol\n"
                                 "\tdisplayat(img, 300, 215)\n"
                                 "\tnumber x, y\n"
                                 "\tgetwindowposition(img, x, y)\n"
                                 "\tprint(\"at \" + x + \",\" + y)\n"
                                 "\tdisplayat(img, 20, 30)\n"
                                 "}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageWindow* shown = ImageWindowList().last();
    EXPECT_EQ(shown->pos().y(), 215);
    EXPECT_LE(shown->pos().x(), 300);
    // GetWindowPosition reads the same window (its inner corner).
    const QPoint inner = shown->geometry().topLeft();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("at %1,%2").arg(inner.x()).arg(inner.y()))) << gDisplayLog.toStdString();
}

// A window placed by DisplayAt takes the image's own size at its zoom (not
// the enlarged first-window size); a small one opened from the image alone
// is enlarged by a whole factor, for an oblique cell its sheared extent.
TEST_F(ScriptDisplay, DisplayAtSizesTheWindowToTheImage)
{
    RunFromWindow(QStringLiteral("main() {\n\timage img(96, 80)\n\timg = icol\n\tdisplayat(img, 40, 60)\n}\n"));
    ASSERT_FALSE(ImageWindowList().isEmpty());
    EXPECT_EQ(ImageWindowList().last()->OpeningSize(), QSizeF(96, 80));
    EXPECT_DOUBLE_EQ(ImageWindowList().last()->OpeningZoom(), 1.0);
    struct Case {
        int width, height;
        float gamma;
        QSizeF size;
    } cases[] = {
        {20, 10, 90.0f, QSizeF(120, 60)},   // k = floor(64 / 10) = 6
        {40, 30, 60.0f, QSizeF(110, 52)},   // 40 + 15 by 26 (30 sin 60), k = 2
        {40, 30, 120.0f, QSizeF(110, 52)},  // folded to 60
        {300, 40, 90.0f, QSizeF(300, 40)},  // wide enough: as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.gamma);
        auto* image = new TImage(c.width, c.height, kPixelFloat32);
        image->SetCellAngle(c.gamma);
        image->SetWindowPosition(QPoint(30, 50));
        auto* w = new TImageWindow(image);
        EXPECT_EQ(w->OpeningSize(), c.size);
        EXPECT_DOUBLE_EQ(w->OpeningZoom(), 1.0);
        EXPECT_EQ(w->pos().y(), 50);
    }
}

// Names and tags reach the images of graph windows too.
TEST_F(ScriptDisplay, NameAndTagLookUpsFindAGraphsImage)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage p(8, 1)\n\tp = 3 * icol\n\tsetname(p, \"profile\")\n\tshowimage(p)\n}\n"));
    ASSERT_FALSE(GraphWindows().isEmpty());
    const QString tag = QString::fromLatin1(GraphWindows().last()->ShortName());
    ASSERT_TRUE(tag.startsWith(QLatin1Char('A'))) << tag.toStdString();
    RunFromWindow(QStringLiteral("main() {\n\timage a := getnamedimage(\"profile\")\n"
                                 "\timage b := getimagewithtag(\"%1\")\n"
                                 "\tprint(\"found \" + sum(a) + \" \" + sum(b))\n}\n")
                      .arg(tag.toLower()));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("found 84 84"))) << gDisplayLog.toStdString();
}

TEST_F(ScriptDisplay, TheImageWindowsOvalSelectionLimitsThePeakSearch)
{
    // Spots at the oval's centre and in a corner of its bounding box.
    auto* image = new TImage(40, 40, kPixelFloat32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            auto spot = [&](double cx, double cy) { return 100.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 2.0); };
            image->SetPixel(x, y, float(5.0 + spot(10, 10) + spot(2, 2)));
        }
    auto* window = new TImageWindow(image);
    window->show();
    window->SetCurrentSelection(new TOvalSelection(TDoubleRect{0.0, 0.0, 20.0, 20.0}));
    const QString tag = QString::fromLatin1(window->ShortName());
    RunFromWindow(QStringLiteral("main() {\n"
                                 "\tfindpeaks(%1, 30)\n"
                                 "\timage p = getpeaklist(%1)\n"
                                 "\tprint(\"peaks = \" + p.height() + \" at \" + p[0, 0] + \",\" + p[1, 0])\n"
                                 "\tnumber t, l, b, r\n"
                                 "\tnumber has = getselection(%1, t, l, b, r)\n"
                                 "\tprint(\"selection \" + has + \" \" + b + \" \" + r)\n"
                                 "}\n")
                      .arg(tag));
    // Only the spot inside the oval is kept; the script sees the user's selection.
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("peaks = 1 at 10,10"))) << gDisplayLog.toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("selection 1 20 20"))) << gDisplayLog.toStdString();
}

// setselection keeps an oval or polygon the user drew and moves it to the
// limited rectangle; a window without a selection gets a rectangle.
TEST_F(ScriptDisplay, SetSelectionKeepsTheKindOfTheWindowsSelection)
{
    testsupport::AlertRecorder alerts;
    auto* ovalWindow = new TImageWindow(new TImage(40, 40, kPixelFloat32));
    ovalWindow->show();
    ovalWindow->SetCurrentSelection(new TOvalSelection(TDoubleRect{0.0, 0.0, 20.0, 20.0}));
    auto* polygonWindow = new TImageWindow(new TImage(40, 40, kPixelFloat32));
    polygonWindow->show();
    polygonWindow->SetCurrentSelection(
        new TPolygonSelection(std::vector<QPointF>{QPointF(2, 2), QPointF(12, 2), QPointF(2, 12)}));
    auto* plainWindow = new TImageWindow(new TImage(40, 40, kPixelFloat32));
    plainWindow->show();
    RunFromWindow(QStringLiteral("main() {\n\tsetselection(%1, 10, 10, 30, 50)\n"
                                 "\tsetselection(%2, 20, 20, 30, 30)\n\tsetselection(%3, -5, -5, 60, 60)\n}\n")
                      .arg(QString::fromLatin1(ovalWindow->ShortName()), QString::fromLatin1(polygonWindow->ShortName()),
                           QString::fromLatin1(plainWindow->ShortName())));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    auto* oval = dynamic_cast<TOvalSelection*>(ovalWindow->CurrentSelection());
    ASSERT_TRUE(oval);
    EXPECT_EQ(oval->ObjectRect().right, 40.0); // limited to the image
    EXPECT_EQ(oval->Center(), QPointF(25.0, 20.0));
    EXPECT_TRUE(oval->ContainsPixel(35, 20));
    EXPECT_FALSE(oval->ContainsPixel(5, 5));
    auto* polygon = dynamic_cast<TPolygonSelection*>(polygonWindow->CurrentSelection());
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->Vertices().front(), QPointF(20.0, 20.0));
    EXPECT_TRUE(polygon->ContainsPixel(22, 22));
    EXPECT_FALSE(polygon->ContainsPixel(4, 4));
    auto* made = dynamic_cast<TSelection*>(plainWindow->CurrentSelection());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetType(), TSelection::kRectKind);
    EXPECT_EQ(made->ObjectRect().left, 0.0);
    EXPECT_EQ(made->ObjectRect().bottom, 40.0);
}

TEST_F(ScriptDisplay, FitResultsAskedForAsATableOpenATableWindow)
{
    testsupport::AlertRecorder alerts;
    auto* image = new TImage(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            auto spot = [&](double cx, double cy) { return 100.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 18.0); };
            image->SetPixel(x, y, float(10.0 + spot(20.3, 22.6) + spot(44.1, 40.8)));
        }
    auto* window = new TImageWindow(image);
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    RunFromWindow(QStringLiteral("main() {\n\tfindpeaks(%1, 50)\n\tfitgaussians(%1, 1)\n}\n").arg(tag));
    TTable* table = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<TTable*>(w); t && t->isVisible())
            table = t;
    ASSERT_TRUE(table) << gDisplayLog.toStdString() << alerts.Alerts().join('|').toStdString();
    ASSERT_TRUE(table->Image());
    EXPECT_EQ(table->Image()->Height(), 2); // one row per fitted peak
    // The fitted centres are in the table, in either order.
    const float x0 = table->Image()->GetPixelValue(2, 0), x1 = table->Image()->GetPixelValue(2, 1);
    EXPECT_NEAR(std::min(x0, x1), 20.3f, 0.05f);
    EXPECT_NEAR(std::max(x0, x1), 44.1f, 0.05f);
    table->close();
}

// A script fit's table carries its column titles and follows the window's
// new peaks as its kind of fit says: row r is peak r - 1.
TEST_F(ScriptDisplay, ScriptFitTablesAreTitledAndLinkedWithTheNewPeaks)
{
    testsupport::AlertRecorder alerts;
    auto* image = new TImage(64, 64, kPixelFloat32);
    const double centres[3][2] = {{20.3, 22.6}, {44.1, 40.8}, {21.7, 45.2}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double v = 10.0;
            for (const auto& c : centres)
                v += 100.0 * std::exp(-((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1])) / 18.0);
            image->SetPixel(x, y, float(v));
        }
    auto* window = new TImageWindow(image);
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    auto newestTable = [] {
        TTable* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<TTable*>(w); t && t->isVisible() && !t->property("seen").toBool())
                found = t;
        if (found)
            found->setProperty("seen", true);
        return found;
    };
    auto titles = [](TTable* t) {
        QStringList all;
        for (int c = 1; c <= t->Columns(); ++c)
            all << t->GetColumnTitle(c);
        return all;
    };
    auto peaks = [window] {
        return window->DisplayObjects()
                   ? static_cast<TPeakList*>(window->DisplayObjects()->FindOfType(TPeakList::kPeakListKind, 0))
                   : nullptr;
    };
    struct Case {
        const char* call;
        QStringList columns;
        bool rowSelectsPeak;
        bool peakSelectsRow;
    };
    const Case cases[] = {
        {"fitgaussians(%1, 1)",
         {" IX ", " IY ", "  X  ", "  Y  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"}, true, true},
        {"fitgaussian(%1, 44, 41, 1)",
         {" IX ", " IY ", "  X  ", "  Y  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"}, true, true},
        {"fitexponential(%1, 44, 41, 1)",
         {" IX ", " IY ", "  X  ", "  Y  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"}, true, false},
        {"fitparabola(%1, 44, 41, 1, 100)", {" IX ", " IY ", "  X  ", "  Y  ", "Height", "a", "b", "Chi-Square"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        RunFromWindow((QStringLiteral("main() {\n\tfindpeaks(%1, 50)\n\t") + QString::fromLatin1(c.call)
                       + QStringLiteral("\n}\n"))
                          .arg(tag));
        TTable* table = newestTable();
        ASSERT_TRUE(table) << gDisplayLog.toStdString() << alerts.Alerts().join('|').toStdString();
        TPeakList* list = peaks();
        ASSERT_TRUE(list);
        ASSERT_GE(table->Rows(), 1);
        EXPECT_EQ(titles(table), c.columns);
        // Fit tables have 80-pixel columns and 24-pixel rows.
        EXPECT_EQ(table->View()->horizontalHeader()->sectionSize(0), 80);
        EXPECT_EQ(table->View()->verticalHeader()->sectionSize(0), 24);
        // Choosing the last row selects the peak of that row.
        const int last = table->Rows() - 1;
        table->View()->setCurrentIndex(QModelIndex());
        list->SelectPeak(-1);
        table->View()->selectRow(last);
        QCoreApplication::processEvents();
        EXPECT_EQ(list->selectedIndex, c.rowSelectsPeak ? last : -1);
        // Choosing the first peak in the image (what the press sends) selects row 1.
        table->View()->setCurrentIndex(QModelIndex());
        table->View()->clearSelection();
        int row = 1;
        TMessage message('sRow', &row);
        list->BroadcastMessage(message);
        EXPECT_EQ(table->View()->selectionModel()->isRowSelected(0, QModelIndex()), c.peakSelectsRow);
        // A closed table clears the selection it made when it goes.
        table->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScriptDisplay, DeleteAndCloseTakeWindowsAwayAndNeverFreeAShownImage)
{
    testsupport::AlertRecorder alerts;
    auto* kept = new TImageWindow(new TImage(16, 16, kPixelFloat32));
    kept->show();
    const QString tag = QString::fromLatin1(kept->ShortName());
    // Asked to save and cancelled: the window and its image stay.
    QStringList questions;
    SetModalDialogHook([&questions](QDialog* d) {
        questions << d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        return int(QMessageBox::Cancel);
    });
    RunFromWindow(QStringLiteral("main() {\n\tdeleteimage(%1, 1)\n\tprint(\"after\")\n}\n").arg(tag));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("after"))) << alerts.Alerts().join('|').toStdString();
    ASSERT_TRUE(ImageWindowList().contains(kept));
    ASSERT_TRUE(kept->Image());
    EXPECT_EQ(kept->Image()->Width(), 16);
    // Without the question the window goes; the script's own shown image
    // closes with closeimage and the variable forgets it.
    SetModalDialogHook([](QDialog*) { return int(QMessageBox::Discard); });
    const qsizetype before = ImageWindowList().size();
    RunFromWindow(QStringLiteral("main() {\n\tdeleteimage(%1)\n"
                                 "\timage img(8, 8)\n\tshowimage(img)\n\tcloseimage(img)\n"
                                 "\tprint(\"gone \" + doesimageexist(\"img\"))\n}\n")
                      .arg(tag));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ImageWindowList().size(), before - 1) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("gone 0"))) << gDisplayLog.toStdString();
}

// An annotation the user clicked and a script then deleted is no longer the
// window's current object: the keys the window passes to it afterwards
// (Shift, the arrows) find nothing.
TEST_F(ScriptDisplay, DeletingTheClickedAnnotationLeavesTheWindowWithoutIt)
{
    testsupport::AlertRecorder alerts;
    auto* window = new TImageWindow(new TImage(64, 48, kPixelFloat32));
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    RunFromWindow(QStringLiteral("main() {\n\tcreatelineannotation(%1, 5, 5, 40, 40)\n"
                                 "\tcreateboxannotation(%1, 30, 50, 40, 60)\n}\n")
                      .arg(tag));
    ASSERT_EQ(window->CountAnnotations(), 2) << alerts.Alerts().join('|').toStdString();
    TObject* line = window->FindAnnotation(1);
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, testsupport::WindowPointOfPixel(window, 22.5, 22.5));
    ASSERT_EQ(window->SelectedObject(), line) << "the click picks the line";
    RunFromWindow(QStringLiteral("main() {\n\tdeleteannotation(%1, 1)\n}\n").arg(tag));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_EQ(window->CountAnnotations(), 1);
    ASSERT_EQ(window->SelectedObject(), nullptr);
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyRelease(window, Qt::Key_Shift);
    EXPECT_EQ(window->CountAnnotations(), 1);
}

// closeimage closes as the window's Close command does: a modified image
// asks to be saved (cancelling keeps the window). deleteimage of a shown
// volume takes its window away.
TEST_F(ScriptDisplay, CloseImageAsksToSaveAndDeleteClosesAVolumesWindow)
{
    testsupport::AlertRecorder alerts;
    auto* image = new TImage(16, 16, kPixelFloat32);
    auto* window = new TImageWindow(image);
    window->show();
    image->SetModified(true);
    const QString tag = QString::fromLatin1(window->ShortName());
    QStringList questions;
    SetModalDialogHook([&questions](QDialog* d) {
        questions << d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        return int(QMessageBox::Cancel);
    });
    const QString close = QStringLiteral("main() {\n\tcloseimage(%1)\n\tprint(\"after\")\n}\n").arg(tag);
    RunFromWindow(close);
    ASSERT_EQ(questions.size(), 1) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(questions.front().contains(QStringLiteral("has been modified")));
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("after")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(ImageWindowList().contains(window));
    EXPECT_EQ(window->Image(), image);
    SetModalDialogHook([](QDialog*) { return int(QMessageBox::Discard); });
    RunFromWindow(close);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ImageWindowList().contains(window));

    const qsizetype before = ImageWindowList().size();
    RunFromWindow(QStringLiteral("main() {\n\timage3d v(8, 6, 4) = iplane\n\tshowimage(v)\n"
                                 "\tprint(\"shown \" + doesimageexist(\"v\"))\n\tdeleteimage(v)\n}\n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ImageWindowList().size(), before) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
}

TEST_F(ScriptDisplay, ALinePlotDisplayTypeReplacesTheImageWindowByAGraph)
{
    auto* image = new TImage(32, 2, kPixelFloat32);
    for (int x = 0; x < 32; ++x)
        image->SetPixel(x, 1, float(x));
    auto* window = new TImageWindow(image);
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    const qsizetype graphsBefore = GraphWindows().size();
    RunFromWindow(QStringLiteral("main() {\n\tsetdisplaytype(%1, \"Line\")\n\tprint(\"kept \" + %1.width())\n}\n").arg(tag));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ImageWindowList().contains(window));
    // The script's variable keeps the image; a copy is plotted.
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("kept 32"))) << gDisplayLog.toStdString();
    ASSERT_EQ(GraphWindows().size(), graphsBefore + 1);
    TGraphWindow* graph = GraphWindows().last();
    ASSERT_TRUE(graph->Image());
    EXPECT_EQ(graph->Image()->GetDisplayType(), kLinePlotDisplay);
    EXPECT_EQ(graph->Image()->GetPixelValue(31, 1), 31.0f);
}

QList<TTable*> TableWindows()
{
    QList<TTable*> tables;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<TTable*>(w); t && t->isVisible())
            tables << t;
    return tables;
}

// The front table is the table window opened last, whoever opened it: a
// table the image window's menu made is found, and none is once it closed,
// even while the script's own table stays open.
TEST_F(ScriptDisplay, GetFrontTableFindsATableOpenedFromAMenu)
{
    testsupport::AlertRecorder alerts;
    auto* image = new TImage(3, 2, kPixelFloat32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image->SetPixel(x, y, float(x + 10 * y));
    auto* window = new TImageWindow(image);
    window->show();
    RunFromWindow(QStringLiteral("main() {\n\timage own := createimage(2, 2, 7)\n\tcreatetablefromimage(own)\n}\n"));
    const QList<TTable*> before = TableWindows();
    ASSERT_EQ(before.size(), 1) << alerts.Alerts().join('|').toStdString();
    // The script's table has 60-pixel columns and 24-pixel rows.
    EXPECT_EQ(before.front()->View()->horizontalHeader()->defaultSectionSize(), 60);
    EXPECT_EQ(before.front()->View()->verticalHeader()->defaultSectionSize(), 24);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionCreateTable"));
    QCoreApplication::processEvents();
    TTable* menuTable = nullptr;
    for (TTable* t : TableWindows())
        if (!before.contains(t))
            menuTable = t;
    ASSERT_TRUE(menuTable);
    RunFromWindow(QStringLiteral("main() {\n\timage t := getfronttable()\n"
                                 "\tprint(\"entry \" + gettableentry(t, 3, 2))\n}\n"));
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("entry 12"))) << gDisplayLog.toStdString()
                                                                   << alerts.Alerts().join('|').toStdString();
    menuTable->SetModified(false);
    menuTable->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alerts.Clear();
    RunFromWindow(QStringLiteral("main() {\n\timage t := getfronttable()\n}\n"));
    EXPECT_TRUE(alerts.Alerts().join('|').contains(QStringLiteral("No (or undefined) front table window")))
        << alerts.Alerts().join('|').toStdString();
    EXPECT_EQ(TableWindows().size(), 1); // the script's table is still open
    for (TTable* t : TableWindows()) {
        t->SetModified(false);
        t->close();
    }
}

// setname on a table's image retitles the table "<tag> : <name>" as it
// does an image window.
TEST_F(ScriptDisplay, SetNameRetitlesTheTableShowingTheImage)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage a := createimage(3, 2, icol)\n\tcreatetablefromimage(a)\n"
                                 "\timage t := getfronttable()\n\tsetname(t, \"sample\")\n}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    const QList<TTable*> tables = TableWindows();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables.front()->windowTitle(), QString::fromLatin1(tables.front()->ShortName()) + QStringLiteral(" : sample"));
    for (TTable* t : tables) {
        t->SetModified(false);
        t->close();
    }
}

// rotate(src, degrees, dst) with dst shown: the window shows the turned copy
// (of another size here), the script's dst is that image and src is kept.
TEST_F(ScriptDisplay, RotateIntoAShownImageShowsTheTurnedCopy)
{
    testsupport::AlertRecorder alerts;
    auto* window = new TImageWindow(new TImage(5, 5, kPixelFloat32));
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    RunFromWindow(QStringLiteral("main() {\n\timage src(4, 3)\n\tsrc = icol + 10 * irow\n"
                                 "\trotate(src, 90, %1)\n"
                                 "\tprint(\"dst \" + %1.width() + \"x\" + %1.height() + \" src \" + src[3, 2])\n}\n")
                      .arg(tag));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("dst 3x4 src 23"))) << gDisplayLog.toStdString();
    ASSERT_TRUE(ImageWindowList().contains(window));
    const TImage* shown = window->Image();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->Width(), 3);
    ASSERT_EQ(shown->Height(), 4);
    // A quarter turn: the shown pixel (x, y) is the source's (3 - y, x).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_FLOAT_EQ(shown->GetPixelValue(x, y), float((3 - y) + 10 * x)) << x << "," << y;
}

// The window takes a whole copy of the turned source, also when it has the
// shown image's size: the source's name and calibration come with it.
TEST_F(ScriptDisplay, RotateIntoAShownImageOfTheSameSizeTakesTheSourcesNameAndCalibration)
{
    testsupport::AlertRecorder alerts;
    auto* old = new TImage(4, 4, kPixelFloat32);
    old->SetName(QStringLiteral("old"));
    auto* window = new TImageWindow(old);
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    RunFromWindow(QStringLiteral("main() {\n\timage src(4, 4)\n\tsrc = icol + 10 * irow\n"
                                 "\tsetname(src, \"turned\")\n\tsetscale(src, 0.05)\n"
                                 "\trotate(src, 90, %1)\n}\n")
                      .arg(tag));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    ASSERT_TRUE(ImageWindowList().contains(window));
    const TImage* shown = window->Image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetName(), QStringLiteral("turned"));
    EXPECT_FLOAT_EQ(shown->XScale(), 0.05f);
    EXPECT_FLOAT_EQ(shown->GetPixelValue(0, 0), 3.0f);
}

// New values assigned to a window's tag are copied into the shown image: the
// window keeps its image and name and shows the new values.
TEST_F(ScriptDisplay, AShownImageGivenNewValuesShowsThemInPlace)
{
    testsupport::AlertRecorder alerts;
    auto* image = new TImage(4, 3, kPixelFloat32);
    image->SetName(QStringLiteral("shown"));
    auto* window = new TImageWindow(image);
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    RunFromWindow(QStringLiteral("main() {\n\t%1 = icol + 10 * irow\n\tprint(\"v \" + %1[3, 2])\n}\n").arg(tag));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("v 23"))) << gDisplayLog.toStdString();
    ASSERT_TRUE(ImageWindowList().contains(window));
    ASSERT_EQ(window->Image(), image);
    EXPECT_EQ(image->GetName(), QStringLiteral("shown"));
    EXPECT_FLOAT_EQ(image->GetPixelValue(3, 2), 23.0f);
}

// An initial value taken over into an image the initialiser has shown moves
// in whatever its size: the window shows the new image, which the variable
// goes on to change.
TEST_F(ScriptDisplay, AShownImageTakesOverAnInitialValueOfAnotherSize)
{
    testsupport::AlertRecorder alerts;
    const qsizetype before = ImageWindowList().size();
    RunFromWindow(QStringLiteral("showfirst() {\n\tshowimage(a)\n\timage b(6, 3) = 2\n\treturn b\n}\n"
                                 "main() {\n\timage a(4, 3) = showfirst()\n\ta = a + 3\n"
                                 "\tprint(\"w \" + a.width())\n}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("w 6"))) << gDisplayLog.toStdString();
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    const TImage* shown = ImageWindowList().last()->Image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Width(), 6);
    EXPECT_EQ(shown->Height(), 3);
    EXPECT_FLOAT_EQ(shown->GetPixelValue(5, 2), 5.0f);
}

// A graph or a table window showing the image a variable holds shows the
// image taken over into that variable, whatever its size (the declaration
// names it after its initial value); the variable goes on changing what the
// window shows. rotate into such an image does the same with the turned copy.
TEST_F(ScriptDisplay, AGraphOrTableShowsTheImageTakenOverIntoItsVariable)
{
    struct Row {
        const char* script;
        bool table;
        int width, height;
        int x, y;    // a pixel ...
        float value; // ... and its value at the end
        const char* name;
    };
    const Row rows[] = {
        {"showfirst() {\n\tsetname(p, \"kept\")\n\tshowimage(p)\n\timage b(5, 1) = icol + 2\n\tsetname(b, \"new\")\n\treturn b\n}\n"
         "main() {\n\timage p(8, 1) = showfirst()\n\tp = p + 3\n\tprint(\"w \" + p.width())\n}\n",
         false, 5, 1, 4, 0, 9.0f, "new"},
        {"showfirst() {\n\tsetname(p, \"kept\")\n\tsetdisplaytype(p, \"Table\")\n\tshowimage(p)\n"
         "\timage b(2, 3) = icol + 10 * irow\n\tsetname(b, \"new\")\n\treturn b\n}\n"
         "main() {\n\timage p(4, 1) = showfirst()\n\tp = p + 1\n\tprint(\"w \" + p.width())\n}\n",
         true, 2, 3, 1, 2, 22.0f, "new"},
        {"main() {\n\timage p(6, 2)\n\tsetname(p, \"kept\")\n\tsetdisplaytype(p, \"Line\")\n"
         "\timage src(4, 3) = icol + 10 * irow\n\tsetname(src, \"turned\")\n\trotate(src, 90, p)\n"
         "\tp = p + 1\n\tprint(\"w \" + p.width())\n}\n",
         false, 3, 4, 2, 0, 24.0f, "turned"},
    };
    testsupport::AlertRecorder alerts;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        gDisplayLog.clear();
        RunFromWindow(QString::fromLatin1(r.script));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
        EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("w %1").arg(r.width))) << gDisplayLog.toStdString();
        TImageHolderWindow* window = nullptr;
        if (r.table) {
            ASSERT_EQ(TableWindows().size(), 1);
            window = TableWindows().front();
        } else {
            ASSERT_EQ(GraphWindows().size(), 1);
            window = GraphWindows().front();
        }
        const TImage* shown = window->Image();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->GetWindow(), window);
        EXPECT_EQ(shown->Width(), r.width);
        EXPECT_EQ(shown->Height(), r.height);
        EXPECT_EQ(shown->GetName(), QLatin1String(r.name));
        EXPECT_FLOAT_EQ(shown->GetPixelValue(r.x, r.y), r.value);
        if (auto* table = dynamic_cast<TTable*>(window)) {
            EXPECT_EQ(table->Rows(), r.height);
            float cell = 0.0f;
            ASSERT_TRUE(table->GetCellValue({r.y + 1, r.x + 1}, &cell));
            EXPECT_FLOAT_EQ(cell, r.value);
        } else {
            const TGraphWindow* graph = static_cast<TGraphWindow*>(window);
            EXPECT_FLOAT_EQ(graph->Plot().Y(r.y)[r.x], r.value);
        }
        window->SetModified(false);
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A declaration run again makes another variable of the name: the shown
// image stays in its window and the new one, of another size, is the
// script's from then on.
TEST_F(ScriptDisplay, ADeclarationRunAgainLeavesTheShownImageToItsWindow)
{
    testsupport::AlertRecorder alerts;
    const qsizetype before = ImageWindowList().size();
    RunFromWindow(QStringLiteral("main() {\n\tnumber i\n\tfor (i = 0; i < 2; i++) {\n"
                                 "\t\timage a := createimage(4 + 2 * i, 3)\n\t\ta = i + 1\n"
                                 "\t\tif (i == 0)\n\t\t\tshowimage(a)\n\t}\n"
                                 "\tprint(\"w \" + a.width() + \" \" + a[5, 2])\n}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("w 6 2"))) << gDisplayLog.toStdString();
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    const TImage* shown = ImageWindowList().last()->Image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Width(), 4);
    EXPECT_FLOAT_EQ(shown->GetPixelValue(3, 2), 1.0f);
}

// A shown volume given a volume of another size: the variable takes the new
// one and the window keeps showing the old, never a freed one.
TEST_F(ScriptDisplay, AShownVolumeTakingOverAnotherSizeStaysInItsWindow)
{
    testsupport::AlertRecorder alerts;
    const qsizetype before = ImageWindowList().size();
    RunFromWindow(QStringLiteral("showfirst() {\n\tshowimage(v)\n\timage3d b(4, 3, 5) = 7\n\treturn b\n}\n"
                                 "main() {\n\timage3d v(4, 3, 2) = showfirst()\n\tv = v + 1\n"
                                 "\tprint(\"d \" + v.depth())\n}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("d 5"))) << gDisplayLog.toStdString();
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageWindow* window = ImageWindowList().last();
    auto* section = dynamic_cast<TSectionImage*>(window->Image());
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->GetVolume(), nullptr);
    EXPECT_EQ(section->GetVolume()->Nz(), 2);
    EXPECT_FLOAT_EQ(section->GetPixelValue(1, 1), 0.0f);
    window->repaint();
}

// findaveragemotif with a motif image: the plain average opens first as
// "Average Motif from ...", then the refined average comes back in the
// motif's form (its cell angle), restricted to peaks at lattice points.
TEST_F(ScriptDisplay, FindAverageMotifShowsThePlainAverageAndKeepsTheMotifsForm)
{
    testsupport::AlertRecorder alerts;
    const int n = 128;
    auto* crystal = new TImage(n, n, kPixelFloat32);
    auto cell = [](int x, int y) { return float((x % 16) + 16 * (y % 16)); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            crystal->SetPixel(x, y, cell(x, y));
    auto* window = new TImageWindow(crystal);
    window->show();
    auto* peaks = new TPeakList;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const TPeak p(8.0 + 16.0 * i, 8.0 + 16.0 * j, 1.0f);
            peaks->AddPeak(&p);
        }
    const TPeak off(8.0 + 16.0 * 3 + 8.0, 8.0 + 16.0 * 3, 1.0f); // half a cell off the lattice
    peaks->AddPeak(&off);
    window->AddDisplayObject(peaks);
    window->AddDisplayObject(new TLattice(FPoint{8.0, 8.0}, FPoint{16.0, 0.0}, FPoint{0.0, 16.0}));
    auto* shape = new TImage(16, 16, kPixelFloat32, nullptr, 75.0f);
    auto* shapeWindow = new TImageWindow(shape);
    shapeWindow->show();
    RunFromWindow(QStringLiteral("main() {\n\timage r := findaveragemotif(%1, %2)\n\tshowimage(r)\n}\n")
                      .arg(QString::fromLatin1(window->ShortName()), QString::fromLatin1(shapeWindow->ShortName())));
    const TImage* plain = nullptr;
    const TImage* refined = nullptr;
    for (TImageWindow* w : ImageWindowList()) {
        if (w->Image() && w->Image()->GetName().startsWith(QStringLiteral("Average Motif from ")))
            plain = w->Image();
        if (w->Image() && w->Image()->GetName() == QStringLiteral("Average Template"))
            refined = w->Image();
    }
    ASSERT_TRUE(plain) << alerts.Alerts().join('|').toStdString();
    ASSERT_TRUE(refined) << alerts.Alerts().join('|').toStdString();
    EXPECT_FLOAT_EQ(plain->CellAngle(), 75.0f);
    EXPECT_FLOAT_EQ(refined->CellAngle(), 75.0f);
    ASSERT_EQ(refined->Width(), 16);
    ASSERT_EQ(refined->Height(), 16);
    // Only lattice peaks: the average is the crystal's own cell.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            EXPECT_NEAR(refined->GetPixelValue(c, r), cell(c, r), 1e-3f) << c << "," << r;
}

// An unwrapped row is a profile: shown, it opens as a line plot.
TEST_F(ScriptDisplay, AnUnwrappedRowOpensAsALinePlot)
{
    const qsizetype graphsBefore = GraphWindows().size();
    const qsizetype imagesBefore = ImageWindowList().size();
    RunFromWindow(QStringLiteral("main() {\n\timage u := unwrapphase(createimage(8, 1, icol * 2))\n\tshowimage(u)\n}\n"));
    ASSERT_EQ(GraphWindows().size(), graphsBefore + 1);
    EXPECT_EQ(ImageWindowList().size(), imagesBefore);
    EXPECT_EQ(GraphWindows().last()->Image()->GetDisplayType(), kLinePlotDisplay);
}

// A shown image that changes its size takes its window along.
TEST_F(ScriptDisplay, ResizeMagnifyAndOversampleFitTheWindowToTheImage)
{
    testsupport::AlertRecorder alerts;
    const struct {
        const char* member;
        int width;
    } cases[] = {{"resize(200)", 640}, {"magnify(640, 400)", 640}, {"oversample(2)", 640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        auto* image = new TImage(320, 200, kPixelFloat32);
        auto* window = new TImageWindow(image);
        window->show();
        const int heightBefore = window->height();
        RunFromWindow(QStringLiteral("main() {\n\timage a := getimagewithtag(\"%1\")\n\ta.%2\n}\n")
                          .arg(QString::fromLatin1(window->ShortName()), QLatin1String(c.member)));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
        ASSERT_EQ(window->Image(), image);
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_FALSE(image->SizeChanged());
        EXPECT_GT(window->height(), heightBefore + 150);
    }
}

// fft and ps of an image shown as a graph run the graph's own commands.
TEST_F(ScriptDisplay, FourierMembersOfAGraphsImageRunTheGraphsCommands)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage p(64, 1) = sin(icol / 3)\n\tsetname(p, \"wave\")\n\tshowimage(p)\n}\n"));
    ASSERT_FALSE(GraphWindows().isEmpty());
    TGraphWindow* graph = GraphWindows().last();
    const qsizetype graphsBefore = GraphWindows().size(), imagesBefore = ImageWindowList().size();
    const QString tag = QString::fromLatin1(graph->ShortName());
    RunFromWindow(QStringLiteral("main() {\n\timage p := getimagewithtag(\"%1\")\n\tp.fft()\n\tp.ps()\n}\n").arg(tag));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_EQ(ImageWindowList().size(), imagesBefore);
    QStringList titles;
    for (TGraphWindow* g : GraphWindows())
        titles << g->windowTitle();
    EXPECT_EQ(GraphWindows().size(), graphsBefore + 2) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.join('|').contains(QStringLiteral("Fourier Transform of wave"))) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.join('|').contains(QStringLiteral("Power Spectrum of wave"))) << titles.join('|').toStdString();
    // The graph's own image stays as it was.
    EXPECT_FALSE(graph->Image()->IsComplex());
}

// The tag of a volume's window names the volume, the tag of a stack's window
// the stack.
TEST_F(ScriptDisplay, TagsOfVolumeAndStackWindowsNameTheVolumeAndTheStack)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage3d v(8, 6, 4) = iplane + 1\n\tshowimage(v)\n}\n"));
    ASSERT_FALSE(ImageWindowList().isEmpty());
    const QString volumeTag = QString::fromLatin1(ImageWindowList().last()->ShortName());
    auto* stack = new TImageStack;
    for (int i = 0; i < 3; ++i)
        stack->Add(new TStackImage(5, 4, kPixelFloat32));
    stack->Display();
    const QString stackTag = QString::fromLatin1(ImageWindowList().last()->ShortName());
    ASSERT_NE(stackTag, volumeTag);
    RunFromWindow(QStringLiteral("main() {\n\tprint(\"depth \" + %1.depth())\n\tprint(\"count \" + %2.getnumberofimages())\n}\n")
                      .arg(volumeTag, stackTag));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("depth 4"))) << gDisplayLog.toStdString();
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("count 3"))) << gDisplayLog.toStdString();
}

// setname on a shown volume retitles its window "<tag> : <name>".
TEST_F(ScriptDisplay, SetNameRetitlesAShownVolumesWindow)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage3d v(8, 6, 4) = iplane\n\tshowimage(v)\n\tv.setname(\"cube\")\n}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    ASSERT_FALSE(ImageWindowList().isEmpty());
    TImageWindow* shown = ImageWindowList().last();
    EXPECT_EQ(shown->windowTitle(), QString::fromLatin1(shown->ShortName()) + QStringLiteral(" : cube"));
}

// The front image found by a call is named itself: its window takes the name.
// The two-image question carries the script's title and prompt.
TEST_F(ScriptDisplay, SetNameOfTheFrontImageAndTheTwoImageQuestion)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage a(8, 6) = icol\n\tshowimage(a)\n"
                                 "\tsetname(getfrontimage(), \"sample\")\n}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    ASSERT_FALSE(ImageWindowList().isEmpty());
    TImageWindow* shown = ImageWindowList().last();
    EXPECT_EQ(shown->windowTitle(), QString::fromLatin1(shown->ShortName()) + QStringLiteral(" : sample"));

    QString title, prompt;
    SetModalDialogHook([&title, &prompt](QDialog* d) {
        title = d->windowTitle();
        if (auto* label = d->findChild<QLabel*>(QStringLiteral("prompt")))
            prompt = label->text();
        return int(QDialog::Rejected);
    });
    RunFromWindow(QStringLiteral("main() {\n\timage a, b\n"
                                 "\tprint(\"chose \" + gettwoimageswithprompt(\"Pick two\", \"Pairs\", a, b))\n}\n"));
    EXPECT_EQ(title, QStringLiteral("Pairs"));
    EXPECT_EQ(prompt, QStringLiteral("Pick two"));
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("chose 0"))) << gDisplayLog.toStdString();
}

// A movie the writer cannot open is reported in a critical box; the run goes on.
TEST_F(ScriptDisplay, AMovieThatCannotBeOpenedShowsACriticalBox)
{
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    SetModalDialogHook([&title, &icon](QDialog* d) {
        title = d->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(d))
            icon = box->icon();
        return int(QMessageBox::Ok);
    });
    RunFromWindow(QStringLiteral("main() {\n\tcreatenewmovie(\"%1/no/such/folder/m\")\n\tprint(\"after\")\n}\n")
                      .arg(fDir.path()));
    EXPECT_EQ(title, QStringLiteral("Video Export Failed"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("after"))) << gDisplayLog.toStdString();
}

// A volume shown by the script and then changed by its members: the window
// shows the volume's new section image, never one the volume freed.
TEST_F(ScriptDisplay, AShownVolumeChangedByItsMembersStaysShown)
{
    testsupport::AlertRecorder alerts;
    const qsizetype imagesBefore = ImageWindowList().size();
    RunFromWindow(QStringLiteral("main() {\n"
                                 "\timage3d v(8, 6, 4) = iplane + 1\n"
                                 "\tshowimage(v)\n"
                                 "\tv.fft()\n"
                                 "\tv.ifft()\n"
                                 "\tv.rotatez(90)\n"
                                 "\tprint(\"depth \" + v.depth())\n"
                                 "}\n"));
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("depth 4"))) << gDisplayLog.toStdString()
                                                                 << alerts.Alerts().join('|').toStdString();
    ASSERT_EQ(ImageWindowList().size(), imagesBefore + 1) << alerts.Alerts().join('|').toStdString();
    TImageWindow* shown = ImageWindowList().last();
    auto* section = dynamic_cast<TSectionImage*>(shown->Image());
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->GetVolume(), nullptr);
    EXPECT_EQ(section->GetVolume()->GetSectionImage(), section);
    // Section 0 holds 1 everywhere, through the transforms and the turn.
    EXPECT_EQ(section->Width(), section->GetVolume()->Nx());
    EXPECT_NEAR(section->GetPixelValue(2, 2), 1.0f, 1e-4);
    shown->repaint();
}

// A shown real volume taken by a complex volume variable becomes complex; its
// window's section image follows the new voxels rather than the freed ones.
TEST_F(ScriptDisplay, AShownVolumeMadeComplexKeepsItsSectionOnItsVoxels)
{
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage3d v(8, 6, 4) = iplane + 2\n\tshowimage(v)\n}\n"));
    TImageWindow* shown = ImageWindowList().last();
    auto* section = dynamic_cast<TSectionImage*>(shown->Image());
    ASSERT_NE(section, nullptr);
    TImage3D* volume = section->GetVolume();
    ASSERT_NE(volume, nullptr);
    RunFromWindow(QStringLiteral("main() {\n\tcompleximage3d c = getfrontimage()\n\tprint(\"depth \" + c.depth())\n}\n"));
    EXPECT_TRUE(gDisplayLog.contains(QStringLiteral("depth 4"))) << gDisplayLog.toStdString()
                                                                 << alerts.Alerts().join('|').toStdString();
    ASSERT_TRUE(volume->IsComplex());
    TSectionImage* now = volume->GetSectionImage();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->IsComplex());
    EXPECT_EQ(now->GetArray()->Data(), volume->GetData()->Section(0));
    EXPECT_NEAR(now->GetPixelValue(2, 2), 2.0f, 1e-4);
    shown->repaint();
}

// Inverting the palette of a shown image keeps the inverted colours through
// the redraw that follows the member; on an image of a stack every frame
// takes them, so the arrow keys step to frames drawn inverted too.
TEST_F(ScriptDisplay, AnInvertedPaletteStaysAndReachesEveryFrameOfAStack)
{
    testsupport::AlertRecorder alerts;
    QList<QRgb> inverted;
    for (int i = 0; i < 256; ++i)
        inverted << qRgb(255 - i, 255 - i, 255 - i);
    auto colours = [](const TImage* image) {
        const QImage* picture = image ? image->GetDisplayPicture() : nullptr;
        return picture ? picture->colorTable().mid(0, 256) : QList<QRgb>();
    };

    RunFromWindow(QStringLiteral("main() {\n"
                                 "\timage b(16, 16) = icol\n"
                                 "\tshowimage(b)\n"
                                 "\tb.invertpalette()\n"
                                 "}\n"));
    ASSERT_FALSE(ImageWindowList().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_EQ(colours(ImageWindowList().last()->Image()), inverted);

    auto* stack = new TImageStack();
    for (int f = 0; f < 3; ++f) {
        std::vector<float> v(16 * 16, float(f + 1));
        v[5] = 0.0f;
        ASSERT_TRUE(stack->Add(new TStackImage(stack, 16, 16, v.data(), kPixelFloat32)));
    }
    stack->SetName(QStringLiteral("frames"));
    stack->SetCurrentImage(0);
    stack->Display();
    TImageWindow* w = stack->GetCurrentImage()->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    RunFromWindow(QStringLiteral("main() {\n"
                                 "\timage a\n"
                                 "\tgetnamedimage(a, \"frames\")\n"
                                 "\ta.invertpalette()\n"
                                 "}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(colours(w->Image()), inverted) << "frame " << stack->GetCurrentIndex();
        QTest::keyClick(w, Qt::Key_Right);
    }
}

} // namespace script_display_test

namespace script_display_test {

// A script changes an image it shows as a graph: the graph plots the new
// values, fitted to them, except after cmsq, which keeps the view.
TEST_F(ScriptDisplay, AGraphFollowsItsImageChangedByTheScript)
{
    struct Row {
        const char* statement;
        float last;   // value plotted at x = 7
        float yMax;   // shown top of the y range
    };
    // Before: 0 .. 7, shown -0.35 .. 7.35.
    const Row rows[] = {
        {"p.square()", 49.0f, 49.0f + 49.0f / 20.0f},
        {"p = p * 2", 14.0f, 14.0f + 14.0f / 20.0f},
        {"p.cmsq()", 49.0f, 7.35f},
    };
    testsupport::AlertRecorder alerts;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.statement);
        RunFromWindow(QStringLiteral("main() {\n\timage p(8, 1)\n\tp = icol\n\tshowimage(p)\n\t%1\n}\n")
                          .arg(QLatin1String(r.statement)));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
        ASSERT_EQ(GraphWindows().size(), 1);
        TGraphWindow* graph = GraphWindows().last();
        ASSERT_TRUE(graph->Image());
        EXPECT_FLOAT_EQ(graph->Image()->GetPixelValue(7, 0), r.last);
        EXPECT_FLOAT_EQ(graph->Plot().Y(0)[7], r.last);
        EXPECT_FLOAT_EQ(graph->Plot().dataYMax, r.last);
        EXPECT_NEAR(graph->Plot().yMax, r.yMax, 1e-4);
        delete graph;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A built-in that changes a shown image in place repaints its window, so the
// window shows the new pixels as soon as the script gives way.
TEST_F(ScriptDisplay, BuiltinsThatChangeAShownImageRepaintItsWindow)
{
    struct Row {
        const char* statement; // %1: the window's tag
        bool complex;          // a complex wave instead of a real image
        bool reciprocal;       // pixels held in reciprocal-space order
    };
    const Row rows[] = {
        {"applycircularmask(%1, 6)", false, false},     {"applyannularmask(%1, 3, 9)", false, false},
        {"applycosinemask(%1)", false, false},          {"applyhanningmask(%1)", false, false},
        {"converttoreciprocalspace(%1)", false, false}, {"converttorealspace(%1)", false, true},
        {"calculatectf(%1, -600)", false, false},       {"shiftwavefocus(%1, 200)", true, false},
        // The wave read to make a new image is refreshed as well.
        {"image p := applyfocusplate(%1, createimage(32, 32, 120))", true, false},
        {"microscope m\n\timage i := calculateimagefromwave(%1, m)", true, false},
        {"microscope m\n\timage i := calculatelinearimage(%1, m)", true, false},
        // The second image of a phase correlation is shown afresh.
        {"image pc := phasecorrelation(createimage(32, 32, icol + irow), %1)", false, false},
    };
    testsupport::AlertRecorder alerts;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.statement);
        auto* image = new TImage(32, 32, r.complex ? kPixelComplex32 : kPixelFloat32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                float* p = image->GetArray()->At(x, y);
                p[0] = r.complex ? float(std::cos(0.4 * x * y)) : float(x + 3 * y);
                if (r.complex)
                    p[1] = float(std::sin(0.4 * x * y));
            }
        if (r.reciprocal) {
            image->GetArray()->ConvertToReciprocalSpaceStorage();
            image->SetRealSpace(false);
        }
        auto* window = new TImageWindow(image);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        PaintCounter counter;
        window->installEventFilter(&counter);
        RunFromWindow(QStringLiteral("main() {\n\t%1\n}\n")
                          .arg(QString::fromLatin1(r.statement).arg(QString::fromLatin1(window->ShortName()))));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
        QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, 0);
        window->removeEventFilter(&counter);
        window->SetModified(false);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// cmsq on a window's image: the window tells whoever follows its image
// ('chIM' with the squared modulus, kept in complex storage).
TEST_F(ScriptDisplay, CmsqInAnImageWindowTellsWhoFollowsTheImage)
{
    struct ChangeRecorder : TListener {
        int changes = 0;
        bool HandleMessage(TMessage* message) override
        {
            if (message->code != TImageWindow::kImageChangedCode)
                return false;
            ++changes;
            return true;
        }
    } recorder;
    testsupport::AlertRecorder alerts;
    auto* image = new TImage(4, 4, kPixelComplex32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            float* p = image->GetArray()->At(x, y);
            p[0] = float(x);
            p[1] = float(y);
        }
    auto* window = new TImageWindow(image);
    window->show();
    recorder.ListenForCode(window, TImageWindow::kImageChangedCode);
    RunFromWindow(QStringLiteral("main() {\n\t%1.cmsq()\n}\n").arg(QString::fromLatin1(window->ShortName())));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    ASSERT_TRUE(ImageWindowList().contains(window));
    ASSERT_EQ(window->Image(), image);
    EXPECT_TRUE(image->IsComplex());
    EXPECT_FLOAT_EQ(image->GetArray()->At(3, 2)[0], 13.0f);
    EXPECT_FLOAT_EQ(image->GetArray()->At(3, 2)[1], 0.0f);
    EXPECT_GE(recorder.changes, 1);
    recorder.StopListening();
}

// setdisplaytype on a window's image: a window of the new kind shows an
// unmodified copy under the old window's tag number, even when a lower
// number is free.
TEST_F(ScriptDisplay, SetDisplayTypeMemberKeepsTheWindowNumber)
{
    testsupport::AlertRecorder alerts;
    auto* first = new TImageWindow(new TImage(8, 8, kPixelFloat32));
    first->show();
    auto* image = new TImage(16, 2, kPixelFloat32);
    for (int x = 0; x < 16; ++x)
        image->SetPixel(x, 1, float(x));
    image->SetModified(true);
    auto* window = new TImageWindow(image);
    window->show();
    const QString tag = QString::fromLatin1(window->ShortName());
    first->SetModified(false);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype graphsBefore = GraphWindows().size();
    RunFromWindow(QStringLiteral("main() {\n\t%1.setdisplaytype(\"Line\")\n}\n").arg(tag));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_FALSE(ImageWindowList().contains(window));
    ASSERT_EQ(GraphWindows().size(), graphsBefore + 1);
    TGraphWindow* graph = GraphWindows().last();
    ASSERT_TRUE(graph->Image());
    EXPECT_EQ(graph->Image()->GetDisplayType(), kLinePlotDisplay);
    EXPECT_EQ(graph->Image()->GetPixelValue(15, 1), 15.0f);
    EXPECT_EQ(QString::fromLatin1(graph->ShortName()).mid(1), tag.mid(1));
    EXPECT_FALSE(graph->Image()->IsModified());
}

// An image whose window a script closes (setdisplaytype reshows it in a new
// window): whoever follows the old window hears 'chIM' with no image first.
TEST_F(ScriptDisplay, ClosingAnImagesWindowTellsItsListenersOfNoImage)
{
    struct ChangeRecorder : TListener {
        int changes = 0;
        std::uint64_t data = 1;
        bool HandleMessage(TMessage* message) override
        {
            if (message->code != TImageWindow::kImageChangedCode)
                return false;
            ++changes;
            data = message->data;
            return true;
        }
    } recorder;
    testsupport::AlertRecorder alerts;
    auto* window = new TImageWindow(new TImage(16, 2, kPixelFloat32));
    window->show();
    recorder.ListenForCode(window, TImageWindow::kImageChangedCode);
    RunFromWindow(QStringLiteral("main() {\n\t%1.setdisplaytype(\"Line\")\n}\n")
                      .arg(QString::fromLatin1(window->ShortName())));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_FALSE(ImageWindowList().contains(window));
    EXPECT_GE(recorder.changes, 1);
    EXPECT_EQ(recorder.data, 0u);
    recorder.StopListening();
}

// setpalette on an image shown as a surface: the surface takes the new colours.
TEST_F(ScriptDisplay, SetPaletteMemberRecoloursASurface)
{
    InstallSurfaceWindows();
    testsupport::AlertRecorder alerts;
    RunFromWindow(QStringLiteral("main() {\n\timage s := createimage(16, 16, icol + irow)\n"
                                 "\ts.setdisplaytype(\"Surface\")\n\tshowimage(s)\n\ts.setpalette(\"rainbow\")\n}\n"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    TSurfaceWindow* surface = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<TSurfaceWindow*>(w); s && s->isVisible())
            surface = s;
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface->Image());
    const auto expected = SurfaceColorStops(surface->Image()->GetColorTable());
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(surface->PaletteStops().size(), expected.size());
    bool coloured = false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(surface->PaletteStops()[i].second, expected[i].second) << i;
        const QColor c = expected[i].second;
        coloured = coloured || c.red() != c.green() || c.green() != c.blue();
    }
    EXPECT_TRUE(coloured) << "a rainbow is not grey";
    surface->SetModified(false);
    surface->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace script_display_test
