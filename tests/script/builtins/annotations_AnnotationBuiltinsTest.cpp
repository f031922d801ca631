// Annotations made, found, changed and removed by scripts in a window's
// display list (a list without a widget). Numbers follow the list's count,
// so other display objects of the window count too.
#include <gtest/gtest.h>

#include <memory>

#include "image/TImage.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationTextRect.h"
#include "overlays/annotations/TScaleMarker.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "support/DisplayListHost.h"
#include "BuiltinTestSupport.h"

namespace annotation_builtins_test {

using namespace builtin_test_support;

class AnnotationBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        fShown = std::make_unique<TImage>(64, 48, kPixelFloat32);
        fHidden = std::make_unique<TImage>(64, 48, kPixelFloat32);
        // Only fShown gets a window. fHidden stays without one, so scripts that use A2 take the
        // paths for an image that is not displayed.
        fShown->SetWindow(&fWindow);
        TaggedImage(1) = fShown.get();
        TaggedImage(2) = fHidden.get();
        // Scripts can name A1 and A2 only while this binder is installed. It looks the tags up in
        // the slots filled just above.
        SetScriptWindowTagBinder(BindTaggedImage);
    }
    void TearDown() override
    {
        // The binder and the tag slots are global and outlive the fixture, while the images are
        // freed with it. Both are reset here so that no later test can reach a dead image through
        // a tag.
        SetScriptWindowTagBinder(nullptr);
        fShown->SetWindow(nullptr);
        ClearTaggedImages();
    }
    // The head of the list is the newest object. The cast gives null for an empty list or a head
    // that is no annotation, so callers assert the result before using it.
    TAnnotation* Newest() { return dynamic_cast<TAnnotation*>(fWindow.list.GetHead()); }
    // Declared before the images, so it is destroyed after them.
    testsupport::OwnerListHost fWindow;
    std::unique_ptr<TImage> fShown, fHidden;
};

TEST_F(AnnotationBuiltins, NumbersFollowTheDisplayListAndNameTheNewest)
{
    // The plain object takes up a place in the list, so the first annotation gets number 2 rather
    // than 1. It is still left out of countannotations, which gives 2 below for a list of three
    // objects.
    fWindow.AddDisplayObject(new TObject); // another object of the window (a selection, a peak list)
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("number a = createboxannotation(A1, 1, 2, 10, 20)\n"
                                                            "number b = createboxannotation(A1, 5, 5, 15, 25)\n"
                                                            "deleteannotation(A1, a)\n"
                                                            "number c = createlineannotation(A1, 1, 1, 30, 40)\n"
                                                            "number n = countannotations(A1)\n"
                                                            "number newest = getnthannotationid(A1, 1)\n"
                                                            "number none = getnthannotationid(A1, 3)\n"
                                                            "number va = validannotation(A1, a)\n"
                                                            "number kind = annotationtype(A1, c)\n"),
                                             {"a", "b", "c", "n", "newest", "none", "va", "kind"});
    // A script that stopped early leaves its variables uncopied and Number would give NaN, so
    // completion is asserted first, with the alert as the explanation.
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("a"), 2.0f);
    EXPECT_EQ(run.Number("b"), 3.0f);
    // After a deletion the count repeats a number: it names the newer one.
    EXPECT_EQ(run.Number("c"), 3.0f);
    // The annotations b and c remain, and both carry number 3. Asking for the third newest
    // therefore finds nothing and gives 0, and number 2 went away with a.
    EXPECT_EQ(run.Number("n"), 2.0f);
    EXPECT_EQ(run.Number("newest"), 3.0f);
    EXPECT_EQ(run.Number("none"), 0.0f);
    EXPECT_EQ(run.Number("va"), 0.0f);
    // Script numbers are floats, and a four-character code needs more bits than a float holds. The
    // expected code goes through the same conversion so that both sides round alike.
    EXPECT_EQ(run.Number("kind"), float(std::uint32_t('anln')));
    ASSERT_TRUE(Newest());
    EXPECT_EQ(Newest()->GetShape(), TAnnotation::kLine);
}

// A labelled rectangle that a pattern window placed is told apart from a box
// and takes the font family and size a script gives it.
TEST_F(AnnotationBuiltins, LabelledRectanglesHaveTheirOwnKindAndTakeAFont)
{
    // Built in C++ and added straight to the list, so the script has to find its number with
    // getnthannotationid. The raw pointer is kept to read the font and size after the run.
    auto* label = new TAnnotationTextRect(QStringLiteral("200"), QPointF(4, 4), QPointF(10, 10));
    fWindow.AddDisplayObject(label);
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("number id = getnthannotationid(A1, 1)\n"
                                                            "number kind = annotationtype(A1, id)\n"
                                                            "setannotationfont(A1, id, \"Courier\")\n"
                                                            "setannotationsize(A1, id, 20.7)\n"),
                                             {"kind"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("kind"), float(std::uint32_t('atxr')));
    EXPECT_EQ(label->FontFamily(), QStringLiteral("Courier"));
    EXPECT_EQ(label->TextSize(), 20); // truncated
}

TEST_F(AnnotationBuiltins, RangesColoursKindsAndTextForms)
{
    // Boxes take top, left, bottom, right, so 48, 64 is the bottom right corner of the image. The
    // text forms take x before y. The circles at 3 with radius 5 would reach -2, and the one at 62
    // also crosses a border, so n counts only the first box.
    const TBuiltinRun run = RunBuiltinScript(
        QStringLiteral("number whole = createboxannotation(A1, 0, 0, 48, 64)\n"
                       "createboxannotation(A1, -1, 0, 10, 10)\n"
                       "print(\"after\")\n"
                       "createcircleannotation(A1, 3, 20, 5)\n"
                       "createcircleannotation(A1, 3, 20, -5.4)\n"
                       "createfilledcircleannotation(A1, 62, 20, -4.6)\n"
                       "number n = countannotations(A1)\n"
                       "number yellow = createboxannotation(A1, 10, 20, 30, 40, 1)\n"
                       "number w1 = createarrowannotation(A1, 1, 1, 5, 5)\n"
                       "number w2 = createdoublearrowannotation(A1, 1, 1, 5, 5)\n"
                       "number t1 = annotationtype(A1, w1)\n"
                       "number t2 = annotationtype(A1, w2)\n"
                       "number tx1 = createtextannotation(A1, \"label\", 10, 20)\n"
                       "number tx2 = createtextannotation(A1, 10, 20, \"label\", 15.5, 0, 0, 1)\n"
                       "number l, t, r, b\n"
                       "getannotationrect(A1, tx1, t, l, b, r)\n"),
        {"whole", "n", "yellow", "t1", "t2", "tx1", "tx2", "l", "t"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("whole"), 1.0f); // the full image, edges included, is inside
    // Outside: one logged line and the run goes on; a circle across the border makes nothing.
    EXPECT_TRUE(run.log.contains(QStringLiteral("Annotation [-1,0,10,10] is not within the image\n"))) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("after")));
    EXPECT_EQ(run.Number("n"), 1.0f);
    // Only red was given: green stays from the default.
    TObject* object = nullptr;
    // An annotation's number is stored in its user data, so the box is found by walking from the
    // newest object to the oldest. Nothing is deleted in this script, so the number is unique. If
    // no object matches, the pointer stays null and the assertion below fails.
    for (auto* node = fWindow.list.GetHeadNode(); node; node = node->older)
        if (reinterpret_cast<std::intptr_t>(node->object->GetUserData()) == std::intptr_t(run.Number("yellow")))
            object = node->object;
    auto* yellow = dynamic_cast<TAnnotation*>(object);
    ASSERT_TRUE(yellow);
    EXPECT_EQ(yellow->Color(), QColor::fromRgbF(1, 1, 0));
    // The two arrow kinds read the same as single-precision numbers.
    EXPECT_NE(std::uint32_t('arw1'), std::uint32_t('arw2'));
    // Near 1.6 billion neighbouring floats are 128 apart, so two codes that differ by one in the
    // last character become the same number. A script cannot tell the two arrow kinds apart by
    // annotationtype.
    EXPECT_EQ(run.Number("t1"), run.Number("t2"));
    // Both text forms put the text's baseline start at (10, 20).
    EXPECT_EQ(run.Number("l"), 10.0f);
    EXPECT_EQ(run.Number("t"), 20.0f);
    // The rectangle read above belongs to tx1. The newest object is tx2, made by the form that
    // also takes a size and a colour, so the checks from here on cover that second form.
    auto* text = Newest();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetShape(), TAnnotation::kText);
    EXPECT_EQ(text->Text(), QStringLiteral("label"));
    EXPECT_EQ(text->PointA(), QPointF(10, 20));
    // Creation rounds the size, whereas setannotationsize truncates it, as 20.7 becoming 20 shows
    // in the labelled rectangle test.
    EXPECT_EQ(text->TextSize(), 16); // 15.5 rounds up
    EXPECT_EQ(text->Color(), QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(text->FontFamily(), QStringLiteral("Times"));
}

TEST_F(AnnotationBuiltins, ScaleBarIsOneUnitLongAtTheCentre)
{
    // At 0.05 nm per pixel one unit covers 1 / 0.05 = 20 pixels, which is the bar length expected
    // below.
    fShown->SetScale(0.05f, 0.05f);
    fShown->SetCalibrationUnit(kUnitNanometre);
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("number id = createscalebar(A1)\n"
                                                            "number kind = annotationtype(A1, id)\n"),
                                             {"id", "kind"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    auto* bar = dynamic_cast<TScaleMarker*>(fWindow.list.GetHead());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Length(), 20);
    EXPECT_EQ(bar->Label(), QStringLiteral("1nm"));
    EXPECT_EQ(bar->TextSize(), 18);
    EXPECT_EQ(bar->Orientation(), 0);
    // The midpoint of the two ends must be the image centre, 64 / 2 and 48 / 2.
    EXPECT_EQ(0.5 * (bar->Start() + bar->End()), QPointF(32, 24));
    EXPECT_EQ(run.Number("kind"), float(std::uint32_t('mrkr')));

    // Vertical on 1 (1.7 truncated); any other orientation leaves the bar
    // horizontal and the script goes on.
    const TBuiltinRun more = RunBuiltinScript(QStringLiteral("createscalebar(A1, 1.7)\n"
                                                             "createscalebar(A1, 3)\n"
                                                             "createscalebar(A1, -2)\n"
                                                             "print(\"after\")\n"));
    ASSERT_TRUE(more.completed) << more.FirstAlert().toStdString();
    EXPECT_TRUE(more.log.contains(QLatin1String("after")));
    const int orientations[] = {1, 0, 0}; // in the order made, after the first bar
    for (int i = 0; i < 3; ++i) {
        // Get counts from the oldest object, the opposite end from GetHead. Index 0 is the bar of
        // the first run, so the three new ones are at 1 to 3.
        auto* made = dynamic_cast<TScaleMarker*>(fWindow.list.Get(i + 1));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->Orientation(), orientations[i]) << i;
        EXPECT_EQ(made->Length(), 20);
    }
}

// Any x scale gives a bar and the script goes on: one unit rounded, kept
// between 1 pixel and the image's longer side (64).
TEST_F(AnnotationBuiltins, ScaleBarForUnitsUnderAPixelOrPastTheImage)
{
    const struct {
        float scale;
        int length;
    } cases[] = {{2.0f, 1}, {5.0f, 1}, {0.02f, 50}, {0.004f, 64}, {0.0f, 64}, {-1.0f, 1}};
    // The length is 1 / scale before the limits apply: 2 gives 0.5 and is raised to 1, 0.02 gives
    // 50, and 0.004 gives 250 and is cut to 64. A zero scale ends at the upper limit and a
    // negative one at the lower.
    for (const auto& c : cases) {
        fShown->SetScale(c.scale, c.scale);
        const TBuiltinRun run = RunBuiltinScript(QStringLiteral("number id = createscalebar(A1)\nnumber after = 1\n"),
                                                 {"after"});
        ASSERT_TRUE(run.completed) << c.scale << ": " << run.FirstAlert().toStdString();
        EXPECT_EQ(run.Number("after"), 1.0f);
        // Bars from earlier passes stay in the list, so the head is read again each time to get
        // the one just made.
        auto* bar = dynamic_cast<TScaleMarker*>(fWindow.list.GetHead());
        ASSERT_TRUE(bar) << c.scale;
        EXPECT_EQ(bar->Length(), c.length) << c.scale;
    }
}

TEST_F(AnnotationBuiltins, ChangesToExistingAnnotations)
{
    // The offset is x then y, while rectangles are top, left, bottom, right. Moving 10, 10, 20, 30
    // by 5 and -2 therefore gives 8, 15, 18, 35. The rectangle is read before moveannotation
    // replaces it.
    const TBuiltinRun run = RunBuiltinScript(
        QStringLiteral("number id = createovalannotation(A1, 10, 10, 20, 30)\n"
                       "selectannotation(A1, id)\n"
                       "number sel = isannotationselected(A1, id)\n"
                       "offsetannotation(A1, id, 5, -2)\n"
                       "number t, l, b, r\n"
                       "getannotationrect(A1, id, t, l, b, r)\n"
                       "moveannotation(A1, id, 1, 2, 3, 4)\n"
                       "setannotationcolor(A1, id, 0, 0, 1)\n"
                       "deselectannotation(A1, id)\n"
                       "number sel2 = isannotationselected(A1, id)\n"),
        {"sel", "sel2", "t", "l", "b", "r"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("sel"), 1.0f);
    EXPECT_EQ(run.Number("sel2"), 0.0f);
    EXPECT_EQ(run.Number("t"), 8.0f);
    EXPECT_EQ(run.Number("l"), 15.0f);
    EXPECT_EQ(run.Number("b"), 18.0f);
    EXPECT_EQ(run.Number("r"), 35.0f);
    TAnnotation* oval = Newest();
    ASSERT_TRUE(oval);
    // Points hold x first, so top 1 and left 2 become (2, 1), and bottom 3 and right 4 become (4,
    // 3).
    EXPECT_EQ(oval->PointA(), QPointF(2, 1));
    EXPECT_EQ(oval->PointB(), QPointF(4, 3));
    EXPECT_EQ(oval->Color(), QColor::fromRgbF(0, 0, 1));

    // Font and size reach texts only.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("number t = createtextannotation(A1, \"x\", 5, 5)\n"
                                                "setannotationfont(A1, t, \"Helvetica\")\n"
                                                "setannotationsize(A1, t, 30)\n"
                                                "number o = createovalannotation(A1, 1, 1, 4, 4)\n"
                                                "setannotationsize(A1, o, 30)\n"))
                    .completed);
    // With indexes running from the oldest, count - 1 is the oval just made and count - 2 the text
    // before it.
    auto* text = dynamic_cast<TAnnotation*>(fWindow.list.Get(fWindow.list.GetCount() - 2)); // the one before the oval
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetShape(), TAnnotation::kText);
    EXPECT_EQ(text->FontFamily(), QStringLiteral("Helvetica"));
    EXPECT_EQ(text->TextSize(), 30);
    // Setting a size on an oval is accepted without stopping the script, and the size stays at 12.
    EXPECT_EQ(Newest()->TextSize(), 12); // the oval keeps its own

    // Backgrounds, faces and justification are taken and change nothing, so
    // older scripts run on.
    const int count = fWindow.list.GetCount();
    const TBuiltinRun older = RunBuiltinScript(QStringLiteral("number t = createtextannotation(A1, \"y\", 6, 6)\n"
                                                              "setannotationbackground(A1, 1, 0)\n"
                                                              "setannotationface(1)\n"
                                                              "setannotationface()\n"
                                                              "setannotationjustification(\"center\")\n"
                                                              "print(\"after\")\n"));
    ASSERT_TRUE(older.completed) << older.FirstAlert().toStdString();
    EXPECT_TRUE(older.alerts.isEmpty());
    EXPECT_TRUE(older.log.contains(QLatin1String("after")));
    // Only the text was added. The background, face and justification calls must neither create an
    // object nor raise an alert.
    ASSERT_EQ(fWindow.list.GetCount(), count + 1);
    EXPECT_EQ(Newest()->GetShape(), TAnnotation::kText);
}

TEST_F(AnnotationBuiltins, AnImageInNoWindowHasNoneAndBadCallsStop)
{
    // For an image in no window, making a box does nothing and the questions answer 0, so the
    // script runs to its end. Making a text or setting a rectangle on the same image stops the
    // script, as the table below shows.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("createboxannotation(A2, 1, 1, 5, 5)\n"
                                                            "number n = countannotations(A2)\n"
                                                            "number k = annotationtype(A2, 1)\n"),
                                             {"n", "k"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("n"), 0.0f);
    EXPECT_EQ(run.Number("k"), 0.0f);
    // The box meant for A2 must not land in the window of A1 either.
    EXPECT_EQ(fWindow.list.GetCount(), 0);

    // Texts are matched character for character, including case, so a reworded message must be
    // changed here too. Lines and ovals are stricter than boxes: a bottom of 48 on the 48 pixel
    // high image stops them, while a box may touch that edge. The window is not emptied between
    // cases, so mind the order when adding one that creates something.
    const TStopCase stops[] = {
        {"createboxannotation(A1, 1, 1, 5)\n", "Wrong number of arguments to CreateBoxAnnotation(image,top,left,bottom,right"},
        {"number x = 1\ncreatecircleannotation(x, 1, 1, 1)\n", "First argument to CreateCircleAnnotationq is not an image"},
        {"image e\ncountannotations(e)\n", "The Image e does not exist"},
        {"createlineannotation(A1, 0, 0, 48, 64)\n", "Annotation [0,0,48,64] is not within the image"},
        {"createovalannotation(A1, 0, 0, 48, 10)\n", "Annotation [0,0,48,10] is not within image"},
        {"createtextannotation(A2, \"t\", 1, 1)\n", "The Image a2 does not exist"},
        {"createtextannotation(A1, 70, 1, \"t\")\n", "Annotation [70,1] is not within the image"},
        {"setannotationcolor(A1, 9, 1, 0, 0)\n", "Annotation with specified ID does not exist"},
        {"number i = createboxannotation(A1, 1, 1, 5, 5)\nsetannotationcolor(A1, i, \"red\", 0, 0)\n",
         "Third, fourth and fifth argument to SetAnnotationColor"},
        {"setannotationbackground(A1, 1)\n", "Wrong number of arguments to SetAnnotationBackground(image,number,number)"},
        {"setannotationrect(A2, 1, 0, 0, 1, 1)\n", "SetAnnotation: The Image a2 is not displayed"},
        {"number t\ngetannotationrect(A1, 1, t, t, t, 3)\n", "Argument 6 to GetAnnotationRect must be a variable"},
    };
    // This is the array version from BuiltinTestSupport.h, which also requires the alert to
    // contain a line reference.
    ExpectScriptsStop(stops);
}

} // namespace annotation_builtins_test
