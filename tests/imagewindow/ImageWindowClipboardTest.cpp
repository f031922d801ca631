// Edit > Copy, Paste, Cut, Delete and Duplicate of the image window, used
// through the Edit menu as a user does: selected display objects travel as
// objects, a selected region as the pixels inside it.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "app/window/Scrap.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectList.h"
#include "core/ui/DialogRunner.h"
#include "app/window/WindowRegistry.h"
#include "image/TImage.h"
#include "image/TPicture.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/InstallOverlays.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/WindowsBefore.h"

namespace image_window_clipboard_test {

// Never zero, so a cleared pixel cannot pass for a copied one.
float Value(int x, int y) { return float(1 + x + 100 * y); }

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallOverlays();
        ClearScrap();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        ClearScrap();
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    static TImageWindow* Open(int w, int h, const char* name)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, Value(x, y));
        image->SetName(QString::fromLatin1(name));
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    static std::vector<TAnnotation*> Annotations(TImageWindow* w)
    {
        std::vector<TAnnotation*> out;
        if (w->DisplayObjects())
            for (auto* n = w->DisplayObjects()->GetHeadNode(); n; n = n->older)
                if (auto* a = dynamic_cast<TAnnotation*>(n->object))
                    out.push_back(a);
        return out;
    }
};

TEST_F(ClipboardTest, SelectedObjectsAreCopiedAsObjectsAndPastedBesideTheirPlace)
{
    TImageWindow* a = Open(64, 48, "first");
    TImageWindow* b = Open(64, 48, "second");
    ASSERT_TRUE(a && b);
    // A box from the Annotations menu and a lattice, both selected.
    ASSERT_TRUE(testsupport::TriggerReachableItem(a, "actionAddRectAnnotation"));
    ASSERT_EQ(Annotations(a).size(), 1u);
    TAnnotation* box = Annotations(a).front();
    // On the image, with room for the paste's offset: annotations stay on it.
    box->SetPoints(QPointF(5, 6), QPointF(25, 18));
    auto* lattice = new TLattice(QPoint(10, 12), a->Image());
    a->AddDisplayObject(lattice);
    lattice->SetSelected(true);
    box->SetSelected(true);

    const int windows = ImageWindowList().size();
    ASSERT_TRUE(testsupport::TriggerReachableItem(a, "actionCopy"));
    // Two objects on the clipboard, not the image.
    ASSERT_EQ(ApplicationScrap().list->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TObject* held = ApplicationScrap().list->Get(i);
        EXPECT_TRUE(held->GetType() == TAnnotation::kAnnotationKind || held->GetType() == TLattice::kLatticeKind);
        EXPECT_FALSE(held->IsSelected());
    }

    ASSERT_TRUE(testsupport::TriggerReachableItem(b, "actionPaste"));
    EXPECT_EQ(ImageWindowList().size(), windows) << "objects paste into the window, no new window";
    ASSERT_EQ(Annotations(b).size(), 1u);
    TAnnotation* pasted = Annotations(b).front();
    EXPECT_NE(pasted, box);
    // Moved 20 screen pixels, whatever the window's zoom.
    const QPointF step = QPointF(20, 20) / b->Zoom();
    EXPECT_NEAR(pasted->PointA().x(), box->PointA().x() + step.x(), 1e-4);
    EXPECT_NEAR(pasted->PointA().y(), box->PointA().y() + step.y(), 1e-4);
    EXPECT_NEAR(pasted->PointB().x(), box->PointB().x() + step.x(), 1e-4);
    EXPECT_NEAR(pasted->PointB().y(), box->PointB().y() + step.y(), 1e-4);
    EXPECT_TRUE(pasted->IsSelected());
    auto* pastedLattice = dynamic_cast<TLattice*>(b->DisplayObjects()->FindOfType(TLattice::kLatticeKind, 0));
    ASSERT_NE(pastedLattice, nullptr);
    EXPECT_EQ(pastedLattice->ownerImage, b->Image()) << "it belongs to the image it was pasted on";
    EXPECT_DOUBLE_EQ(pastedLattice->origin.x, lattice->origin.x) << "a lattice keeps its place";
    EXPECT_DOUBLE_EQ(pastedLattice->origin.y, lattice->origin.y);
    EXPECT_TRUE(pastedLattice->IsSelected());
    // The one added last is the window's selected object.
    EXPECT_EQ(b->SelectedObject(), b->DisplayObjects()->GetHead());

    // The source window may go: the clipboard's copies do not refer to it.
    a->SetModified(false);
    delete a;
    const int before = b->DisplayObjects()->GetCount();
    ASSERT_TRUE(testsupport::TriggerReachableItem(b, "actionPaste"));
    EXPECT_EQ(b->DisplayObjects()->GetCount(), before + 2);
    EXPECT_EQ(ImageWindowList().size(), windows - 1);
}

TEST_F(ClipboardTest, ASelectedRegionIsCopiedCutToItAndClearedOutsideAnOvalOrPolygon)
{
    struct Case {
        const char* name;
        TObject* selection;
        int left, top, width, height;
        // Whether pixel (x, y) of the copy lies in the shape (its own geometry, not the program's).
        bool (*inside)(int x, int y);
    };
    const Case cases[] = {
        {"rectangle", new TSelection(TDoubleRect{5.0, 8.0, 20.0, 30.0}), 8, 5, 22, 15,
         [](int, int) { return true; }},
        // A circle of radius 10 about (18, 15): the copy's centre is (10, 10).
        {"oval", new TOvalSelection(TDoubleRect{5.0, 8.0, 25.0, 28.0}), 8, 5, 20, 20,
         [](int x, int y) { return std::hypot(x + 0.5 - 10.0, y + 0.5 - 10.0) <= 10.0; }},
        // The triangle (4, 4), (36, 4), (4, 28): below its hypotenuse.
        {"polygon", new TPolygonSelection({QPointF(4, 4), QPointF(36, 4), QPointF(4, 28)}), 4, 4, 32, 24,
         [](int x, int y) { return (x + 0.5) / 32.0 + (y + 0.5) / 24.0 <= 1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageWindow* w = Open(40, 30, c.name);
        ASSERT_NE(w, nullptr);
        w->SetCurrentSelection(c.selection);
        ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionCopy"));
        ASSERT_TRUE(ScrapHasObjects());
        EXPECT_EQ(FirstScrapObject()->GetType(), TImage::kImageKind);
        const int windows = ImageWindowList().size();
        ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionPaste"));
        ASSERT_EQ(ImageWindowList().size(), windows + 1);
        TImage* pasted = Newest()->Image();
        EXPECT_EQ(pasted->GetName(), QStringLiteral("untitled"));
        ASSERT_EQ(pasted->Width(), c.width);
        ASSERT_EQ(pasted->Height(), c.height);
        int inside = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool in = c.inside(x, y);
                inside += in;
                ASSERT_FLOAT_EQ(pasted->GetPixelValue(x, y), in ? Value(c.left + x, c.top + y) : 0.0f)
                    << x << "," << y;
            }
        EXPECT_GT(inside, 0);
        // The window's own image is whole.
        EXPECT_EQ(w->Image()->Width(), 40);
        EXPECT_FLOAT_EQ(w->Image()->GetPixelValue(0, 0), Value(0, 0));
    }
}

TEST_F(ClipboardTest, APastedPictureOpensInAWindowOfItsOwnAndLeavesNoStrayCopy)
{
    TImageWindow* w = Open(32, 32, "target");
    ASSERT_TRUE(w);
    QImage bitmap(40, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    TPicture* held = TPicture::OfBitmap(bitmap);
    bitmap = QImage(); // the picture alone holds the pixels now
    PutOnScrap(held);
    ASSERT_TRUE(held->Picture().isDetached());
    const testsupport::TWindowsBefore before;
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionPaste"));
    TWindow* shown = nullptr;
    for (TWindow* t : gWindowList)
        if (before.IsNew(t))
            shown = t;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->windowTitle().contains(QStringLiteral("Untitled Picture")));
    ASSERT_TRUE(shown->DisplayObjects());
    TObject* copy = shown->DisplayObjects()->FindOfType(TPicture::kPictureKind, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, held);
    delete shown;
    // With the window gone, no other copy shares the clipboard picture's pixels.
    EXPECT_TRUE(held->Picture().isDetached());
}

TEST_F(ClipboardTest, CutAndDeleteRemoveTheSelectionFirstThenTheSelectedObjects)
{
    TImageWindow* w = Open(32, 32, "edited");
    ASSERT_NE(w, nullptr);
    // Nothing to remove: both items are off.
    EXPECT_FALSE(testsupport::ItemReachable(w, "actionCut"));
    EXPECT_FALSE(testsupport::ItemReachable(w, "actionDelete"));

    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionAddRectAnnotation"));
    w->SetCurrentSelection(new TSelection(TDoubleRect{2.0, 2.0, 10.0, 10.0}));
    ASSERT_EQ(Annotations(w).size(), 1u);
    ASSERT_TRUE(Annotations(w).front()->IsSelected());
    // Both a selection and a selected object: Cut takes only the selection,
    // and like Delete puts nothing on the clipboard.
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionCut"));
    EXPECT_EQ(w->CurrentSelection(), nullptr);
    EXPECT_EQ(Annotations(w).size(), 1u);
    EXPECT_FALSE(ScrapHasObjects());
    // Then Delete takes the selected object, and the clipboard stays as it was.
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionDelete"));
    EXPECT_TRUE(Annotations(w).empty());
    EXPECT_EQ(w->SelectedObject(), nullptr);
    EXPECT_FALSE(ScrapHasObjects());
    EXPECT_FALSE(testsupport::ItemReachable(w, "actionDelete"));
    // The codes run the same body.
    w->SetCurrentSelection(new TSelection(TDoubleRect{2.0, 2.0, 10.0, 10.0}));
    EXPECT_TRUE(w->handleCommand('clea'));
    EXPECT_EQ(w->CurrentSelection(), nullptr);
    w->SetCurrentSelection(new TSelection(TDoubleRect{2.0, 2.0, 10.0, 10.0}));
    EXPECT_TRUE(w->handleCommand('cut '));
    EXPECT_EQ(w->CurrentSelection(), nullptr);
}

TEST_F(ClipboardTest, CutRemovesSelectedObjectsAndLeavesTheClipboardAlone)
{
    TImageWindow* w = Open(64, 48, "cut");
    ASSERT_NE(w, nullptr);
    auto* held = new TImage(4, 4, kPixelFloat32);
    PutOnScrap(held);
    // By the menu, and by Control+X as the window gets it.
    const auto cutByMenu = [w] { ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionCut")); };
    const auto cutByKey = [w] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
        QApplication::sendEvent(w, &key);
    };
    for (const auto& cut : {std::function<void()>(cutByMenu), std::function<void()>(cutByKey)}) {
        ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionAddRectAnnotation"));
        ASSERT_EQ(Annotations(w).size(), 1u);
        ASSERT_TRUE(Annotations(w).front()->IsSelected());
        cut();
        EXPECT_TRUE(Annotations(w).empty());
        EXPECT_EQ(w->SelectedObject(), nullptr);
        ASSERT_EQ(ApplicationScrap().list->GetCount(), 1);
        EXPECT_EQ(FirstScrapObject(), held) << "what was on the clipboard stays";
    }
}

TEST_F(ClipboardTest, DuplicateCopiesSelectedObjectsBesideThemElseTheSelectedRegion)
{
    TImageWindow* w = Open(40, 30, "twin");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionAddRectAnnotation"));
    TAnnotation* source = Annotations(w).front();
    const int windows = ImageWindowList().size();
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionDuplicate"));
    ASSERT_EQ(Annotations(w).size(), 2u);
    TAnnotation* copy = Annotations(w).front(); // the newest
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->PointA(), source->PointA() + QPointF(10, 10));
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_FALSE(source->IsSelected());
    EXPECT_EQ(ImageWindowList().size(), windows);

    // No object selected, a selection: a new window with the region.
    w->DeselectAll();
    w->SetCurrentSelection(new TSelection(TDoubleRect{3.0, 6.0, 13.0, 20.0}));
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionDuplicate"));
    ASSERT_EQ(ImageWindowList().size(), windows + 1);
    TImage* part = Newest()->Image();
    ASSERT_EQ(part->Width(), 14);
    ASSERT_EQ(part->Height(), 10);
    EXPECT_FLOAT_EQ(part->GetPixelValue(0, 0), Value(6, 3));
    EXPECT_FLOAT_EQ(part->GetPixelValue(13, 9), Value(19, 12));
}

// A duplicated peak list holds the peaks in the reverse order of its source:
// its first peak is the one the source got first.
TEST_F(ClipboardTest, DuplicateOfAPeakListReversesItsPeaks)
{
    TImageWindow* w = Open(40, 30, "peaks");
    ASSERT_NE(w, nullptr);
    auto* source = new TPeakList;
    for (int i = 0; i < 3; ++i) {
        const TPeak p(5.0 + 10.0 * i, 8.0, float(i + 1));
        source->AddPeak(&p);
    }
    w->AddDisplayObject(source);
    source->SetSelected(true);
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionDuplicate"));
    auto* copy = dynamic_cast<TPeakList*>(w->DisplayObjects()->FindOfType(TPeakList::kPeakListKind, 0));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    ASSERT_EQ(copy->GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy->GetPeak(i)->value, source->GetPeak(2 - i)->value) << i;
    EXPECT_EQ(copy->GetPeak(0)->value, 1.0f);
}

TEST_F(ClipboardTest, PasteIntoFloatsASmallerRasterImageOverTheImage)
{
    TImageWindow* w = Open(32, 32, "target");
    ASSERT_TRUE(w);
    QAction* into = w->findChild<QAction*>("actionPasteInto");
    ASSERT_TRUE(into);
    struct Case {
        const char* what;
        TImage* clip;
        bool pastes;
        bool plain;
    };
    auto raster = [](int width, int height, int displayType) {
        auto* image = new TImage(width, height, kPixelFloat32);
        image->SetDisplayType(displayType);
        return image;
    };
    const Case cases[] = {
        {"smaller image", raster(16, 8, 1), true, true},
        {"same width", raster(32, 8, 1), false, true},
        {"same height", raster(8, 32, 1), false, true},
        {"larger image", raster(40, 40, 1), false, true},
        {"shown as a line plot", raster(8, 8, 4), false, true},
        {"stack frame", new TStackImage(8, 8, kPixelFloat32), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearScrap();
        PutOnScrap(c.clip);
        const int before = w->DisplayObjects() ? w->DisplayObjects()->GetCount() : 0;
        EXPECT_EQ(testsupport::TriggerReachableItem(w, "actionPasteInto"), c.pastes);
        EXPECT_EQ(into->text(), c.pastes ? QString("Paste Into Image") : QString("Paste Into"));
        const int after = w->DisplayObjects() ? w->DisplayObjects()->GetCount() : 0;
        ASSERT_EQ(after, before + (c.pastes ? 1 : 0));
        if (c.pastes) {
            auto* floating = dynamic_cast<TImage*>(w->DisplayObjects()->GetHeadNode()->object);
            ASSERT_TRUE(floating);
            EXPECT_TRUE(floating->IsSelected());
            EXPECT_EQ(floating->Width(), 16);
            w->DisplayObjects()->RemoveAll();
        }
        // The command code floats any plain image, whatever its size or
        // display type; a stack frame never.
        EXPECT_TRUE(w->handleCommand('PAST'));
        EXPECT_EQ(w->DisplayObjects() ? w->DisplayObjects()->GetCount() : 0, c.plain ? 1 : 0);
        if (w->DisplayObjects())
            w->DisplayObjects()->RemoveAll();
    }
    // An empty clipboard leaves the item off, with the framework's title.
    ClearScrap();
    EXPECT_FALSE(testsupport::ItemReachable(w, "actionPasteInto"));
}

} // namespace image_window_clipboard_test
