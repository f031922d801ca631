// Right-click menus of the overlays, the text field of text annotations and
// corner insertion on polygons, used as a user does: the right click goes to
// the window, the menu's choice is made through the popup hook, dialogs are
// answered through the modal-dialog hook.
#include <QCheckBox>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "app/floating/ToolWindow.h"
#include "app/services/RecentFiles.h"
#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TScaleMarker.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineArray.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/masks/TLatticeMask.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/InstallOverlays.h"
#include "overlays/ui/MaskOptionsWindows.h"
#include "overlays/ui/TextAnnotationEditor.h"
#include "support/MenuWalk.h"

namespace {

class OverlayMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        InstallImageWindows();
        InstallOverlays();
        static TToolWindow* palette = new TToolWindow(nullptr);
        (void)palette;
        SetCurrentTool(0);
    }
    void TearDown() override
    {
        SetPopupMenuHook({});
        SetModalDialogHook({});
        SetSettingsFileForTests(QString());
        SetCurrentTool(0);
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    static TImageWindow* Open(int w, int h)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, float((x * 7 + y * 3) % 11));
        image->SetName(QStringLiteral("menus"));
        image->Display();
        auto* window = image->GetWindowAs<TImageWindow>();
        if (window) {
            window->show();
            window->ResetView();
        }
        return window;
    }

    static QPoint At(TImageWindow* w, double x, double y)
    {
        const QPoint offset = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
        return QPoint(int(std::lround(w->Origin().x() + x * w->Zoom())), int(std::lround(w->Origin().y() + y * w->Zoom())))
            + offset;
    }
    // Content (object screen) point over image point (x, y).
    static QPointF Content(TImageWindow* w, double x, double y)
    {
        return QPointF(w->Origin().x() + x * w->Zoom(), w->Origin().y() + y * w->Zoom());
    }

    // A right click at image point (x, y); the hook picks the item named
    // (searched in submenus too) and records what the menu offered.
    void RightClick(TImageWindow* w, double x, double y, const QString& pick)
    {
        fOffered.clear();
        fShown = false;
        SetPopupMenuHook([this, pick](QMenu* menu) -> QAction* {
            fShown = true;
            QAction* chosen = nullptr;
            for (QAction* a : menu->findChildren<QAction*>()) {
                if (a->isSeparator() || a->menu())
                    continue;
                fOffered[a->text()] = {a->isEnabled(), a->isChecked()};
                if (a->text() == pick && a->isEnabled())
                    chosen = a;
            }
            if (chosen)
                chosen->trigger();
            return chosen;
        });
        const QPoint p = At(w, x, y);
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
        QApplication::sendEvent(w, &e);
        SetPopupMenuHook({});
    }

    // Answers the next colour dialog with a colour.
    static void AnswerColour(const QColor& c)
    {
        SetModalDialogHook([c](QDialog* d) {
            auto* dialog = qobject_cast<QColorDialog*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->setCurrentColor(c);
            return int(QDialog::Accepted);
        });
    }

    // Answers the look dialog of that title with a line width, set globally.
    static void AnswerLookGlobally(const QString& title, const QString& width)
    {
        SetModalDialogHook([title, width](QDialog* d) {
            if (d->windowTitle() != title)
                return int(QDialog::Rejected);
            if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("lineWidth")))
                e->setText(width);
            if (auto* global = d->findChild<QCheckBox*>(QStringLiteral("global")))
                global->setChecked(true);
            QMetaObject::invokeMethod(d, "accept");
            return d->result();
        });
    }

    static bool TriggerMenuItem(TImageWindow* w, const char* action)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w))
            if (item.action == QLatin1String(action)) {
                if (!testsupport::OpenMenusOf(w, item))
                    return false;
                w->findChild<QAction*>(QLatin1String(action))->trigger();
                return true;
            }
        return false;
    }

    QTemporaryDir fDir;
    // What the last menu offered: enabled and checked per text (the actions
    // go with the menu).
    struct TOffer {
        bool enabled = false;
        bool checked = false;
    };
    std::map<QString, TOffer> fOffered;
    bool fShown = false;
};

} // namespace

TEST_F(OverlayMenusTest, LineOptionsSetGloballyWriteTheFamilyKeys)
{
    TImageWindow* w = Open(64, 64);
    auto* ruler = new TLine(QPointF(10, 30), QPointF(50, 30), TLine::kRulerKind);
    w->AddDisplayObject(ruler);
    AnswerLookGlobally(QStringLiteral("Ruler Properties"), QStringLiteral("4"));
    RightClick(w, 30, 30, QStringLiteral("Options..."));
    ASSERT_TRUE(fShown);
    EXPECT_TRUE(fOffered.count(QStringLiteral("Copy")));
    EXPECT_EQ(ruler->LineWidth(), 4.0f);
    {
        std::unique_ptr<QSettings> s(NewSettings());
        EXPECT_DOUBLE_EQ(s->value("RulerWidth").toDouble(), 4.0);
        EXPECT_FALSE(s->contains("LineWidth")); // only the ruler family
    }
    // A new ruler drawn with the tool takes the stored width.
    SetCurrentTool(5);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, At(w, 5, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(At(w, 40, 50)), w->mapToGlobal(QPointF(At(w, 40, 50))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, At(w, 40, 50));
    auto* drawn = dynamic_cast<TLine*>(w->DisplayObjects()->FindOfType(TLine::kRulerKind, 0));
    ASSERT_TRUE(drawn);
    ASSERT_NE(drawn, ruler);
    EXPECT_EQ(drawn->LineWidth(), 4.0f);

    // Copy is the window's copy.
    ClearScrap();
    RightClick(w, 30, 30, QStringLiteral("Copy"));
    EXPECT_TRUE(ScrapHasObjects());
}

TEST_F(OverlayMenusTest, TraceOptionsSetGloballyOnlyForNewTraces)
{
    TImageWindow* w = Open(64, 64);
    // Drawn with a tool, press to release, as a user does.
    auto draw = [w](int tool, double y) {
        SetCurrentTool(tool);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, At(w, 5, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(At(w, 40, y)), w->mapToGlobal(QPointF(At(w, 40, y))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, At(w, 40, y));
    };
    {
        // Line keys alone: a trace takes their colour but keeps its width 2.
        std::unique_ptr<QSettings> s(NewSettings());
        s->setValue("LineWidth", 3.0);
        s->setValue("LineColorRed", 0.0);
        s->setValue("LineColorBlue", 1.0);
    }
    draw(26, 20);
    auto* trace = dynamic_cast<TLineTrace*>(w->DisplayObjects()->FindOfType(TLineTrace::kTraceKind, 0));
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->LineWidth(), 2.0f);
    EXPECT_EQ(trace->LineColor(), QColor(0, 0, 255));

    AnswerLookGlobally(QStringLiteral("Line Trace Properties"), QStringLiteral("5"));
    RightClick(w, 20, 20, QStringLiteral("Options..."));
    SetModalDialogHook({});
    ASSERT_TRUE(fShown);
    EXPECT_EQ(trace->LineWidth(), 5.0f);
    {
        std::unique_ptr<QSettings> s(NewSettings());
        EXPECT_DOUBLE_EQ(s->value("LineTraceLineWidth").toDouble(), 5.0);
        EXPECT_DOUBLE_EQ(s->value("LineTraceColorBlue").toDouble(), 1.0);
        EXPECT_TRUE(s->contains("LineTraceHandleColorGreen"));
        EXPECT_FALSE(s->contains("LineTraceIntegrationWidth"));
        EXPECT_DOUBLE_EQ(s->value("LineWidth").toDouble(), 3.0); // the lines' keys untouched
    }
    // A new trace takes the trace keys; a new line keeps the line keys.
    draw(26, 40);
    auto* next = dynamic_cast<TLineTrace*>(w->DisplayObjects()->FindOfType(TLineTrace::kTraceKind, 0));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->LineWidth(), 5.0f);
    draw(25, 50);
    auto* line = dynamic_cast<TLine*>(w->DisplayObjects()->FindOfType(TLine::kLineKind, 0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->LineWidth(), 3.0f);
}

TEST_F(OverlayMenusTest, LatticeMaskOffersEditAndRefineWhichLeavesRealImagesAlone)
{
    TImageWindow* w = Open(64, 64);
    auto* mask = new TLatticeMask(*w->Image());
    w->AddDisplayObject(mask);
    const TLatticeMaskParams before = mask->Params();
    // On a real-space image the refinement does nothing and says nothing.
    SetModalDialogHook([](QDialog*) {
        ADD_FAILURE() << "no alert expected";
        return int(QDialog::Rejected);
    });
    RightClick(w, mask->CenterX(), mask->CenterY(), QStringLiteral("Refine Lattice"));
    ASSERT_TRUE(fShown);
    ASSERT_TRUE(fOffered.count(QStringLiteral("Refine Lattice")));
    EXPECT_TRUE(fOffered[QStringLiteral("Refine Lattice")].enabled);
    EXPECT_EQ(mask->Params().ux, before.ux);
    EXPECT_EQ(mask->Params().vy, before.vy);
    SetModalDialogHook({});
    EXPECT_EQ(MaskOptionsWindow(mask), nullptr);
    RightClick(w, mask->CenterX(), mask->CenterY(), QStringLiteral("Edit..."));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Lattice Mask Properties"));
    EXPECT_TRUE(options->findChild<QPushButton*>(QStringLiteral("refine")));
}

TEST_F(OverlayMenusTest, RefineLatticeFitsTheMaskToTheReflectionsOfACrystal)
{
    // Gaussian columns on a lattice of periods 16 and 12.8 pixels in a
    // 256-pixel image: its reflections lie on the reciprocal lattice
    // 256 / 16 = 16 and 256 / 12.8 = 20 pixels apart.
    auto* crystal = new TImage(256, 256, kPixelFloat32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double dx = std::remainder(x - 5.0, 16.0), dy = std::remainder(y - 7.0, 12.8);
            crystal->SetPixel(x, y, float(100.0 * std::exp(-(dx * dx + dy * dy) / 8.0)));
        }
    crystal->SetName(QStringLiteral("crystal"));
    crystal->Display();
    TImageWindow* real = crystal->GetWindowAs<TImageWindow>();
    ASSERT_TRUE(real);
    ASSERT_TRUE(TriggerMenuItem(real, "actionFFT"));
    TImageWindow* w = ImageWindowList().last();
    ASSERT_NE(w, real);
    ASSERT_TRUE(w->Image()->IsComplex());
    w->show();
    w->ResetView();
    QStringList log;
    static QStringList* sRefineLog = nullptr;
    sRefineLog = &log;
    SetLogHandler([](const QString& text) { sRefineLog->append(text); });
    // The user's mask: two steps along u, placed by eye to within the
    // refinement's tolerance (0.05 of a period at the outer reflections).
    auto* mask = new TLatticeMask(*w->Image());
    w->AddDisplayObject(mask);
    mask->Params().ux = 2 * 15.9;
    mask->Params().uy = 2 * 0.1;
    mask->Params().multiplicityU = 2;
    mask->Params().vx = 0.1;
    mask->Params().vy = -19.9;
    RightClick(w, mask->CenterX(), mask->CenterY(), QStringLiteral("Refine Lattice"));
    SetLogHandler(nullptr);
    EXPECT_EQ(mask->Params().multiplicityU, 2);
    EXPECT_NEAR(mask->Params().ux, 32.0, 0.05);
    EXPECT_NEAR(mask->Params().uy, 0.0, 0.05);
    EXPECT_NEAR(mask->Params().vx, 0.0, 0.05);
    EXPECT_NEAR(mask->Params().vy, -20.0, 0.05);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("First Pass rms-deviation for ")));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Second Pass rms-deviation for ")));
}

TEST_F(OverlayMenusTest, TextAnnotationKeepsTypedTextAndIsRecoloured)
{
    TImageWindow* w = Open(64, 64);
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddTextAnnotation"));
    auto* text = dynamic_cast<TAnnotation*>(w->DisplayObjects()->FindOfType(TAnnotation::kAnnotationKind, 0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Color(), QColor(Qt::red));
    // The field is open at once; what is typed is kept.
    QLineEdit* edit = TextAnnotationEditor(text);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Si [110]"));
    EXPECT_EQ(text->Text(), QStringLiteral("Si [110]"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TextAnnotationEditor(text), nullptr);
    EXPECT_EQ(text->Text(), QStringLiteral("Si [110]"));

    // Colour and size from its menu, at its place on the image.
    const QRectF box = text->ScreenTextBox();
    const double x = (box.center().x() - w->Origin().x()) / w->Zoom(), y = (box.center().y() - w->Origin().y()) / w->Zoom();
    // A double click on the text opens the field again, holding the text.
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, At(w, x, y));
    QLineEdit* again = TextAnnotationEditor(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), QStringLiteral("Si [110]"));
    QTest::keyClick(again, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AnswerColour(QColor(0, 0, 255));
    RightClick(w, x, y, QStringLiteral("Set Color..."));
    ASSERT_TRUE(fShown);
    EXPECT_EQ(text->Color(), QColor(0, 0, 255));
    EXPECT_FALSE(text->IsSelected());
    EXPECT_TRUE(fOffered.count(QStringLiteral("24")));
    // No checked size for a size the menu does not list.
    text->SetTextSize(16);
    RightClick(w, x, y, QString());
    for (const auto& [label, action] : fOffered)
        EXPECT_FALSE(action.checked) << label.toStdString();
    RightClick(w, x, y, QStringLiteral("24"));
    EXPECT_EQ(text->TextSize(), 24);
    // The font size drawn never falls below 1.
    EXPECT_GE(text->DrawnTextSize(0.01), 1);
}

TEST_F(OverlayMenusTest, ShapeAnnotationHasTheColourMenuOnly)
{
    TImageWindow* w = Open(64, 64);
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddRectAnnotation"));
    auto* box = dynamic_cast<TAnnotation*>(w->DisplayObjects()->FindOfType(TAnnotation::kAnnotationKind, 0));
    ASSERT_TRUE(box);
    const QPointF a = box->PointA();
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    const QColor before = box->Color();
    RightClick(w, a.x(), (a.y() + box->PointB().y()) / 2, QStringLiteral("Set Color..."));
    ASSERT_TRUE(fShown);
    EXPECT_EQ(fOffered.size(), 1u);
    EXPECT_EQ(box->Color(), before); // cancelled
}

TEST_F(OverlayMenusTest, ScaleMarkerMenuTurnsRecoloursAndThickens)
{
    TImageWindow* w = Open(100, 80);
    w->Image()->SetScale(0.2f, 0.2f);
    w->Image()->SetCalibrationUnit(2);
    ASSERT_TRUE(TriggerMenuItem(w, "actionScaleBar"));
    auto* marker = dynamic_cast<TScaleMarker*>(w->DisplayObjects()->FindOfType(TAnnotation::kAnnotationKind, 0));
    ASSERT_TRUE(marker);
    const QPointF middle = (marker->Start() + marker->End()) / 2;
    RightClick(w, middle.x(), middle.y(), QStringLiteral("Vertical"));
    ASSERT_TRUE(fShown);
    EXPECT_TRUE(fOffered[QStringLiteral("Horizontal")].checked);
    EXPECT_TRUE(fOffered[QStringLiteral("14")].checked);
    EXPECT_TRUE(fOffered[QStringLiteral("2")].checked);
    EXPECT_EQ(marker->Orientation(), 1);
    EXPECT_EQ(marker->Length(), 5);
    EXPECT_NEAR((marker->Start() + marker->End()).x() / 2, middle.x(), 1e-4);
    RightClick(w, middle.x(), middle.y(), QStringLiteral("4"));
    EXPECT_EQ(marker->LineWidth(), 4.0f);
    AnswerColour(QColor(255, 255, 0));
    RightClick(w, middle.x(), middle.y(), QStringLiteral("Set Color..."));
    EXPECT_EQ(marker->Color(), QColor(255, 255, 0));
    RightClick(w, middle.x(), middle.y(), QStringLiteral("30"));
    EXPECT_EQ(marker->TextSize(), 30);
}

TEST_F(OverlayMenusTest, LineArrayRecoloursEveryMember)
{
    TImageWindow* w = Open(64, 64);
    auto* array = new TLineArray;
    array->AddLine(new TLine(QPointF(10, 10), QPointF(50, 10), TLine::kArrowKind));
    array->AddLine(new TLine(QPointF(10, 40), QPointF(50, 40), TLine::kVectorKind));
    w->AddDisplayObject(array);
    AnswerColour(QColor(0, 255, 255));
    RightClick(w, 30, 40, QStringLiteral("Set Color"));
    ASSERT_TRUE(fShown);
    EXPECT_EQ(array->At(0)->LineColor(), QColor(0, 255, 255));
    EXPECT_EQ(array->At(1)->LineColor(), QColor(0, 255, 255));
    EXPECT_FALSE(array->At(0)->IsSelected());
}

TEST_F(OverlayMenusTest, PolygonCornersByAltPressAndByMenu)
{
    TImageWindow* w = Open(64, 64);
    auto* polygon = new TPolygonSelection(std::vector<QPointF>{{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    polygon->SetFinished(true, false);
    polygon->SetWindow(w); // the owner converts image pixels to the window's screen
    w->SetCurrentSelection(polygon);
    polygon = dynamic_cast<TPolygonSelection*>(w->CurrentSelection());
    ASSERT_TRUE(polygon);

    // Alt-press on the top edge and drag: the new corner follows.
    QTest::mousePress(w, Qt::LeftButton, Qt::AltModifier, At(w, 30, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(At(w, 30, 4)), w->mapToGlobal(QPointF(At(w, 30, 4))), Qt::NoButton,
                     Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::AltModifier, At(w, 30, 4));
    ASSERT_EQ(polygon->Vertices().size(), 5u);
    EXPECT_NEAR(polygon->Vertices()[1].x(), 30, 0.75);
    EXPECT_NEAR(polygon->Vertices()[1].y(), 4, 0.75);

    // Ctrl+Alt, which window managers leave to the program, does the same.
    QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, At(w, 50, 30));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, At(w, 50, 30));
    EXPECT_EQ(polygon->Vertices().size(), 6u);

    // The menu form on the left edge; away from the edges the image's own menu is left alone.
    RightClick(w, 10, 30, QStringLiteral("Insert Corner"));
    ASSERT_TRUE(fShown);
    EXPECT_EQ(polygon->Vertices().size(), 7u);
    RightClick(w, 30, 30, QStringLiteral("Insert Corner"));
    EXPECT_FALSE(fOffered.count(QStringLiteral("Insert Corner")));
    EXPECT_EQ(polygon->Vertices().size(), 7u);
    // The cut pixels follow the new outline: (30, 6) is inside now.
    EXPECT_TRUE(polygon->ContainsPixel(30, 6));
}
