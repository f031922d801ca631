// Display, calibration, window-frame, selection, look-up and interaction
// built-ins as scripts call them. Images reach the script through window
// tags; the window layer is a set of recording services and a display list
// without a widget.
#include <QNetworkInterface>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "image/TImageColorTable.h"
#include "overlays/selections/TSelection.h"
#include "core/numerics/TString.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "support/DisplayListHost.h"
#include "BuiltinTestSupport.h"

namespace display_builtins_test {

using namespace builtin_test_support;

// A window: a display list, a frame and a selection, no widget.
class FakeWindow : public testsupport::OwnerListHost {
public:
    // QRect takes left, top, width and height, so this frame covers x 300 to 899 and y 200 to 699.
    // The window position test computes its expected edges from these numbers.
    QRect frame{300, 200, 600, 500};
    // Null stands for no selection. The window owns the object, so a raw pointer taken from here
    // lasts until the next selection is set.
    std::unique_ptr<TObject> selection;
    QString tag;
    int updates = 0;
};

// Carries data both ways. A test fills shown, typedNumber and acceptNumber before it runs a
// script; the services write progressTitle, progressCloses and offeredNumber while the script
// runs.
struct TRecorded {
    // These pointers do not own the images, which belong to the fixture's fOwned.
    std::vector<TImage*> shown; // front first
    QString progressTitle;
    int progressCloses = 0;
    double typedNumber = 0.0;
    bool acceptNumber = false;
    double offeredNumber = 0.0;
};
// Global because the service functions capture nothing and have no other place to keep what they
// saw.
TRecorded gRecorded;

// The result is null both for a null host and for a host of another type. The frame, selection and
// tag getters turn that into their "nothing there" answer.
FakeWindow* Fake(TObjectHost* w) { return dynamic_cast<FakeWindow*>(w); }

TScriptWindowServices FakeServices()
{
    TScriptWindowServices s;
    // For a host that is no FakeWindow the answer is false and *frame is left as it was, so a
    // caller has to look at the result before it reads the frame.
    s.windowFrame = [](TObjectHost* w, QRect* frame) {
        if (!Fake(w))
            return false;
        *frame = Fake(w)->frame;
        return true;
    };
    s.setWindowFrame = [](TObjectHost* w, const QRect& frame) { Fake(w)->frame = frame; };
    s.windowSelection = [](TObjectHost* w) { return Fake(w) ? Fake(w)->selection.get() : nullptr; };
    // Makes a new TSelection on every call and destroys the one before it. Code that holds the old
    // pointer must fetch it again.
    s.setWindowSelection = [](TObjectHost* w, const TDoubleRect& r) { Fake(w)->selection = std::make_unique<TSelection>(r); };
    s.shownImages = [] { return gRecorded.shown; };
    s.windowTag = [](TObjectHost* w) { return Fake(w) ? Fake(w)->tag : QString(); };
    s.updateDisplay = [](TObjectHost* w) { ++Fake(w)->updates; };
    s.openProgress = [](const QString& title) { gRecorded.progressTitle = title; };
    s.closeProgress = [] { ++gRecorded.progressCloses; };
    // The typed number is written even when the answer is false. A built-in that ignored the
    // answer would therefore store it, which the cancel case below would notice.
    s.askNumber = [](const QString&, double initial, double* value) {
        gRecorded.offeredNumber = initial;
        *value = gRecorded.typedNumber;
        return gRecorded.acceptNumber;
    };
    return s;
}

// Swaps the process-wide window services and the tag binder for the fakes around each test and
// keeps the test's images alive until the fixture itself is destroyed. Tests create their images
// through Tagged and refer to them in scripts as A1, A2 and so on.
class DisplayBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRecorded = {};
        // The installed services must be read before the fakes go in; the other way round,
        // TearDown would put the fakes back.
        fOld = ScriptWindowServices();
        SetScriptWindowServices(FakeServices());
        SetScriptWindowTagBinder(BindTaggedImage);
    }
    void TearDown() override
    {
        // The FakeWindow objects are locals of the test body and are already gone when TearDown
        // runs. The images live on in fOwned, so their window pointers are reset here.
        for (TImage* image : fImages)
            image->SetWindow(nullptr);
        // The binder is cleared, not restored to an earlier one, so a later test that wants tags
        // has to set its own.
        SetScriptWindowTagBinder(nullptr);
        SetScriptWindowServices(fOld);
        ClearTaggedImages();
    }
    // A w x h image with pixel value x + 10 y, under tag A<n>, in the window when given.
    TImage* Tagged(int n, int w, int h, FakeWindow* window = nullptr)
    {
        // The fixture owns the image, so the returned pointer stays good for the whole test body.
        // As an example of the fill, pixel (3, 2) holds 3 + 10 * 2 = 23.
        fOwned.push_back(std::make_unique<TImage>(w, h, kPixelFloat32));
        TImage* image = fOwned.back().get();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, float(x + 10 * y));
        // Without a window the image can still be reached by its tag but counts as not displayed,
        // which several cases rely on. Only images with a window need the reset in TearDown.
        if (window) {
            image->SetWindow(window);
            fImages.push_back(image);
        }
        // A second call with the same n points the tag at the new image; the earlier one stays
        // alive in fOwned.
        TaggedImage(n) = image;
        return image;
    }
    TScriptWindowServices fOld;
    std::vector<std::unique_ptr<TImage>> fOwned;
    // The images that were given a window, a subset of fOwned without ownership.
    std::vector<TImage*> fImages;
};

// A1 has a window and A2 has none, so the same calls are tried on a shown and on an unshown image.
// The later scripts build on the state the first one leaves in both.
TEST_F(DisplayBuiltins, PalettesLimitsZoomAndSurveyModeChangeTheVariablesOwnImage)
{
    FakeWindow window;
    TImage* a = Tagged(1, 16, 8, &window);
    TImage* b = Tagged(2, 16, 8);
    // A colour table as an image: the column is the table entry, 0 to 255, and the rows are red,
    // green and blue.
    TImage* lut = Tagged(3, 256, 3);
    for (int i = 0; i < 256; ++i) // 0..1 values: scaled by 65535
        for (int c = 0; c < 3; ++c)
            lut->SetPixel(i, c, c == 0 ? i / 255.0f : 0.0f);
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("number z0 = getzoom(A1)\n"
                                                            "setpalette(A1, \"Lava\")\n"
                                                            "setpalette(A2, \"spectrum\")\n"
                                                            "setlimits(A2, -3, 7)\n"
                                                            "setzoom(A1, 2)\n"
                                                            "number z1 = getmagnification(A1)\n"
                                                            "setsurveymode(A1, 0)\n"
                                                            "number s = getsurveymode(A1)\n"),
                                             {"z0", "z1", "s"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Before any zoom is set the answer is -1. After setzoom(A1, 2), getmagnification reads back
    // the same 2.
    EXPECT_EQ(run.Number("z0"), -1.0f);
    EXPECT_EQ(run.Number("z1"), 2.0f);
    EXPECT_EQ(run.Number("s"), 0.0f);
    EXPECT_EQ(a->GetPaletteKind(), kBlackBodyPalette);
    // The name "spectrum" is expected to end on the gray palette, while "Lava" gives the
    // black-body one.
    EXPECT_EQ(b->GetPaletteKind(), kGrayPalette);
    EXPECT_EQ(b->BlackLevel(), -3.0f);
    EXPECT_GT(window.updates, 0); // the window redrew from the data

    // The mode is rounded: 0.6 is the whole-image mode, 0.4 the cross-hair one.
    const TBuiltinRun rounded = RunBuiltinScript(QStringLiteral("setsurveymode(A1, 0.6)\nnumber s1 = getsurveymode(A1)\n"
                                                                "setsurveymode(A1, 0.4)\nnumber s2 = getsurveymode(A1)\n"),
                                                 {"s1", "s2"});
    ASSERT_TRUE(rounded.completed) << rounded.FirstAlert().toStdString();
    EXPECT_EQ(rounded.Number("s1"), 1.0f);
    EXPECT_EQ(rounded.Number("s2"), 0.0f);

    // A number other than 0..2 leaves the palette as it was.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("setpalette(A1, 7)\nsetclut(A2, A3)\n")).completed);
    EXPECT_EQ(a->GetPaletteKind(), kBlackBodyPalette);
    // Asserted, not just expected, because the lines below dereference the table.
    ASSERT_TRUE(b->GetColorTable());
    EXPECT_EQ(b->GetPaletteKind(), kCustomPalette);
    // The last column of row 0 holds 255 / 255 = 1.0, which becomes 65535. Row 1 is zero
    // throughout, so green stays 0.
    EXPECT_EQ(b->GetColorTable()->Entries()[255].red, 65535);
    EXPECT_EQ(b->GetColorTable()->Entries()[255].green, 0);

    // A complex image is no table: none is set, the display is still rebuilt.
    const int updatesBefore = window.updates;
    // The complex data arrives once in a variable declared compleximage and once in one declared
    // image, so the refusal has to look at the data and not at the declared type.
    const TBuiltinRun complexTable = RunBuiltinScript(QStringLiteral(
        "compleximage c := createcompleximage(256, 3)\nsetclut(A1, c)\n"
        "image z := createcompleximage(256, 3)\nsetclut(A1, z)\n"));
    ASSERT_TRUE(complexTable.completed) << complexTable.FirstAlert().toStdString();
    // A table that had been accepted would have turned the kind into kCustomPalette, as it did for
    // A2 above.
    EXPECT_EQ(a->GetPaletteKind(), kBlackBodyPalette);
    EXPECT_GT(window.updates, updatesBefore);
}

TEST_F(DisplayBuiltins, ScaleAndCalibrationSetSizesAndUnitTexts)
{
    TImage* a = Tagged(1, 200, 100);
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("setscale(A1, 0.5)\n")).completed);
    // The physical size is the pixel count times the scale: 200 * 0.5 = 100 and 100 * 0.5 = 50.
    EXPECT_FLOAT_EQ(a->PhysicalWidth(), 100.0f);
    EXPECT_FLOAT_EQ(a->PhysicalHeight(), 50.0f);
    EXPECT_FLOAT_EQ(a->YScale(), 0.5f);
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("setcalibration(A1, 2, \"abcdefghijklmnopqrst\")\n")).completed);
    // The new scale replaces the old one: 200 * 2 = 400. Multiplying it onto the earlier 0.5 would
    // give 200.
    EXPECT_FLOAT_EQ(a->PhysicalWidth(), 400.0f);
    // The unit text has 20 letters and is cut after the 15th, "o", on both axes alike.
    EXPECT_EQ(a->XUnit(), QStringLiteral("abcdefghijklmno"));
    EXPECT_EQ(a->YUnit(), QStringLiteral("abcdefghijklmno"));
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("setcalibrationunit(A1, 1.5)\n")).completed); // rounds to 2
    EXPECT_EQ(a->XUnit(), QStringLiteral("nm"));
}

TEST_F(DisplayBuiltins, WindowFramesAndSelections)
{
    FakeWindow window;
    Tagged(1, 100, 60, &window);
    Tagged(2, 100, 60);
    // Edges go in the order top, left, bottom, right. The first answers are copied to t0, l0, b0
    // and r0 because the second getselection writes into the same variables.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("number t, l, b, r\n"
                                                            "number had = getselection(A1, t, l, b, r)\n"
                                                            "number t0 = t, l0 = l, b0 = b, r0 = r\n"
                                                            "setwindowposition(A1, 99.5, 49.6)\n"
                                                            "number x, y, w, h\n"
                                                            "getwindowposition(A1, x, y)\n"
                                                            "getwindowsize(A1, w, h)\n"
                                                            "setselection(A1, 10, 20, 50, 80)\n"
                                                            "number has = getselection(A1, t, l, b, r)\n"
                                                            "setwindowposition(A2, 1, 1)\n"),
                                             {"had", "t0", "l0", "b0", "r0", "x", "y", "w", "h", "has", "t", "l", "b", "r"});
    // This also covers the last script line: A2 has no window, and moving it must not stop the
    // script.
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // No selection: 0 and the whole image.
    EXPECT_EQ(run.Number("had"), 0.0f);
    EXPECT_EQ(run.Number("t0"), 0.0f);
    EXPECT_EQ(run.Number("l0"), 0.0f);
    EXPECT_EQ(run.Number("b0"), 60.0f);
    EXPECT_EQ(run.Number("r0"), 100.0f);
    // The left and top edges move (rounded); the right and bottom edges stay.
    EXPECT_EQ(window.frame.left(), 100);
    EXPECT_EQ(window.frame.top(), 50);
    // QRect::right() is left + width - 1, here 899, and bottom() is 699 in the same way. With the
    // left edge now at 100 the width grows from 600 to 800.
    EXPECT_EQ(window.frame.right(), 300 + 600 - 1);
    EXPECT_EQ(window.frame.bottom(), 200 + 500 - 1);
    EXPECT_EQ(run.Number("x"), 100.0f);
    EXPECT_EQ(run.Number("w"), float(window.frame.width()));
    EXPECT_EQ(run.Number("has"), 1.0f);
    EXPECT_EQ(run.Number("t"), 10.0f);
    EXPECT_EQ(run.Number("l"), 20.0f);
    EXPECT_EQ(run.Number("b"), 50.0f);
    EXPECT_EQ(run.Number("r"), 80.0f);

    // A selection beyond the image is cut to it; expandselection takes it all.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("setselection(A1, -5, 10, 30, 500)\n")).completed);
    auto* s = dynamic_cast<TSelection*>(window.selection.get());
    ASSERT_TRUE(s);
    // The image is 100 by 60. The top of -5 is raised to 0 and the right edge of 500 is lowered to
    // 100.
    EXPECT_EQ(s->ObjectRect().top, 0.0);
    EXPECT_EQ(s->ObjectRect().right, 100.0);
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("expandselection(A1)\n")).completed);
    // Fetched anew because setting a selection replaces the object, so the earlier pointer may no
    // longer be valid.
    s = dynamic_cast<TSelection*>(window.selection.get());
    EXPECT_EQ(s->ObjectRect().left, 0.0);
    EXPECT_EQ(s->ObjectRect().bottom, 60.0);
}

// The two images differ in width, 8 against 4, so the width a script reports tells which image a
// look-up returned.
TEST_F(DisplayBuiltins, ImagesAreFoundByNameFileNameAndWindowTag)
{
    FakeWindow w1, w2;
    w1.tag = QStringLiteral("A1");
    w2.tag = QStringLiteral("A2");
    TImage* front = Tagged(1, 8, 8, &w1);
    TImage* other = Tagged(2, 4, 4, &w2);
    front->SetName(QStringLiteral("front"));
    other->SetName(QStringLiteral("lattice"));
    // The image name has no extension, so the script's "LATTICE.Tif" can match only through this
    // file name.
    other->SetFilePath(QStringLiteral("/data/lattice.tif"));
    gRecorded.shown = {front, other};
    TaggedImage(1) = TaggedImage(2) = nullptr; // reached only through the look-ups
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("image f := getfrontimage()\n"
                                                            "number fw = f.width()\n"
                                                            "image n := getnamedimage(\"LATTICE.Tif\")\n"
                                                            "number nw = n.width()\n"
                                                            "number e1 = doesimageexist(\"lattice\")\n"
                                                            "number e2 = doesimageexist(\"Lattice\")\n"
                                                            "image t := getimagewithtag(\"a2\")\n"
                                                            "number tw = t.width()\n"
                                                            "image u := getnumberedimage(1)\n"
                                                            "number uw = u.width()\n"
                                                            "image v := getnumberedimage(1.5)\n"
                                                            "number vw = v.width()\n"),
                                             {"fw", "nw", "e1", "e2", "tw", "uw", "vw"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("fw"), 8.0f);
    EXPECT_EQ(run.Number("nw"), 4.0f);
    EXPECT_EQ(run.Number("e1"), 1.0f);
    EXPECT_EQ(run.Number("e2"), 1.0f); // letter case is ignored, for the file name too
    EXPECT_EQ(run.Number("tw"), 4.0f);
    EXPECT_EQ(run.Number("uw"), 8.0f);
    EXPECT_EQ(run.Number("vw"), 4.0f); // 1.5 rounds to window A2
    // What is found is the window's image itself: a change reaches the window.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("image g := getnamedimage(\"lattice\")\ng[0, 0] = 99\n")).completed);
    // The pixel was 0 from the fill in Tagged; the 99 arrives because := binds g to the found
    // image instead of copying it.
    EXPECT_EQ(other->GetPixelValue(0, 0), 99.0f);

    // With no image shown there is no front image to return, so getfrontimage has to stop the
    // script.
    gRecorded.shown.clear();
    const TStopCase stops[] = {{"image f := getfrontimage()\n", "No (or undefined) front image window"}};
    ExpectScriptsStop(stops);
    // Alert first, then the run stops.
    const TStopCase alerted[] = {
        {"image n := getnamedimage(\"none\")\n", "The image 'none' does not exist"},
        {"image n := getnumberedimage(3)\n", "The image 'A3' does not exist"},
        {"image n := getnumberedimage(2.5)\n", "The image 'A3' does not exist"},
        {"image a\nnumber k = getimagewithtag(a, 2)\n", "Second argument is not of type STRING"},
    };
    // The specific message has to be the first alert, with the general execution error somewhere
    // among the alerts. The 2.5 case asks for A3, so halves round up and not to the even number,
    // which 1.5 alone could not show.
    for (const TStopCase& c : alerted) {
        const TBuiltinRun stopped = RunBuiltinScript(QString::fromLatin1(c.script));
        EXPECT_FALSE(stopped.completed) << c.script;
        EXPECT_EQ(stopped.FirstAlert(), QLatin1String(c.message)) << c.script;
        EXPECT_TRUE(stopped.alerts.join('|').contains(QStringLiteral("Script Execution Error"))) << c.script;
    }
}

TEST_F(DisplayBuiltins, ProgressNumberEntryKeysAndTheMachineAddress)
{
    // The answers must be in place before the script runs, since askNumber reads them during the
    // run.
    gRecorded.acceptNumber = true;
    gRecorded.typedNumber = 7.5;
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("openandsetprogresswindow(\"Working\", \"\", \"\")\n"
                                                            "number w = 3\n"
                                                            "number ok = getnumber(\"Width\", w)\n"
                                                            "number v\n"
                                                            "number ok2 = getnumber(\"Value\", 4, v)\n"
                                                            "closeprogresswindow()\n"
                                                            "number sp = spacedown()\n"
                                                            "number sh = shiftdown()\n"
                                                            "getmacaddress()\n"),
                                             {"ok", "w", "ok2", "v", "sp", "sh"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(gRecorded.progressTitle, QStringLiteral("Working"));
    EXPECT_EQ(gRecorded.progressCloses, 1);
    EXPECT_EQ(run.Number("ok"), 1.0f);
    EXPECT_EQ(run.Number("w"), 7.5f);
    // Only the last offer is recorded, so this 4 comes from the second getnumber. The two-argument
    // form has no separate default and offers the variable's own value, as the cancel case shows
    // with 3.
    EXPECT_EQ(gRecorded.offeredNumber, 4.0); // the three-argument form offers its default
    EXPECT_EQ(run.Number("v"), 7.5f);
    EXPECT_EQ(run.Number("sp"), 0.0f);
    EXPECT_EQ(run.Number("sh"), 0.0f);
    // One log line per interface of this machine, in the system's order.
    QString lines;
    // Built from the same system list and searched for as one block, so a missing, changed or
    // reordered line fails. On a machine without interfaces the text is empty and the check
    // passes.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        lines += QStringLiteral("Network Interface name: ") + i.name() + QStringLiteral("  MAC address: ") +
                 i.hardwareAddress() + QLatin1Char('\n');
    EXPECT_TRUE(run.log.contains(lines)) << run.log.toStdString();

    // Cancel leaves the variable and answers 0.
    gRecorded.acceptNumber = false;
    // typedNumber is still 7.5 here, so w keeps its 3 only if the built-in respects the refusal.
    const TBuiltinRun cancelled = RunBuiltinScript(QStringLiteral("number w = 3\nnumber ok = getnumber(\"Width\", w)\n"),
                                                   {"ok", "w"});
    EXPECT_EQ(cancelled.Number("ok"), 0.0f);
    EXPECT_EQ(cancelled.Number("w"), 3.0f);
    EXPECT_EQ(gRecorded.offeredNumber, 3.0);
}

// An image shown nowhere opens a window only for the line plot (mode 4);
// the complex line plot of mode 7 only sets its display type.
TEST_F(DisplayBuiltins, OnlyTheLinePlotModeOpensAWindowForAnUnshownImage)
{
    static int opened = 0;
    // The initialiser of a static runs once per process, so the count is reset for a repeated run
    // of this test.
    opened = 0;
    const TImageWindowHooks saved = ImageWindowHooks();
    // Starts from a copy so that the other hooks keep working and only the opening of windows is
    // replaced.
    TImageWindowHooks counting = saved;
    counting.openWindow = [](TImage*) { ++opened; };
    SetImageWindowHooks(counting);
    const TBuiltinRun run = RunBuiltinScript(
        QStringLiteral("compleximage c := complex(createimage(8, 1, icol), createimage(8, 1, 1))\n"
                       "compleximage d := c\nsetdisplaytype(c, 7)\nsetdisplaytype(d, 4)\n"),
        {"c", "d"});
    // Put back before the assertions: a failing ASSERT returns from the test at once and would
    // leave the counting hook installed for later tests.
    SetImageWindowHooks(saved);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["c"] && run["c"]->Image());
    EXPECT_EQ(run["c"]->Image()->GetDisplayType(), kComplexLinePlotDisplay);
    EXPECT_EQ(opened, 1); // only d, by mode 4
}

TEST_F(DisplayBuiltins, DisplayTypeChangesAndWrongArgumentsStop)
{
    // Created without a window on purpose; the setselection case below needs an image that is not
    // displayed.
    TImage* a = Tagged(1, 16, 8);
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("setdisplaytype(A1, \"Line and Complex\")\n"
                                                            "setdisplaytype(A1, 3)\n"
                                                            "setdisplaytype(A1, \"argand\")\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // "Line" is found before "Complex"; RGB only logs; Argand needs complex data.
    EXPECT_EQ(a->GetDisplayType(), kLinePlotDisplay);
    EXPECT_TRUE(run.log.contains(QStringLiteral("The mode RGB is currently unsupported")));
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("setdisplaytype(A1, 5)\n")).completed);
    EXPECT_EQ(a->GetDisplayType(), kTableDisplay);

    // A height of 1 makes A2 the one-dimensional image for the cases that refuse such data, while
    // A1 stays two-dimensional.
    Tagged(2, 16, 1);
    const TStopCase stops[] = {
        {"showimage()\n", "Wrong number of arguments to ShowImage(image)"},
        {"number n = 3\nshowimage(n)\n", "Argument n to showimage is not an image"},
        {"image e\nshowimage(e)\n", "The Image e does not exist"},
        {"setpalette(A1)\n", "Wrong number of arguments to 'SetPalette(image,number)'"},
        {"setpalette(A2, 1)\n", "SetPalette is not implemented on a 1D image"},
        {"setzoom(A2, 2)\n", "SetMagnification is not implemented on a 1D image"},
        {"setselection(A1, 0, 0, 4, 4)\n", "SetSelection: The Image a1 is not displayed"},
        {"number t\ngetselection(A1, t, t, t)\n", "Wrong number of arguments to 'getselection(image,number,number,number,number)'"},
        {"setscale(A1, 0)\n", "SetScale: the scale must be above 0"},
        {"setcalibration(A1)\n", "Wrong number of arguments to 'setcalibration(image,number)'"},
        {"printimage(3)\n", "Argument arg to PrintImage is not an image"},
        {"surface(A2)\n", "Surface is not implemented on a 1D image"},
        {"number w\nnumber k = getnumber(\"x\")\n", "Wrong number of arguments to GetNumber"},
        {"openandsetprogresswindow(\"a\")\n", "Wrong number of arguments to OpenAndSetProgressWindow(string,string,string)"},
    };
    ExpectScriptsStop(stops);
    // With one argument that argument is read as the unit number, named as a computed value is.
    const TBuiltinRun unit = RunBuiltinScript(QStringLiteral("setcalibrationunit(A1)\nnumber after = 1\n"), {"after"});
    ASSERT_EQ(unit.alerts.size(), 1);
    EXPECT_EQ(unit.alerts[0], QStringLiteral("Variable 'arg' is expected to be of type NUMBER"));
    // The variable would hold 1 if the script had gone past the failing call.
    EXPECT_NE(unit.Number("after"), 1.0f); // the run ended there
}

} // namespace display_builtins_test
