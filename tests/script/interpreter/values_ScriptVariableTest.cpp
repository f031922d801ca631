// The value record: construction, release, guarded references, the number
// reader and the two assignments.
#include <gtest/gtest.h>

#include <cmath>

#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "image/ImageCounters.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

namespace values_record_test {

// Makes an image whose pixel i, counted in storage order, holds i + offset, so a pixel's value
// tells where it came from. In a 4 wide image, pixel (1, 2) is 4 * 2 + 1 = 9. The caller owns the
// returned pointer until a record adopts it.
TImage* RampImage(int w, int h, float offset = 0.0f)
{
    std::vector<float> v(std::size_t(w) * h);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i) + offset;
    return new TImage(w, h, kPixelFloat32, v.data(), 90.0f);
}

// A record without a string object gives a null QString. Qt compares that as equal to an empty
// one, so this helper cannot tell a missing text from an empty text.
QString StringOf(const TScriptVariable& v)
{
    return v.String() ? v.String()->ToQString() : QString();
}

// Runs f once and turns its outcome into one string. The prefix keeps the two exception types
// apart, so a test checks the kind of error along with its message; "none" means that f returned
// normally. Exceptions of other types pass through and fail the test.
template <class F>
QString ThrownText(F&& f)
{
    try {
        f();
    } catch (const TScriptException& e) {
        return QStringLiteral("text:") + e.Message();
    } catch (const TScriptRuntimeError& e) {
        return QStringLiteral("run:") + e.Message();
    }
    return QStringLiteral("none");
}

} // namespace values_record_test

using namespace values_record_test;

TEST(ScriptValueRecord, ConstructorsNameAndDefaults)
{
    const TScriptVariable plain;
    EXPECT_EQ(plain.Name(), QByteArray("arg"));
    EXPECT_TRUE(plain.IsTemporary());
    EXPECT_EQ(plain.Type(), kScriptUntyped);
    EXPECT_TRUE(plain.HoldsValue()); // the int cell holding 0

    // The name is stored in lower case, and giving one makes the record a named variable instead
    // of a temporary. An image variable starts without an image.
    const TScriptVariable named("MyImg", kScriptImage);
    EXPECT_EQ(named.Name(), QByteArray("myimg"));
    EXPECT_FALSE(named.IsTemporary());
    EXPECT_FALSE(named.HoldsValue());

    // Names are cut to the field, never written past it.
    const TScriptVariable longName(QString(100, QLatin1Char('X')), kScriptNumber);
    // 100 characters go in and kScriptNameLength come out, so two long names that differ after
    // that point become the same name.
    EXPECT_EQ(longName.Name().size(), kScriptNameLength);

    struct Default {
        int type;
        bool holds;
    };
    // Images, volumes, masks and void start empty, while the other types listed hold a value from
    // construction on. The first entry spells out Default because the list's element type is
    // deduced from it; a bare braced pair has no type of its own.
    for (const Default d : {Default{kScriptInt, true}, {kScriptNumber, true}, {kScriptComplex, true},
                            {kScriptString, true}, {kScriptImage, false}, {kScriptImage3D, false},
                            {kScriptVector, true}, {kScriptMatrix, true}, {kScriptImageStack, true},
                            {kScriptMicroscope, true}, {kScriptMask, false}, {kScriptVoid, false}}) {
        const TScriptVariable v(d.type);
        EXPECT_EQ(v.Type(), d.type);
        EXPECT_EQ(v.HoldsValue(), d.holds) << d.type;
    }
}

TEST(ScriptValueRecord, ImagesAreReleasedOnceAndReferencesNever)
{
    // Counting relative to the images already alive keeps the test independent of what ran before
    // it. The inner block makes the destructors run before the final count.
    const int before = LiveImageCount();
    {
        TScriptVariable a("a", kScriptImage);
        a.AdoptImage(RampImage(4, 3));
        TScriptVariable copy(a); // a full copy
        EXPECT_NE(copy.Image(), a.Image());
        EXPECT_EQ(LiveImageCount(), before + 2);

        TScriptVariable target("t", kScriptUntyped);
        TScriptVariable temporary(kScriptImage);
        temporary.AdoptImage(RampImage(4, 3));
        // The pointer is noted before the take-over, because the temporary is empty afterwards and
        // could no longer tell which image it held.
        TImage* moved = temporary.Image();
        target.AssignFromTemporary(temporary);
        EXPECT_EQ(target.Image(), moved); // moved, not copied
        EXPECT_FALSE(temporary.HoldsValue());
        // The three are the images of a, its copy and target. A take-over that copied and kept the
        // original would make it four.
        EXPECT_EQ(LiveImageCount(), before + 3);

        // Clearing releases the owned image at once, without waiting for the destructor, and also
        // resets the type to untyped.
        ClearScriptVariable(copy);
        EXPECT_EQ(copy.Type(), kScriptUntyped);
        EXPECT_EQ(LiveImageCount(), before + 2);

        // A reference leaves its object alone.
        std::unique_ptr<TImage> owned(RampImage(2, 2));
        TScriptVariable ref("r", kScriptImage);
        // The unique_ptr stays the owner and is declared before the record, so it is destroyed
        // after it. Reading the width after the clear shows that the image is still there.
        ref.ReferenceImage(owned.get());
        EXPECT_TRUE(ref.IsReference());
        ClearScriptVariable(ref);
        EXPECT_FALSE(ref.HoldsValue());
        EXPECT_EQ(owned->Width(), 2);
    }
    EXPECT_EQ(LiveImageCount(), before);
}

TEST(ScriptValueRecord, ImageDeletedElsewhereReadsAsGone)
{
    // A window closing deletes the image it owns; the variable bound to it
    // must then hold nothing rather than freed memory.
    auto* image = RampImage(3, 3);
    TScriptVariable bound("a1", kScriptImage);
    // The record gets the image by reference, so the test itself deletes it. That deletion has to
    // be noticed by the record, whose pointer then reads as null.
    bound.ReferenceImage(image);
    ASSERT_EQ(bound.Image(), image);
    delete image;
    EXPECT_EQ(bound.Image(), nullptr);
    EXPECT_FALSE(bound.HoldsValue());
    TScriptVariable two(kScriptNumber);
    two.SetNumber(2.0f);
    // Using the variable afterwards gives the ordinary script error for a missing image, with the
    // variable's name in it.
    EXPECT_EQ(ThrownText([&] { bound *= two; }), QStringLiteral("run:The Image a1 does not exist"));
    ClearScriptVariable(bound); // nothing freed twice
}

TEST(ScriptValueRecord, NumberReaderMessages)
{
    TScriptVariable i(kScriptInt);
    i.SetInt(7);
    EXPECT_EQ(GetNumberArgument(i), 7.0f);

    // The line source supplies the number and text of the running line, which the reader puts in
    // front of its message. It is global to the process, so it is removed after the check; the
    // complex case below has no line prefix.
    SetScriptLineSource([](int* line, QString* text) {
        *line = 4;
        *text = QStringLiteral("x = sin(s);");
    });
    TScriptVariable s(kScriptString);
    s.SetString(QStringLiteral("abc"));
    EXPECT_EQ(ThrownText([&] { GetNumberArgument(s); }),
              QStringLiteral("text:Line 4: 'x = sin(s);'\nExpected a Number. Encountered the string: 'abc'"));
    SetScriptLineSource(nullptr);

    TScriptVariable z(kScriptComplex);
    EXPECT_EQ(ThrownText([&] { GetNumberArgument(z); }),
              QStringLiteral("text:Variable 'arg' is expected to be of type NUMBER"));

    TScriptVariable huge(kScriptNumber);
    // 3e9 lies above the int maximum of 2147483647, so the conversion has to be refused. The check
    // covers the kind of exception and leaves its wording open.
    huge.SetNumber(3e9f);
    EXPECT_TRUE(ThrownText([&] { GetIntArgument(huge); }).startsWith(QStringLiteral("text:")));
}

TEST(ScriptValueAssignment, ScalarTargetsKeepOrTakeTheirType)
{
    // Target and source are script types; the source is filled with value and then assigned to a
    // named target.
    struct Case {
        int target;
        int source;
        float value;
        int type;       // after the copy assignment
        float expected; // numeric value after it
    };
    // An int target keeps its type and cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. An
    // untyped or complex target gives up its type and becomes a number, even when the source is an
    // int, as the first row shows.
    const Case cases[] = {
        {kScriptUntyped, kScriptInt, 3.0f, kScriptNumber, 3.0f}, // an int becomes a number
        {kScriptInt, kScriptNumber, 2.9f, kScriptInt, 2.0f},
        {kScriptInt, kScriptNumber, -2.9f, kScriptInt, -2.0f},
        {kScriptComplex, kScriptNumber, 1.5f, kScriptNumber, 1.5f}, // the complex variable becomes a number
        {kScriptNumber, kScriptInt, 4.0f, kScriptNumber, 4.0f},
    };
    for (const Case& c : cases) {
        TScriptVariable target("t", c.target);
        TScriptVariable source(c.source);
        if (c.source == kScriptInt)
            source.SetInt(int(c.value));
        else
            source.SetNumber(c.value);
        target = source;
        EXPECT_EQ(target.Type(), c.type) << c.target << " <- " << c.value;
        // Exact comparison works because the expected values are small whole numbers or 1.5, which
        // float holds exactly.
        EXPECT_EQ(GetNumberArgument(target), c.expected) << c.target << " <- " << c.value;
    }
}

TEST(ScriptValueAssignment, StringsFormatByTheAssignmentKind)
{
    TScriptVariable number("x", kScriptNumber);
    number.SetNumber(2.5f);
    // The target stays a string and receives the number's text with four decimals instead of
    // turning into a number.
    TScriptVariable copied("s", kScriptString);
    copied = number;
    EXPECT_EQ(StringOf(copied), QStringLiteral("2.5000"));

    // The take-over of a temporary writes the same text as the copy.
    TScriptVariable temporary(kScriptNumber);
    temporary.SetNumber(2.5f);
    TScriptVariable taken("s", kScriptString);
    taken.AssignFromTemporary(temporary);
    EXPECT_EQ(StringOf(taken), QStringLiteral("2.5000"));
    TScriptVariable four(kScriptInt);
    four.SetInt(4);
    // The record still holds "2.5000" from the step before; the new text replaces it and is not
    // appended. The int is written without decimals.
    taken.AssignFromTemporary(four);
    EXPECT_EQ(StringOf(taken), QStringLiteral("4"));

    // Complex values follow another format: the real part 1 appears as "1", while the imaginary
    // part 0.5 gets six decimals.
    TScriptVariable z(kScriptComplex);
    z.SetComplex({1.0f, 0.5f});
    copied = z;
    EXPECT_EQ(StringOf(copied), QStringLiteral("1, 0.500000"));
}

TEST(ScriptValueAssignment, ImageTargets)
{
    TScriptVariable image("img", kScriptImage);
    image.AdoptImage(RampImage(4, 3));
    image.Image()->SetName("kept");

    // The copy needs equal sizes, 4 x 3 against 5 x 3 here, and stops the script otherwise. A
    // take-over has no such limit between images, as a later test shows.
    TScriptVariable other(kScriptImage);
    other.AdoptImage(RampImage(5, 3));
    EXPECT_EQ(ThrownText([&] { image = other; }),
              QStringLiteral("run:Assigning Image to another Image of different size"));

    // A complex source of the same size: the name stays, the data becomes complex.
    TScriptVariable complexSource(kScriptImage);
    complexSource.AdoptImage(RampImage(4, 3, 1.0f));
    complexSource.Image()->MakeComplex();
    image = complexSource;
    ASSERT_TRUE(image.Image()->IsComplex());
    EXPECT_EQ(image.Image()->GetName(), QStringLiteral("kept"));
    // Complex pixels are stored as pairs of real and imaginary part, so the real part of pixel 5
    // is at index 10. The source ramp was made with offset 1, hence 5 + 1 = 6, while the target's
    // old value was 5.
    EXPECT_EQ(image.Image()->GetData()[2 * 5], 6.0f);

    // A number has no size, so it can fill an existing image but cannot create one. The empty
    // target therefore gives an error.
    TScriptVariable empty("none", kScriptImage);
    TScriptVariable three(kScriptNumber);
    three.SetNumber(3.0f);
    EXPECT_EQ(ThrownText([&] { empty = three; }),
              QStringLiteral("text:Invalid assignment. The Image none does not exist"));

    // A number fills every pixel.
    image = three;
    // The image is still complex from the assignment before, so the real parts are at the even
    // indices.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(image.Image()->GetData()[2 * i], 3.0f);
}

TEST(ScriptValueAssignment, ImageFromScriptArray)
{
    // The array is a local object declared before the record that is given its address, so it is
    // still alive when that record is destroyed.
    TScriptArray numbers(3, kScriptNumber);
    numbers.Element(0).SetNumber(1.0f);
    numbers.Element(1).SetNumber(2.5f);
    numbers.Element(2).SetNumber(3.0f);
    TScriptVariable array(kScriptArrayType);
    array.SetScriptArray(&numbers);

    // With no image in the target, the array creates one: three elements give an image 3 wide and
    // 1 high, shown as a line plot with pixels as its x unit.
    TScriptVariable fresh("f", kScriptImage);
    fresh = array;
    ASSERT_NE(fresh.Image(), nullptr);
    EXPECT_EQ(fresh.Image()->Width(), 3);
    EXPECT_EQ(fresh.Image()->Height(), 1);
    EXPECT_EQ(fresh.Image()->GetData()[1], 2.5f);
    EXPECT_EQ(fresh.Image()->GetDisplayType(), kLinePlotDisplay);
    EXPECT_EQ(fresh.Image()->XUnit(), QStringLiteral("Pixels"));

    // An existing image is not resized to fit: 4 pixels against 3 elements is an error.
    TScriptVariable wide("w", kScriptImage);
    wide.AdoptImage(RampImage(4, 1));
    EXPECT_EQ(ThrownText([&] { wide = array; }),
              QStringLiteral("text:Width of Image and Length of 1D Array are not the same"));

    TScriptArray strings(1, kScriptString);
    // The delete frees the image should the call return one, so a failing test does not leak it.
    EXPECT_EQ(ThrownText([&] { delete ImageFromScriptArray(strings); }),
              QStringLiteral("text:Cannot create an Image from non-number data array"));
}

TEST(ScriptValueAssignment, StacksAndVolumes)
{
    TScriptVariable volume(kScriptImage3D);
    // The volume has 4 * 3 * 5 = 60 voxels holding their own index, and one section is 12 voxels.
    // Section k therefore starts with the value 12k, which the stack check relies on.
    auto* v = new TImage3D(4, 3, 5, 1);
    for (std::int64_t i = 0; i < v->GetData()->Count(); ++i)
        v->GetData()->Data()[i] = float(i);
    volume.AdoptImage3D(v);

    TScriptVariable stack("s", kScriptImageStack);
    stack = volume;
    ASSERT_NE(stack.ImageStack(), nullptr);
    ASSERT_EQ(stack.ImageStack()->GetCount(), 5);
    EXPECT_EQ(stack.ImageStack()->GetImage(2)->GetData()[0], float(2 * 12)); // first voxel of section 2

    // Back again: a volume of the stack's images.
    TScriptVariable back("v", kScriptImage3D);
    // The last voxel, 4 * 12 + 11 = 59, comes out right only if the number, size and order of the
    // sections survive both conversions.
    back = stack;
    ASSERT_NE(back.Image3D(), nullptr);
    EXPECT_EQ(back.Image3D()->Nz(), 5);
    EXPECT_EQ(back.Image3D()->GetData()->Data()[59], 59.0f);

    // An empty stack makes no volume.
    TScriptVariable emptyStack("e", kScriptImageStack);
    TScriptVariable target("v", kScriptImage3D);
    EXPECT_EQ(ThrownText([&] { target = emptyStack; }),
              QStringLiteral("run:A 3D image cannot be made from an empty image stack"));
}

TEST(ScriptValueAssignment, VectorFromMatrixTemporaryIsAnError)
{
    TScriptVariable vector("v", kScriptVector);
    TScriptVariable matrix(kScriptMatrix);
    matrix.AdoptMatrix(new TMatrix(2, 2));
    // The two assignments differ on purpose in the checks: taking over a matrix stops the script,
    // while the copy further down passes silently and leaves the variable a vector.
    EXPECT_EQ(ThrownText([&] { vector.AssignFromTemporary(matrix); }),
              QStringLiteral("run:Cannot assign a Vector from a Matrix"));
    // By copy nothing happens.
    vector = matrix;
    EXPECT_EQ(vector.Type(), kScriptVector);
}

TEST(ScriptSmallServices, SelectionIsLimitedToTheImageAndQuestionsStopHeadless)
{
    TImage image(512, 512, kPixelFloat32);
    // The rectangle reaches past the image on all four sides and is cut to 0 to 512 in both
    // directions.
    SetWindowSelection(&image, TIntRect{-5, -5, 600, 600});
    // The cast gives null if the image has no selection or one of another class, and the assertion
    // then ends the test before the pointer is used.
    auto* selection = dynamic_cast<TSelection*>(image.GetSelection());
    ASSERT_NE(selection, nullptr);
    const TDoubleRect r = selection->ObjectRect();
    EXPECT_EQ(r.left, 0.0);
    EXPECT_EQ(r.top, 0.0);
    EXPECT_EQ(r.right, 512.0);
    EXPECT_EQ(r.bottom, 512.0);
    SetWindowSelection(&image, TIntRect{10, 20, 30, 40}); // the same selection moves
    EXPECT_EQ(image.GetSelection(), selection);
    EXPECT_EQ(selection->ObjectRect().left, 10.0);

    // Without a user to answer, the question counts as declined and the file dialog as cancelled.
    // A caller must be able to rely on its path being left as it was.
    EXPECT_FALSE(AskContinueOrStop(QStringLiteral("Go on?")));
    QString path = QStringLiteral("/kept");
    EXPECT_FALSE(GetOpenTextFileName(&path));
    EXPECT_EQ(path, QStringLiteral("/kept"));
}

TEST(ScriptValueAssignment, NumberedImageNamesShowTheNewImageUnderTheirTag)
{
    // The letter is accepted in either case, and without digits the tag is 0. Characters after the
    // digits or another first letter make it an ordinary name. The tag pointer may be left out.
    int tag = -1;
    EXPECT_TRUE(IsNumberedImageName("a7", &tag));
    EXPECT_EQ(tag, 7);
    EXPECT_TRUE(IsNumberedImageName("A", &tag));
    EXPECT_EQ(tag, 0);
    EXPECT_FALSE(IsNumberedImageName("a7b"));
    EXPECT_FALSE(IsNumberedImageName("b7"));

    TScriptVariable source("img", kScriptImage);
    source.AdoptImage(RampImage(3, 2));
    source.Image()->SetName("source");
    TScriptVariable target; // a temporary
    target.SetName("a7");
    // Clearing removes the value and type but has to leave the name, since the assignment below
    // reads the tag 7 from "a7".
    ClearScriptVariable(target);
    // The target holds nothing, so it receives a new image. Because of its numbered name, that
    // image is called "untitled" and gets tag 7 instead of the source's name.
    target = source;
    ASSERT_NE(target.Image(), nullptr);
    EXPECT_EQ(target.Image()->GetName(), QStringLiteral("untitled"));
    EXPECT_EQ(target.Image()->WindowTagStart(), 7);
    // Any other name keeps the source's.
    TScriptVariable plain;
    plain.SetName("b");
    ClearScriptVariable(plain);
    plain = source;
    EXPECT_EQ(plain.Image()->GetName(), QStringLiteral("source"));

    // A volume copied into an image record holding none follows the same rule.
    TScriptVariable volume("vol", kScriptImage3D);
    volume.AdoptImage3D(new TImage3D(3, 2, 2, 1));
    volume.Image3D()->SetName("source volume");
    // The record is of image type, yet after the assignment it holds a volume. Its name is
    // numbered, so the volume becomes "untitled" with tag 5, while the record called "b5" keeps
    // the source's name.
    TScriptVariable a5(kScriptImage);
    a5.SetName("a5");
    a5 = volume;
    ASSERT_NE(a5.Image3D(), nullptr);
    EXPECT_EQ(a5.Image3D()->GetName(), QStringLiteral("untitled"));
    EXPECT_EQ(a5.Image3D()->WindowTag(), 5);
    TScriptVariable other(kScriptImage);
    other.SetName("b5");
    other = volume;
    ASSERT_NE(other.Image3D(), nullptr);
    EXPECT_EQ(other.Image3D()->GetName(), QStringLiteral("source volume"));
}

// Taken over, an image brings its own kind into an image variable: a real
// temporary makes a complex-image variable real (type 6), a complex one
// makes an image variable complex.
TEST(ScriptValueAssignment, TakenOverImagesBringTheirKind)
{
    TImage* held = RampImage(4, 3);
    held->MakeComplex();
    TScriptVariable complexTarget("c", kScriptComplexImage);
    complexTarget.AdoptImage(held);
    // The starting type is asserted so that the change to kScriptImage after the take-over is a
    // real change.
    ASSERT_EQ(complexTarget.Type(), kScriptComplexImage);
    TScriptVariable real(kScriptImage);
    real.AdoptImage(RampImage(4, 3));
    complexTarget.AssignFromTemporary(real);
    EXPECT_EQ(complexTarget.Type(), kScriptImage);
    ASSERT_TRUE(complexTarget.Image());
    EXPECT_FALSE(complexTarget.Image()->IsComplex());

    TScriptVariable realTarget("r", kScriptImage);
    realTarget.AdoptImage(RampImage(4, 3));
    // The incoming image is 2 x 2 and the held one 4 x 3: neither the size nor the pixel kind of
    // the old image restricts a take-over.
    TImage* complexImage = RampImage(2, 2);
    complexImage->MakeComplex();
    TScriptVariable complexSource(kScriptComplexImage);
    complexSource.AdoptImage(complexImage);
    realTarget.AssignFromTemporary(complexSource);
    EXPECT_EQ(realTarget.Type(), kScriptComplexImage);
    EXPECT_TRUE(realTarget.Image()->IsComplex());
}

// Taken over, a stack variable holding no stack empties the target stack
// variable; nothing is reported.
TEST(ScriptValueAssignment, TakingOverNoStackEmptiesTheTarget)
{
    TScriptVariable stack("s", kScriptImageStack);
    stack.ImageStack()->Add(new TStackImage(3, 2, kPixelFloat32));
    TScriptVariable none(kScriptImageStack);
    // A new stack variable comes with an empty stack. Clearing it and then setting the type again
    // gives the state needed here, a record of stack type with no stack object, which the
    // assertion confirms.
    ClearScriptVariable(none);
    none.SetType(kScriptImageStack);
    ASSERT_FALSE(none.ImageStack());
    EXPECT_EQ(ThrownText([&] { stack.AssignFromTemporary(none); }), QStringLiteral("none"));
    EXPECT_EQ(stack.Type(), kScriptImageStack);
    EXPECT_FALSE(stack.ImageStack());
}

// Taken over, a number or complex constant fills every image of a stack; a
// stack's image brings its stack, a volume's section image its volume (or,
// into a stack, a stack of its sections).
TEST(ScriptValueAssignment, TakeOverIntoStacksAndVolumesFromNumbersAndImages)
{
    TScriptVariable stack("s", kScriptImageStack);
    stack.ImageStack()->Add(new TStackImage(3, 2, kPixelFloat32));
    stack.ImageStack()->Add(new TStackImage(3, 2, kPixelFloat32));
    TScriptVariable five(kScriptNumber);
    five.SetNumber(5.0f);
    // The number keeps the stack and its images and overwrites their pixels, so the target remains
    // a stack of two.
    stack.AssignFromTemporary(five);
    for (int i = 0; i < 2; ++i)
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(stack.ImageStack()->GetImage(i)->GetData()[p], 5.0f) << i << " " << p;
    TScriptVariable c(kScriptComplex);
    c.SetComplex({1.0f, 2.0f});
    stack.AssignFromTemporary(c);
    // The pointer is fetched after the assignment, which turned the real images into complex ones.
    // Element (2, 1) is the last pixel of a 3 x 2 image, and its two floats are the real and
    // imaginary part.
    TImage* second = stack.ImageStack()->GetImage(1);
    ASSERT_TRUE(second->IsComplex());
    EXPECT_EQ(second->GetArray()->At(2, 1)[0], 1.0f);
    EXPECT_EQ(second->GetArray()->At(2, 1)[1], 2.0f);

    auto* other = new TImageStack();
    other->Add(new TStackImage(4, 4, kPixelFloat32));
    TScriptVariable frame(kScriptImage);
    // This image belongs to a stack, so taking it over moves the whole stack into the target. The
    // source must let go of its image, or the same object would have two owners.
    frame.AdoptImage(other->GetImage(0));
    stack.AssignFromTemporary(frame);
    EXPECT_EQ(stack.ImageStack(), other);
    EXPECT_EQ(frame.Image(), nullptr);

    auto* ramp = new TImage3D(3, 2, 4, 1);
    for (int i = 0; i < 24; ++i)
        ramp->GetData()->Data()[i] = float(i);
    // The section image is prepared before it is fetched and adopted. Through it the record leads
    // to the whole volume.
    ramp->ResetSectionImage();
    TScriptVariable section(kScriptImage);
    section.AdoptImage(ramp->GetSectionImage());
    stack.AssignFromTemporary(section);
    ASSERT_EQ(stack.ImageStack()->GetCount(), 4);
    // A section has 3 * 2 = 6 voxels, so section 2 starts at 12 and its pixel 1 is 13.
    EXPECT_EQ(stack.ImageStack()->GetImage(2)->GetData()[1], 13.0f);

    auto* shown = new TImage3D(3, 2, 4, 1);
    shown->ResetSectionImage();
    TScriptVariable sectionOfShown(kScriptImage);
    sectionOfShown.AdoptImage(shown->GetSectionImage());
    TScriptVariable target("v", kScriptImage3D);
    target.AdoptImage3D(new TImage3D(2, 2, 2, 1));
    target.AssignFromTemporary(sectionOfShown);
    // Into a volume variable the volume itself moves, with no copy, and replaces the 2 x 2 x 2 one
    // held before. The section image goes along with its volume, so the source ends up empty.
    EXPECT_EQ(target.Image3D(), shown);
    EXPECT_EQ(sectionOfShown.Image(), nullptr);

    // An image variable without an image cannot supply a stack or a volume. Both targets report it
    // under "arg", the default name of a temporary.
    TScriptVariable none(kScriptImage);
    EXPECT_EQ(ThrownText([&] { stack.AssignFromTemporary(none); }), QStringLiteral("run:The Image arg does not exist"));
    EXPECT_EQ(ThrownText([&] { target.AssignFromTemporary(none); }), QStringLiteral("run:The Image arg does not exist"));
}

TEST(ScriptValueRecord, StackDeletedElsewhereReadsAsGone)
{
    auto* stack = new TImageStack();
    stack->Add(new TStackImage(3, 2, kPixelFloat32));
    TScriptVariable bound("s", kScriptImageStack);
    // As with images, the record does not own a referenced stack and has to read as empty once the
    // stack is deleted.
    bound.ReferenceImageStack(stack);
    ASSERT_EQ(bound.ImageStack(), stack);
    delete stack; // its window closed
    EXPECT_EQ(bound.ImageStack(), nullptr);
    TScriptVariable target("t", kScriptImageStack);
    // Copying from the vanished stack stops the script, whereas taking over a temporary without a
    // stack just empties the target.
    EXPECT_EQ(ThrownText([&] { target = bound; }), QStringLiteral("run:The ImageStack s does not exist"));
}

TEST(ScriptValueAssignment, TakeOverMovesObjectsAndKeepsTheTargetsName)
{
    const int before = LiveImageCount();
    {
        TScriptVariable target("img", kScriptImage);
        target.AdoptImage(RampImage(4, 4));
        target.Image()->SetName("old name");
        TScriptVariable temporary(kScriptImage);
        temporary.AdoptImage(RampImage(4, 4, 10.0f));
        // The incoming pointer is kept so that a move can be told from a copy: the target must
        // hold this very object.
        TImage* incoming = temporary.Image();
        target.AssignFromTemporary(temporary);
        EXPECT_EQ(target.Image(), incoming);
        // The image moves but its name does not: the name of the image being replaced is put on
        // the new one. The variable's own name is a separate matter and stays as well.
        EXPECT_EQ(target.Image()->GetName(), QStringLiteral("old name"));
        EXPECT_EQ(target.Name(), QByteArray("img"));
        EXPECT_EQ(LiveImageCount(), before + 1); // the old image is gone, nothing copied

        // Unlike a copy, a take-over moves an image of another size in.
        TScriptVariable wider(kScriptComplexImage);
        wider.AdoptImage(RampImage(6, 2, 1.0f));
        wider.Image()->MakeComplex();
        TImage* widerImage = wider.Image();
        // The size changes from 4 x 4 to 6 x 2 and the type to complex image, yet the first
        // image's name is carried on through this second take-over. The live count shows that the
        // replaced image was released.
        target.AssignFromTemporary(wider);
        EXPECT_EQ(target.Image(), widerImage);
        EXPECT_EQ(target.Type(), kScriptComplexImage);
        EXPECT_EQ(target.Image()->GetName(), QStringLiteral("old name"));
        EXPECT_EQ(LiveImageCount(), before + 1);

        TScriptVariable volume("v", kScriptImage3D);
        volume.AdoptImage3D(new TImage3D(4, 3, 2, 1));
        TScriptVariable deeper(kScriptImage3D);
        deeper.AdoptImage3D(new TImage3D(4, 3, 5, 1));
        TImage3D* deeperVolume = deeper.Image3D();
        // Volumes follow the same rule: the depth may change from 2 to 5 because the object itself
        // is exchanged.
        volume.AssignFromTemporary(deeper);
        EXPECT_EQ(volume.Image3D(), deeperVolume);
        EXPECT_EQ(volume.Image3D()->Nz(), 5);

        TScriptVariable z("z", kScriptComplex);
        z.SetComplex({1.0f, 2.0f});
        TScriptVariable five(kScriptNumber);
        five.SetNumber(5.0f);
        z.AssignFromTemporary(five);
        EXPECT_EQ(z.Type(), kScriptNumber) << "as by copy, a complex variable given a number becomes it";
        EXPECT_EQ(GetNumberArgument(z), 5.0f);

        TScriptVariable text("t", kScriptString);
        TScriptVariable word(kScriptString);
        word.SetString(QStringLiteral("moved"));
        // For strings the object moves as well, which the equal pointers show; comparing the texts
        // could not tell a move from a copy.
        TString* object = word.String();
        text.AssignFromTemporary(word);
        EXPECT_EQ(text.String(), object);

        TScriptVariable stack("s", kScriptImageStack);
        TScriptVariable made(kScriptImageStack);
        made.ImageStack()->Add(new TStackImage(2, 2, kPixelFloat32));
        TImageStack* stackObject = made.ImageStack();
        stack.AssignFromTemporary(made);
        // The target's own empty stack gives way to the temporary's stack, with its one image
        // still inside.
        EXPECT_EQ(stack.ImageStack(), stackObject);
        EXPECT_EQ(stack.ImageStack()->GetCount(), 1);
    }
    EXPECT_EQ(LiveImageCount(), before);
}

TEST(ScriptValueAssignment, TakeOverOfAVolumeOrStackIntoAnImageKeepsAnImage)
{
    TScriptVariable volume(kScriptImage3D);
    auto* v = new TImage3D(3, 2, 4, 1);
    for (int i = 0; i < 24; ++i)
        v->GetData()->Data()[i] = float(i);
    volume.AdoptImage3D(v);
    TScriptVariable fresh("f", kScriptImage);
    // An image variable takes a single image out of a volume, the first section. Its pixel 5 is
    // voxel 5, the last of the six in section 0.
    fresh.AssignFromTemporary(volume);
    ASSERT_NE(fresh.Image(), nullptr);
    EXPECT_EQ(fresh.Image()->Width(), 3);
    EXPECT_EQ(fresh.Image()->GetData()[5], 5.0f); // section 0

    TScriptVariable stack(kScriptImageStack);
    auto* frame = new TStackImage(3, 2, kPixelFloat32);
    frame->GetArray()->Data()[4] = 9.0f;
    stack.ImageStack()->Add(frame);
    // The frame is 3 x 2 like the image already held, so it is accepted. The variable stays an
    // image and does not become a stack.
    fresh.AssignFromTemporary(stack);
    EXPECT_EQ(fresh.Type(), kScriptImage);
    EXPECT_EQ(fresh.Image()->GetData()[4], 9.0f);

    // A 5 x 5 frame does not fit the 3 x 2 image held, so the old size and pixel must both still
    // be there afterwards. Images taken over directly are not bound by this size rule.
    TScriptVariable wrong(kScriptImageStack);
    wrong.ImageStack()->Add(new TStackImage(5, 5, kPixelFloat32));
    // Another size is alerted and changes nothing; the run goes on.
    EXPECT_EQ(ThrownText([&] { fresh.AssignFromTemporary(wrong); }), QStringLiteral("none"));
    EXPECT_EQ(fresh.Image()->Width(), 3);
    EXPECT_EQ(fresh.Image()->GetData()[4], 9.0f);
}

TEST(ScriptValueAssignment, VectorAndMatrixTargetsTakeNumbersAndImages)
{
    TScriptVariable vector("v", kScriptVector);
    vector.AdoptVector(new TDataVector(3));
    // The lambda supplies the int as a returned temporary. Plain assignment fills the existing
    // three elements with it, so the vector keeps its length.
    vector = [] {
        TScriptVariable two(kScriptInt);
        two.SetInt(2);
        return two;
    }();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vector.Vector()->Data()[i], 2.0);

    TScriptVariable matrix("m", kScriptMatrix);
    // Two rows and three columns match an image 3 wide and 2 high: image rows become matrix rows,
    // so element (1, 2) is 3 * 1 + 2 = 5.
    matrix.AdoptMatrix(new TMatrix(2, 3));
    TScriptVariable image(kScriptImage);
    image.AdoptImage(RampImage(3, 2)); // pixel (x, y) = 3 y + x
    matrix = image;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(matrix.Matrix()->Real(r, c), double(3 * r + c)) << r << "," << c;

    TScriptVariable missing("gone", kScriptImage);
    // A missing source image is reported here by an alert and not by an exception. The recorder
    // must exist before the assignment to collect that alert.
    testsupport::AlertRecorder alerts;
    matrix = missing;
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(), QStringLiteral("The Image gone does not exist"));

    // Also when the target holds no object yet.
    TScriptVariable bareMatrix("b", kScriptMatrix);
    bareMatrix = missing;
    TScriptVariable bareVector("w", kScriptVector);
    bareVector = missing;
    // The recorder keeps adding up, so the two new alerts bring the count from 1 to 3. The
    // assertion guards the indexing below it.
    ASSERT_EQ(alerts.Alerts().size(), 3);
    EXPECT_EQ(alerts.Alerts()[1], QStringLiteral("The Image gone does not exist"));
    EXPECT_EQ(alerts.Alerts()[2], QStringLiteral("The Image gone does not exist"));
}
