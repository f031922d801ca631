// The display window's Edit commands on its objects: a window of their own
// for images and crystal and pattern views, and the annotations, with the
// measurements on crystal views counted among them.
#include "ProgramWindowFixture.h"

#include "core/TDisplayObjectList.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TCrystalWindow.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/TDiffractionWindow.h"
#include "image/TArray.h"
#include "imagewindow/TImageWindow.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSpecimen.h"

using namespace simwin;

namespace display_object_commands {

// Each test triggers Edit menu items on fWindow, the window the base fixture provides, and reads
// the effect from its display list. A test starts with the specimen's cell view in that list.
class DisplayObjectCommandsTest : public ProgramWindowTest {
protected:
    void SetUp() override
    {
        // The base runs first because fWindow is used right after it. Automatic erase goes off
        // since the tests show several objects in turn and count on the earlier ones staying in
        // the list.
        ProgramWindowTest::SetUp();
        fWindow->SetAutomaticEraseFlag(false);
    }
    // Adds the object to the window, alone selected.
    TObject* Show(TObject* object)
    {
        fWindow->AddDisplayObject(object);
        return object;
    }
    // The first 'spec' object of the list, or null when there is none or it is not a TSpecimen, so
    // callers check it before use.
    TSpecimen* CellView() const
    {
        return dynamic_cast<TSpecimen*>(fWindow->DisplayObjects()->FindOfType('spec', 0));
    }
};

TEST_F(DisplayObjectCommandsTest, EveryViewKindGetsAWindowOfItsOwnShowingACopy)
{
    // The cases below copy this crystal, so retyping a copy leaves the document's own crystal
    // alone.
    const TCrystal& crystal = *fWindow->Document()->Crystal();
    struct Case {
        const char* what;
        // Runs inside the loop, not when the table is built, so an object joins the window only
        // when its own case is reached.
        std::function<TObject*()> make;
        std::function<void(TWindow*, TObject*)> check;
    };
    // Builds the check for a crystal window. Both arguments are captured by value because the
    // returned lambda runs long after this call has ended.
    auto crystalWindow = [](bool zoneAxis, std::uint32_t kind) {
        return [zoneAxis, kind](TWindow* w, TObject* shown) {
            auto* cw = dynamic_cast<TCrystalWindow*>(w);
            // A failed ASSERT leaves only this lambda; the loop still checks the count and deletes
            // the opened window.
            ASSERT_NE(cw, nullptr);
            ASSERT_NE(cw->Crystal(), nullptr);
            EXPECT_NE(static_cast<TObject*>(cw->Crystal()), shown) << "a copy";
            EXPECT_EQ(cw->Crystal()->GetType(), kind);
            EXPECT_EQ(cw->Crystal()->drawZoneAxis, zoneAxis);
            // The cast is unchecked, so this check fits only cases whose make returns a crystal.
            EXPECT_EQ(cw->Crystal()->basisAtomCount, static_cast<TCrystal*>(shown)->basisAtomCount);
        };
    };
    const Case cases[] = {
        {"specimen view", [&] { return CellView(); }, crystalWindow(true, 'spec')},
        {"crystal view", [&] { return Show(new TCrystal(crystal)); }, crystalWindow(true, 'crys')},
        {"cross-section",
         [&] {
             // Only the type code differs from the crystal view before it, and that alone turns
             // the expected drawZoneAxis to false.
             auto* section = new TCrystal(crystal);
             section->SetType('xsec');
             return Show(section);
         },
         crystalWindow(false, 'xsec')},
        {"diffraction pattern",
         [&] { return Show(new TRecipLattice(new TCrystal(crystal), TRecipLattice::kSAD, true)); },
         [](TWindow* w, TObject* shown) {
             auto* dw = dynamic_cast<TDiffractionWindow*>(w);
             ASSERT_NE(dw, nullptr);
             EXPECT_NE(static_cast<TObject*>(dw->Pattern()), shown) << "a copy";
         }},
        {"simulated image",
         [&] {
             TArray pixels(16, 16, TArray::kReal);
             return Show(new TSImage(pixels, 90.0f));
         },
         [](TWindow* w, TObject* shown) {
             auto* iw = dynamic_cast<TImageWindow*>(w);
             ASSERT_NE(iw, nullptr);
             ASSERT_NE(iw->Image(), nullptr);
             EXPECT_NE(static_cast<TObject*>(iw->Image()), shown) << "a copy";
             EXPECT_EQ(iw->Image()->GetType(), TSImage::kSImageKind);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave their objects in the window, so the selection is cleared to make
        // this case's object the one the command takes.
        fWindow->DeselectAll();
        TObject* shown = c.make();
        ASSERT_NE(shown, nullptr);
        // CellView only finds its object and does not select it, so the selection is set here for
        // every case alike.
        shown->SetSelected(true);
        // Counted after make, so an object just added is included and only the command itself
        // could change the number.
        const int count = fWindow->DisplayObjects()->GetCount();
        // Must be taken before the trigger: the new window is found by comparison with this
        // snapshot.
        const testsupport::TWindowsBefore before;
        ASSERT_TRUE(TriggerItem(fWindow, "actionPlace_Object_In_Window"));
        QCoreApplication::processEvents();
        TWindow* opened = WindowOpenedSince(before, fWindow);
        ASSERT_NE(opened, nullptr);
        c.check(opened, shown);
        EXPECT_EQ(fWindow->DisplayObjects()->GetCount(), count) << "the view stays";
        delete opened;
    }
    // A line has no window of its own.
    fWindow->DeselectAll();
    Show(new TObject)->SetSelected(true);
    EXPECT_FALSE(testsupport::ItemReachable(fWindow, "actionPlace_Object_In_Window"));
}

TEST_F(DisplayObjectCommandsTest, RemoveAnnotationsTakesTheMeasurementsOfTheViewConsidered)
{
    TSpecimen* view = CellView();
    ASSERT_NE(view, nullptr);
    // The next step relies on the view being the only object, so that is pinned down first.
    ASSERT_EQ(fWindow->DisplayObjects()->GetCount(), 1);
    EXPECT_FALSE(testsupport::ItemReachable(fWindow, "actionRemove_Annotations")) << "nothing to remove";

    // The only object: its measurements count although it is not selected.
    view->AddMeasurement(new TObject);
    view->AddMeasurement(new TObject);
    fWindow->DeselectAll();
    ASSERT_TRUE(TriggerItem(fWindow, "actionRemove_Annotations"));
    EXPECT_EQ(view->MeasurementCount(), 0);
    EXPECT_EQ(fWindow->DisplayObjects()->GetCount(), 1) << "the view stays";

    // Of several objects the selected one is considered.
    auto* other = static_cast<TCrystal*>(Show(new TCrystal(*fWindow->Document()->Crystal())));
    other->AddMeasurement(new TObject);
    // The first part left this view with none, so each view now holds one measurement: afterwards
    // 0 here and 1 on the other show that only the selected view was touched.
    view->AddMeasurement(new TObject);
    fWindow->DeselectAll();
    view->SetSelected(true);
    ASSERT_TRUE(TriggerItem(fWindow, "actionRemove_Annotations"));
    EXPECT_EQ(view->MeasurementCount(), 0);
    EXPECT_EQ(other->MeasurementCount(), 1);
}

TEST_F(DisplayObjectCommandsTest, AnnotationItemsAddAndRemoveAnnotations)
{
    const char* const items[] = {"actionAddRectAnnotation", "actionAddLineAnnotation",
                                 "actionAddArrowAnnotation", "actionAddDoubleArrowAnnotation",
                                 "actionAddOvalAnnotation", "actionCircleAnnotation", "actionAddTextAnnotation"};
    // Taken before the first annotation, so that the last check can tell whether the removal took
    // anything else along.
    const int objects = fWindow->DisplayObjects()->GetCount();
    int added = 0;
    for (const char* item : items) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(TriggerItem(fWindow, item));
        // Each item must add exactly one: the count runs from 1 to 7, and an item that adds none
        // or two fails under its own name in the trace.
        EXPECT_EQ(fWindow->CountAnnotations(), ++added);
    }
    ASSERT_TRUE(TriggerItem(fWindow, "actionRemove_Annotations"));
    EXPECT_EQ(fWindow->CountAnnotations(), 0);
    EXPECT_EQ(fWindow->DisplayObjects()->GetCount(), objects) << "the crystal view stays";
}

} // namespace display_object_commands
