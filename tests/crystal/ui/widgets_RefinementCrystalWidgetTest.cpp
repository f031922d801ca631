// The refinement crystal's view widget: clicks by tool, dragging to turn and
// pan, the wheel when the dialog allows it, the reset by double click, the
// projected cell's bounds whichever way the view is turned, and the region
// markers confined to the projected cell when they are let go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TListener.h"
#include "core/TMessage.h"
#include "core/TObject.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/TDrawingArea.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "overlays/selections/TSelectionPoint.h"
#include "support/TestSupport.h"

namespace refinement_widget_test {

int gRefinementWidgetTool = 0;

class TextCatcher : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        if (m->code == 'pMsg')
            texts.emplace_back(m->DataAs<const char>());
        else
            codes.push_back(m->code);
        return false;
    }
    int Count(TCommandCode code) const { return int(std::count(codes.begin(), codes.end(), code)); }
    std::vector<std::string> texts;
    std::vector<TCommandCode> codes;
};

// The engine's side of a refinement crystal: copper active, groups as given.
class WidgetRefinementLink : public TRefinementCrystalLink {
public:
    bool IsActiveElement(int z) const override { return z == active; }
    void SetActiveElementList(const std::vector<int>&) override {}
    TRefinementList& RefinementGroups() override { return groups; }
    bool MoveCloseAtomsTogether() const override { return false; }
    float ColumnSpreadDistance() const override { return 0.0f; }
    void SetSymmetryOperatorList(const double (*)[4][4], int) override {}
    void SetBasisAtomList(const TAtom*, int) override {}
    const std::vector<TAtom>& BasisAtomList() const override { return basis; }
    void SetSuggestedTag(int) override {}
    TRefinementList groups;
    std::vector<TAtom> basis;
    int active = 29;
};

class RefinementWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSaved = DrawingAreaHooks();
        TDrawingAreaHooks h = fSaved;
        h.currentTool = [] { return gRefinementWidgetTool; };
        h.setCurrentTool = [](int t) { gRefinementWidgetTool = t; };
        SetDrawingAreaHooks(h);
        gRefinementWidgetTool = 0;
        fSource = std::make_unique<TCrystal>(); // 4 A cube, Cu at the origin
        fView = std::make_unique<CCrystalWidget>();
        fView->resize(300, 300);
        fView->show();
        fModel = std::make_unique<CCrystal>(fSource.get(), nullptr);
        fView->SetCrystal(fModel.get());
        for (TCommandCode code : {TCommandCode('pMsg'), CCrystalWidget::kAreaMessage, CCrystalWidget::kLineMessage,
                                  CCrystalWidget::kPointMessage, CCrystalWidget::kRefinementAreaMessage})
            fView->AddListenerForCode(&fCatcher, code);
    }
    // Shows another crystal (read from the test data) in the same widget.
    void ShowStructure(const char* file)
    {
        QString error;
        auto source = ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + file, error);
        ASSERT_TRUE(source) << error.toStdString();
        auto model = std::make_unique<CCrystal>(source.get(), nullptr);
        // The view lets go of the old model before it and its crystal go.
        fView->SetCrystal(model.get());
        fModel = std::move(model);
        fSource = std::move(source);
    }
    QPointF Projected(double x, double y) const
    {
        double p[2];
        fModel->ModelToScreen({x, y, 0}, p);
        return QPointF(p[0], p[1]);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mousePress(fView.get(), Qt::LeftButton, keys, from);
        for (int step = 1; step <= 4; ++step) {
            // Whole pixels, as a mouse reports them.
            const QPointF at(from.x() + (to.x() - from.x()) * step / 4, from.y() + (to.y() - from.y()) * step / 4);
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, keys);
            QApplication::sendEvent(fView.get(), &move);
        }
        QTest::mouseRelease(fView.get(), Qt::LeftButton, keys, to);
    }
    void TearDown() override
    {
        fView.reset();
        SetDrawingAreaHooks(fSaved);
    }
    QPoint CentreOfCell() const
    {
        double p[2];
        fModel->ModelToScreen({0.5, 0.5, 0.5}, p);
        return QPoint(int(p[0]), int(p[1]));
    }

    // Shows a model of the same crystal run by fLink (which outlives it).
    void UseEngine()
    {
        auto model = std::make_unique<CCrystal>(fSource.get(), &fLink);
        fView->SetCrystal(model.get());
        fModel = std::move(model);
    }

    WidgetRefinementLink fLink;
    TDrawingAreaHooks fSaved;
    std::unique_ptr<TCrystal> fSource;
    std::unique_ptr<CCrystalWidget> fView;
    std::unique_ptr<CCrystal> fModel;
    TextCatcher fCatcher;
};

TEST_F(RefinementWidget, ToolsActOnTheCrystalAndAtomMarkingSaysWhy)
{
    // The widget gave the model its own rectangle.
    EXPECT_EQ(fModel->mModelWidth, 299);
    // The centre sits at half of 299 from the left and, measured upwards, from the bottom.
    EXPECT_EQ(CentreOfCell(), QPoint(149, 299 - 149));

    gRefinementWidgetTool = 1;
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_FLOAT_EQ(fModel->GetZoom(), 2.0f);
    QTest::mouseDClick(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FLOAT_EQ(fModel->GetZoom(), 1.0f);

    // Question tool on the origin atom: the report reaches the widget's listeners.
    double o[2];
    fModel->ModelToScreen({0, 0, 0}, o);
    gRefinementWidgetTool = 10;
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(o[0]) + 1, int(o[1])));
    ASSERT_FALSE(fCatcher.texts.empty());
    EXPECT_EQ(fCatcher.texts.back().rfind("Cu", 0), 0u) << fCatcher.texts.back();

    for (int tool : {6, 15}) {
        gRefinementWidgetTool = tool;
        QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(o[0]), int(o[1])));
        EXPECT_EQ(fCatcher.texts.back(), CCrystalWidget::kNoRefinementText) << tool;
        for (int i = 0; i < fModel->mNumberOfAtoms; ++i)
            EXPECT_EQ(fModel->mUnitCellAtoms[i].state, 0);
    }
}

// A display object under the press takes it before any marker; a tool the view has
// no use of its own for works as in every drawing area.
int gSelectionMadeFor = -1;
TObject* RecordSelection(int tool, QPointF, TObjectHost*)
{
    gSelectionMadeFor = tool;
    return nullptr;
}

class PressTaker : public TObject {
public:
    bool Contains(QPoint p) override { return QRect(20, 20, 30, 30).contains(p); }
    bool MouseDown(QMouseEvent*, int) override
    {
        ++presses;
        return true;
    }
    int presses = 0;
};

TEST_F(RefinementWidget, DisplayObjectsTakePressesFirstAndOtherToolsActAsInAnyArea)
{
    TDrawingAreaHooks h = DrawingAreaHooks();
    h.newSelection = &RecordSelection;
    SetDrawingAreaHooks(h);
    gSelectionMadeFor = -1;
    gRefinementWidgetTool = 11; // oval selection
    Drag(QPoint(100, 100), QPoint(160, 150));
    EXPECT_EQ(gSelectionMadeFor, 11);
    EXPECT_EQ(fCatcher.Count(CCrystalWidget::kAreaMessage), 0);

    auto* taker = new PressTaker;
    fView->AddDisplayObject(taker);
    gRefinementWidgetTool = 2;
    Drag(QPoint(30, 30), QPoint(90, 90));
    EXPECT_EQ(taker->presses, 1);
    EXPECT_EQ(fView->AreaSelection(), nullptr) << "the press made no area marker";
}

TEST_F(RefinementWidget, DraggingTurnsAndPansAndTheWheelNeedsTheSwitch)
{
    const QPoint start = CentreOfCell();
    gRefinementWidgetTool = 19; // hand: pans
    QTest::mousePress(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 90), QPointF(120, 90), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(fView.get(), &move);
    QTest::mouseRelease(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 90));
    EXPECT_EQ(CentreOfCell(), start + QPoint(20, -10));

    gRefinementWidgetTool = 26; // rotate: 100 pixels turn the cube 10 degrees about y
    const double before = fModel->mViewMatrix[0][0];
    QTest::mousePress(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent turn(QEvent::MouseMove, QPointF(200, 100), QPointF(200, 100), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(fView.get(), &turn);
    QTest::mouseRelease(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    EXPECT_NEAR(fModel->mViewMatrix[0][0], before * std::cos(10 * M_PI / 180), 1e-4);

    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(fView.get(), &wheel);
    EXPECT_FLOAT_EQ(fModel->GetZoom(), 1.0f); // off unless the dialog switches it on
    fView->Switches().zoom = true;
    QApplication::sendEvent(fView.get(), &wheel);
    EXPECT_NEAR(fModel->GetZoom(), 1.2f, 1e-5);
}

TEST_F(RefinementWidget, CellBoundsStayOrderedWhenTheViewTurnsOver)
{
    auto ordered = [](const TIntRect& r) { return r.left < r.right && r.top < r.bottom; };
    EXPECT_TRUE(ordered(fView->CellRect()));
    fModel->RotateOrientation(2, float(M_PI)); // a now points left, b down
    double a[2], o[2];
    fModel->ModelToScreen({1, 0, 0}, a);
    fModel->ModelToScreen({0, 0, 0}, o);
    ASSERT_LT(a[0], o[0]);
    const TIntRect r = fView->CellRect();
    EXPECT_TRUE(ordered(r)) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    EXPECT_NEAR(r.right - r.left, fModel->mPixelsPerAngstrom * 4, 2);

    // The whole-cell selection is built on the same ordered corners.
    fView->SelectWholeCell();
    ASSERT_TRUE(fView->AreaSelection());
    const TDoubleRect s = fView->AreaSelection()->ScreenRect();
    EXPECT_EQ(s.left, r.left);
    EXPECT_EQ(s.right, r.right);
    EXPECT_TRUE(fView->AreaSelection()->IsSelected());
}

TEST_F(RefinementWidget, AreaDraggedBeyondTheCellIsCutToItsParallelogramAndAnnouncedOnce)
{
    // The corners of the projected cell computed here from the model's own
    // projection, for a square cell and for the hexagonal cell of Mg (120 degrees).
    for (const char* file : {"", "Mg-hcp.at"}) {
        SCOPED_TRACE(file);
        if (*file)
            ShowStructure(file);
        fCatcher.codes.clear();
        gRefinementWidgetTool = 2;
        const QPointF top = Projected(0, 1), bottom = Projected(1, 0);
        Drag(QPoint(int(top.x()) - 30, int(top.y()) - 20), QPoint(int(bottom.x()) + 25, int(bottom.y()) + 15));
        TSelection* area = fView->AreaSelection();
        ASSERT_TRUE(area);
        EXPECT_EQ(fCatcher.Count(CCrystalWidget::kAreaMessage), 1);
        EXPECT_EQ(fCatcher.Count(CCrystalWidget::kRefinementAreaMessage), 1);
        EXPECT_NEAR(area->CellAngle(), 180.0 - fModel->mCell[5] * 180.0 / M_PI, 1e-4);
        // Corners in the order top-left, top-right, bottom-right, bottom-left.
        const QPointF expected[4] = {Projected(0, 1), Projected(1, 1), Projected(1, 0), Projected(0, 0)};
        const auto corners = area->ScreenCorners();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x(), expected[i].x(), 1.01) << i;
            EXPECT_NEAR(corners[i].y(), expected[i].y(), 1.01) << i;
        }
        // Dragged from inside, the selection moves, stopping at the widget's
        // edges with its size kept; the part pushed over the bottom and the
        // slanted left edge is cut off again: d pixels below the cell's top
        // the left edge has moved right by d tan(gamma - 90).
        const TProjectedCell cell = fView->ProjectedCell();
        const int w = cell.rect.right - cell.rect.left, h = cell.rect.bottom - cell.rect.top;
        const QPointF mid = Projected(0.5, 0.5);
        Drag(mid.toPoint(), mid.toPoint() + QPoint(-40, 10));
        const TDoubleRect s = fView->AreaSelection()->ScreenRect();
        EXPECT_EQ(s.top, std::min(cell.rect.top + 10, fView->height() - h));
        EXPECT_EQ(s.bottom, cell.rect.bottom);
        EXPECT_EQ(s.left,
                  cell.rect.left + std::lround((s.top - cell.rect.top) * std::tan(fModel->mCell[5] - M_PI / 2)));
        EXPECT_EQ(s.right, std::min(std::max(cell.rect.left - 40, 0) + w, cell.rect.right));
        EXPECT_EQ(fCatcher.Count(CCrystalWidget::kAreaMessage), 2);
    }
}

// Turning or panning the view with a marker over it: the release confines the
// marker to the cell as now drawn and announces it again, whatever the tool.
TEST_F(RefinementWidget, ReleaseWithTurnOrHandToolConfinesAndAnnouncesTheMarker)
{
    struct Case {
        void (CCrystalWidget::*preset)();
        TCommandCode code;
    };
    for (const Case& c : {Case{&CCrystalWidget::SelectWholeCell, CCrystalWidget::kAreaMessage},
                          Case{&CCrystalWidget::SetLineAcrossCell, CCrystalWidget::kLineMessage},
                          Case{&CCrystalWidget::SetPointAtCellCentre, CCrystalWidget::kPointMessage}}) {
        for (int tool : {26, 9, 19}) {
            SCOPED_TRACE(testing::Message() << std::string(reinterpret_cast<const char*>(&c.code), 4) << " " << tool);
            (fView.get()->*c.preset)();
            fCatcher.codes.clear();
            gRefinementWidgetTool = tool;
            Drag(QPoint(40, 150), QPoint(60, 140));
            EXPECT_EQ(fCatcher.Count(c.code), 1);
            EXPECT_EQ(fCatcher.Count(CCrystalWidget::kRefinementAreaMessage),
                      c.code == CCrystalWidget::kAreaMessage ? 1 : 0);
        }
    }

    // Turned about b by 28 degrees the cell's projection narrows; the whole-cell
    // area, left where it was on the screen, is cut back to it.
    fView->SelectWholeCell();
    const TDoubleRect before = fView->AreaSelection()->ScreenRect();
    gRefinementWidgetTool = 26;
    Drag(QPoint(10, 150), QPoint(290, 150));
    const TIntRect cell = fView->ProjectedCell().rect;
    ASSERT_LT(cell.right - cell.left, before.right - before.left - 20);
    const TDoubleRect after = fView->AreaSelection()->ScreenRect();
    EXPECT_EQ(after.left, std::max<double>(before.left, cell.left));
    EXPECT_EQ(after.right, std::min<double>(before.right, cell.right));
    EXPECT_EQ(after.top, cell.top);
    EXPECT_EQ(after.bottom, cell.bottom);

    // Alt held: the pan only, no announcement.
    fCatcher.codes.clear();
    gRefinementWidgetTool = 0;
    Drag(QPoint(150, 150), QPoint(170, 150), Qt::AltModifier);
    EXPECT_EQ(fCatcher.Count(CCrystalWidget::kAreaMessage), 0);
}

// With the pointer, an annotation the drawing area is working on gets the drag
// even while the area marker is selected.
class MoveTaker : public TObject {
public:
    bool Contains(QPoint) override { return false; }
    bool MouseMove(QMouseEvent*, int tool) override
    {
        ++moves;
        lastTool = tool;
        return true;
    }
    int moves = 0;
    int lastTool = -1;
};

TEST_F(RefinementWidget, PointerDragGoesToTheCurrentAnnotationFirst)
{
    fView->SelectWholeCell();
    const TDoubleRect before = fView->AreaSelection()->ScreenRect();
    auto* taker = new MoveTaker;
    fView->AddDisplayObject(taker);
    ASSERT_EQ(fView->CurrentObject(), taker);
    gRefinementWidgetTool = 0;
    const QPoint inside = Projected(0.5, 0.5).toPoint();
    Drag(inside, inside + QPoint(-30, 10));
    EXPECT_EQ(taker->moves, 4);
    EXPECT_EQ(taker->lastTool, 0);
    const TDoubleRect after = fView->AreaSelection()->ScreenRect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);

    // Without one, the selected marker is dragged.
    fView->removeAnnotations();
    Drag(inside, inside + QPoint(-30, 10));
    EXPECT_EQ(fView->AreaSelection()->ScreenRect().top, before.top + 10);
}

TEST_F(RefinementWidget, LineIsStoredLeftToRightAndClippedToTheCellEdges)
{
    gRefinementWidgetTool = 25;
    // Drawn from right to left across the whole widget at a quarter of b.
    const QPointF quarter = Projected(0.5, 0.25);
    Drag(QPoint(295, int(quarter.y())), QPoint(3, int(quarter.y())));
    ASSERT_TRUE(fView->Line());
    EXPECT_EQ(fCatcher.Count(CCrystalWidget::kLineMessage), 1);
    FPoint start, end;
    ASSERT_TRUE(fView->LineInModel(start, end));
    // The model frame of the 4 A cube: the line runs from x = 0 to x = 4 at y = 1.
    EXPECT_NEAR(start.x, 0.0, 0.05);
    EXPECT_NEAR(end.x, 4.0, 0.05);
    EXPECT_NEAR(start.y, 1.0, 0.05);
    EXPECT_NEAR(end.y, 1.0, 0.05);

    // In the hexagonal cell a line leaving through the top is cut there.
    ShowStructure("Mg-hcp.at");
    fView->SelectWholeCell(); // a preset drops the line
    const QPointF low = Projected(0.2, 0.1), high = Projected(1.4, 1.5);
    Drag(low.toPoint(), high.toPoint());
    ASSERT_TRUE(fView->Line());
    const QPointF s = fView->Line()->Start(), e = fView->Line()->End();
    EXPECT_NEAR(s.x(), low.x(), 1.0); // inside: stays
    EXPECT_NEAR(e.y(), fView->ProjectedCell().rect.top, 1e-6);
    // On the segment as drawn, at b = 1.
    const QPointF onTop = Projected(0.2 + 1.2 * 0.9 / 1.4, 1.0);
    EXPECT_NEAR(e.x(), onTop.x(), 1.5);

    // A press with Alt held makes no marker and changes none: it pans, and the
    // line goes along with the crystal.
    const QPointF before = Projected(0, 0);
    Drag(QPoint(150, 150), QPoint(170, 150), Qt::AltModifier);
    EXPECT_NEAR(fView->Line()->Start().x(), s.x() + 20, 0.5);
    EXPECT_NEAR(fView->Line()->Start().y(), s.y(), 0.5);
    EXPECT_NEAR(Projected(0, 0).x(), before.x() + 20, 1e-6);
    EXPECT_EQ(fCatcher.Count(CCrystalWidget::kLineMessage), 2);
}

TEST_F(RefinementWidget, PointMarkerIsClampedToTheCellAndSnapsOntoANearbyAtom)
{
    gRefinementWidgetTool = 3;
    // Far outside to the lower right: clamped to the cell's bottom-right corner,
    // where a corner atom is drawn, so it lands on that atom.
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(298, 298));
    ASSERT_TRUE(fView->PointMarker());
    const QPointF corner = Projected(1, 0);
    EXPECT_NEAR(fView->PointMarker()->ScreenPoint().x(), corner.x(), 1.0);
    EXPECT_NEAR(fView->PointMarker()->ScreenPoint().y(), corner.y(), 1.0);
    EXPECT_EQ(fCatcher.Count(CCrystalWidget::kPointMessage), 1);

    // Two pixels beside the origin atom: moved onto it.
    const QPointF origin = Projected(0, 0);
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, origin.toPoint() + QPoint(2, -2));
    EXPECT_EQ(fView->PointMarker()->ScreenPoint(), QPointF(origin.toPoint()));
    EXPECT_TRUE(fModel->IsSelected());

    // At the cell's centre no atom is near: it stays where it was let go.
    const QPoint centre = Projected(0.5, 0.5).toPoint() + QPoint(3, 1);
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(fView->PointMarker()->ScreenPoint(), QPointF(centre));
    FPoint model;
    ASSERT_TRUE(fView->PointInModel(model));
    EXPECT_NEAR(model.x, 2.0 + 3 / fModel->mPixelsPerAngstrom, 0.02);
    EXPECT_EQ(fCatcher.Count(CCrystalWidget::kPointMessage), 3);
    EXPECT_FALSE(fView->AreaSelection());
    EXPECT_FALSE(fView->Line());
}

TEST_F(RefinementWidget, PresetsPlaceOneMarkerAtTheCellFractions)
{
    fView->SetLineAcrossCell();
    FPoint s, e;
    ASSERT_TRUE(fView->LineInModel(s, e));
    EXPECT_NEAR(s.x, 0.0, 0.05);
    EXPECT_NEAR(s.y, 2.0, 0.05);
    EXPECT_NEAR(e.x, 4.0, 0.05);
    // Zooming, resizing and resetting the view keep the line on the same atoms.
    fView->Switches().zoom = true;
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -480), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(fView.get(), &wheel);
    fView->resize(260, 240);
    for (const auto& [marked, fraction] : {std::pair{fView->Line()->Start(), Projected(0, 0.5)},
                                           std::pair{fView->Line()->End(), Projected(1, 0.5)}}) {
        EXPECT_NEAR(marked.x(), fraction.x(), 1.0);
        EXPECT_NEAR(marked.y(), fraction.y(), 1.0);
    }
    fView->SetPointAtCellCentre();
    EXPECT_FALSE(fView->Line());
    FPoint c;
    ASSERT_TRUE(fView->PointInModel(c));
    EXPECT_NEAR(c.x, 2.0, 0.05);
    EXPECT_NEAR(c.y, 2.0, 0.05);
    fView->SelectWholeCell();
    EXPECT_FALSE(fView->PointMarker());
    TDoubleRect r;
    ASSERT_TRUE(fView->AreaInModel(r));
    EXPECT_NEAR(r.left, 0.0, 0.05);
    EXPECT_NEAR(r.right, 4.0, 0.05);
    EXPECT_NEAR(r.top, 4.0, 0.05); // y upward: the top of the drawing is b
    EXPECT_NEAR(r.bottom, 0.0, 0.05);

    // The pointer tool lets the area go with a press outside and takes it back inside.
    gRefinementWidgetTool = 0;
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(fView->AreaSelection()->IsSelected());
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, Projected(0.4, 0.4).toPoint());
    EXPECT_TRUE(fView->AreaSelection()->IsSelected());
}


TEST_F(RefinementWidget, AddAndExcludeToolsMarkAtomsOfARefinement)
{
    WidgetRefinementLink& link = fLink;
    UseEngine();
    double o[2];
    fModel->ModelToScreen({0, 0, 0}, o);
    const QPoint atom(int(o[0]) + 1, int(o[1]));
    gRefinementWidgetTool = 6;
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, atom);
    EXPECT_EQ(fModel->mUnitCellAtoms[0].state, 1);
    EXPECT_EQ(fModel->mUnitCellAtoms[0].refinementGroup, 0);
    // With a list of groups the tools first ask to start over: Cancel leaves everything.
    link.groups.numGroups = 1;
    link.groups.groups.resize(1);
    int asked = 0;
    SetModalDialogHook([&asked](QDialog*) {
        ++asked;
        return int(QDialog::Rejected);
    });
    gRefinementWidgetTool = 15;
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, atom);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fModel->mUnitCellAtoms[0].state, 1);
    EXPECT_EQ(link.groups.numGroups, 1);
    SetModalDialogHook([](QDialog*) { return int(QDialog::Accepted); });
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, atom);
    SetModalDialogHook({});
    EXPECT_EQ(fModel->mUnitCellAtoms[0].state, 3);
    EXPECT_EQ(link.groups.numGroups, 0);
}

// The add-atom tool on an atom of an element the refinement does not move:
// the alert says so and the atom stays as it was.
TEST_F(RefinementWidget, AddToolOnAnInactiveElementAlerts)
{
    fLink.active = 8;
    UseEngine();
    double o[2];
    fModel->ModelToScreen({0, 0, 0}, o);
    testsupport::AlertRecorder alerts;
    gRefinementWidgetTool = 6;
    QTest::mouseClick(fView.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(o[0]) + 1, int(o[1])));
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Atom type is not an active element")});
    EXPECT_EQ(fModel->mUnitCellAtoms[0].state, 0);
}

} // namespace refinement_widget_test
