// The application clipboard's export to the system clipboard: an image by
// its display picture, other objects drawn over their bounds wherever they
// lie, text from another program left where it is.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app/QuorelApplication.h"
#include "app/window/Scrap.h"
#include "core/TObject.h"
#include "image/TImage.h"

namespace {

// Fills its rectangle with one colour.
struct Patch : TObject {
    Patch(const QRect& r, QColor c) : fColor(c) { fRect = r; }
    void Draw(QPainter* painter) override { painter->fillRect(fRect, fColor); }
    TObject* Clone() override { return new Patch(fRect, fColor); }
    QColor fColor;
};

class ScrapExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearScrap();
        QGuiApplication::clipboard()->clear();
        SetScrapExporter(&TQuorelApplication::ExportScrap);
    }
    void TearDown() override
    {
        SetScrapExporter(nullptr);
        ClearScrap();
    }
    static QImage Exported() { return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(ScrapExport, ObjectsAwayFromTheOriginAreDrawnOverTheirBounds)
{
    // Two patches 40 x 20 and 10 x 10 at (100, 200) and (130, 230): bounds 40 x 40.
    PutOnScrap(new Patch(QRect(100, 200, 40, 20), Qt::red));
    EXPECT_TRUE(IsScrapExported());
    AddToScrap(new Patch(QRect(130, 230, 10, 10), Qt::blue));
    EXPECT_EQ(Exported().size(), QSize(40, 20)) << "only the first was exported yet";
    SetScrapExported(false);
    const QImage picture = Exported();
    ASSERT_EQ(picture.size(), QSize(40, 40));
    EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(picture.pixel(39, 19)), QColor(Qt::red));
    EXPECT_EQ(QColor(picture.pixel(35, 35)), QColor(Qt::blue));
    EXPECT_EQ(QColor(picture.pixel(5, 35)), QColor(252, 255, 255)) << "the clipboard's background between them";
    EXPECT_TRUE(IsScrapExported());
}

TEST_F(ScrapExport, AnImageGoesAsItsDisplayPicture)
{
    auto* image = new TImage(16, 8, kPixelFloat32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image->SetPixel(x, y, float(x));
    image->BuildDisplayImage(true);
    ASSERT_NE(image->GetDisplayPicture(), nullptr);
    const QImage shown = image->GetDisplayPicture()->convertToFormat(QImage::Format_RGB32);
    // Shown elsewhere at another size: the picture is still the image's own.
    image->SetRect(QRect(50, 60, 64, 32));
    PutOnScrap(image);
    EXPECT_EQ(Exported(), shown);
    // The darkest column is left, the brightest right: a ramp, not a blank.
    EXPECT_LT(qGray(shown.pixel(0, 4)), qGray(shown.pixel(15, 4)));
}

TEST_F(ScrapExport, WithoutTheApplicationNothingLeavesTheProgram)
{
    SetScrapExporter(nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    PutOnScrap(new Patch(QRect(0, 0, 4, 4), Qt::red));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_FALSE(IsScrapExported());
}

TEST_F(ScrapExport, AnEmptyClipboardEmptiesTheSystemClipboard)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    SetScrapExported(false);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_TRUE(IsScrapExported());
}

} // namespace
