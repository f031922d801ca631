// The drawing around a section plane: atoms on the hidden side are left out,
// the others are drawn, and the plane is painted between the two passes.
#include "crystal/model/AtomTypes.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

namespace section_plane_test {

QImage PaintSection(TCrystal& x, const QRect& rect)
{
    QImage image(rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    x.Draw(&painter);
    return image;
}

QPoint ScreenOf(TCrystal& x, double fx, double fy, double fz)
{
    const FPoint3D s = x.FractionalToScreenPoint({fx, fy, fz});
    return QPoint(int(std::lround(s.x)), int(std::lround(s.y)));
}

TEST(SectionPlane, HiddenSideIsLeftOutAndThePlaneIsPainted)
{
    LoadCovalentRadii();
    QString error;
    std::unique_ptr<TCrystal> x(
        ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/SrTiO3.at"), error));
    ASSERT_TRUE(x) << error.toStdString();
    const QRect rect(0, 0, 400, 300);
    x->SetNumberOfUnitCells(2, 1, 1);
    x->SetDisplayRect(rect);
    x->FitDisplayRect(rect);
    // (100) through the middle of the two cells: x = 1 in the block, seen edge on along [001].
    x->planeIndices[0] = 1;
    x->planeIndices[1] = 0;
    x->planeIndices[2] = 0;
    x->showPlane = true;
    x->planeColor = {0, 0, 1, 1};
    x->BuildModel();
    ASSERT_GE(x->planeVertexCount, 3);
    EXPECT_NEAR(x->planeVertices[0][0], 1.0, 1e-9);

    const QPoint near = ScreenOf(*x, 0.5, 0.5, 0.5), far = ScreenOf(*x, 1.5, 0.5, 0.5);
    const QRgb white = qRgb(255, 255, 255);
    QImage all = PaintSection(*x, rect);
    EXPECT_NE(all.pixel(near), white);
    EXPECT_NE(all.pixel(far), white);
    x->hideAtomsAbovePlane = true;
    QImage half = PaintSection(*x, rect);
    EXPECT_NE(half.pixel(near), white);
    EXPECT_EQ(half.pixel(far), white);
    x->hideAtomsAbovePlane = false;
    x->hideAtomsBelowPlane = true;
    QImage other = PaintSection(*x, rect);
    EXPECT_EQ(other.pixel(near), white);
    EXPECT_NE(other.pixel(far), white);
    // Turned so that the plane shows its face, between the atoms left on it.
    x->hideAtomsAbovePlane = true;
    x->RotateByMouse(40, 0, false);
    x->BuildModel();
    const QPoint inPlane = ScreenOf(*x, 1.0, 0.25, 0.75);
    const QRgb seen = PaintSection(*x, rect).pixel(inPlane);
    EXPECT_GT(qBlue(seen), qRed(seen) + 50);
    x->showPlane = false;
    EXPECT_EQ(PaintSection(*x, rect).pixel(inPlane), white);
    ResetElementTables();
}

} // namespace section_plane_test
