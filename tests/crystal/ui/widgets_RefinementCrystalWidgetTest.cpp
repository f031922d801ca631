// The refinement crystal's view widget: clicks by tool, dragging to turn and
// pan, the wheel when the dialog allows it, the reset by double click, and the
// projected cell's bounds whichever way the view is turned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/TListener.h"
#include "core/TMessage.h"
#include "core/ui/TDrawingArea.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CCrystalWidget.h"

namespace refinement_widget_test {

int gRefinementWidgetTool = 0;

class TextCatcher : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        if (m->code == 'pMsg')
            texts.emplace_back(m->DataAs<const char>());
        return false;
    }
    std::vector<std::string> texts;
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
        fView->AddListenerForCode(&fCatcher, 'pMsg');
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
    TDrawingAreaHooks h = DrawingAreaHooks();
    h.selectionFromRect = [](const TDoubleRect& d, TObjectHost*) -> TObject* {
        auto* o = new TObject();
        o->SetRect(QRect(QPoint(int(d.left), int(d.top)), QPoint(int(d.right), int(d.bottom))));
        return o;
    };
    SetDrawingAreaHooks(h);
    fView->SelectWholeCell();
    ASSERT_TRUE(fView->Selection());
    const QRect s = fView->Selection()->GetRect();
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.left(), r.left);
    EXPECT_EQ(s.right(), r.right);
    EXPECT_TRUE(fView->Selection()->IsSelected());
}

} // namespace refinement_widget_test
