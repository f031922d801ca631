// A plot pasted into the display window becomes a picture of the plot; the
// picture copied and pasted opens in a window of its own.
#include "ProgramWindowFixture.h"

#include <QApplication>
#include <QMouseEvent>

#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "image/TPicture.h"
#include "imagewindow/ImageEventHooks.h"
#include "imagewindow/TImageWindow.h"

using namespace simwin;

namespace picture_paste {

TEST(PicturePaste, APlotBecomesAPictureAndThePictureAWindow)
{
    InstallImageWindows();
    InstallImageEventHooks();
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    w->show();
    QCoreApplication::processEvents();
    // A line plot on the clipboard, as a plot window's Copy leaves it.
    auto* plot = new TImage(64, 1, kPixelFloat32);
    for (int x = 0; x < 64; ++x)
        plot->SetPixel(x, 0, float(std::sin(0.2 * x)));
    plot->SetDisplayType(kLinePlotDisplay);
    PutOnScrap(plot);
    const int before = w->DisplayObjects()->GetCount();
    ASSERT_TRUE(TriggerItem(w, "actionPasteInto"));
    ASSERT_EQ(w->DisplayObjects()->GetCount(), before + 1);
    TObject* pasted = w->DisplayObjects()->FindOfType(TPicture::kPictureKind, 0);
    ASSERT_NE(pasted, nullptr);
    const auto* picture = static_cast<TPicture*>(pasted);
    EXPECT_GT(picture->Picture().width(), 100);
    EXPECT_GT(picture->Picture().height(), 100);
    // The plot is drawn on it: not one colour.
    const QImage bits = picture->Picture().convertToFormat(QImage::Format_RGB32);
    bool varied = false;
    for (int y = 0; y < bits.height() && !varied; y += 3)
        for (int x = 0; x < bits.width(); x += 3)
            varied = varied || bits.pixel(x, y) != bits.pixel(0, 0);
    EXPECT_TRUE(varied);

    // Copied from the display window and pasted: a window of its own.
    w->DeselectAll();
    pasted->SetSelected(true);
    ASSERT_TRUE(TriggerItem(w, "actionCopy"));
    ASSERT_TRUE(ScrapHasObjects());
    EXPECT_EQ(FirstScrapObject()->GetType(), TPicture::kPictureKind);
    const testsupport::TWindowsBefore windows;
    ASSERT_TRUE(TriggerItem(w, "actionPaste"));
    QCoreApplication::processEvents();
    TWindow* shown = WindowOpenedSince(windows);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->windowTitle().contains(QStringLiteral("Untitled Picture")));
    ASSERT_TRUE(shown->DisplayObjects() && shown->DisplayObjects()->FindOfType(TPicture::kPictureKind, 0));
    ClearScrap();
    delete shown;
    WaitForCalculation(w);
    delete w;
}

} // namespace picture_paste
