// Boxes, ovals, circles, lines, arrows, texts and scale bars over an image,
// in image pixels, and the number a script names each one by. Annotations
// live in the display list of the window showing the image: an image shown
// nowhere has none. The number of a new annotation is the count of the
// window's display objects right after it joined; numbers never change.
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectHost.h"
#include "image/TImage.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationTextRect.h"
#include "overlays/annotations/TScaleMarker.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <QColor>
#include <algorithm>
#include <cstdint>

namespace ScriptBuiltinsAnnotationsRows {

// ---- finding the image, its window and its annotations ----

struct TAnnotationTarget {
    // Never null in a target that Target returns, and known to have pixels; only the window may be
    // missing.
    TImage* image = nullptr;
    TObjectHost* window = nullptr; // null: the image is shown nowhere
    // The record's name, kept for the messages that callers build later.
    QString name;
};

// Argument 0: a computed image is used itself, otherwise the variable (or
// always the variable when byVariable). Volumes and stacks give the image
// they show unless imagesOnly.
TAnnotationTarget Target(const TScriptArguments& args, const char* function, bool imagesOnly = false,
                         bool byVariable = false)
{
    // The record is picked before the byVariable test, but a computed argument then stops the
    // script before the record is used.
    TScriptVariable* record = &ShownArgument(args, 0);
    if (byVariable && IsComputedArgument(args, 0))
        BuiltinError(QStringLiteral("First argument to %1 must be an image variable").arg(QLatin1String(function)));
    if (!IsShownImageType(record->Type(), !imagesOnly))
        BuiltinError(QStringLiteral("First argument to %1 is not an image").arg(QLatin1String(function)));
    TAnnotationTarget target;
    target.name = record->NameText();
    target.image = ShownImageOf(*record, !imagesOnly);
    if (!target.image || !target.image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(target.name));
    // An image without a window is not an error at this point. Each caller chooses: most creating
    // built-ins return no value, the queries find nothing, and CreateText and SetAnnotationRect
    // stop the script.
    target.window = target.image->GetWindow();
    return target;
}

// Tests the general annotation type, not the class; code that needs the exact class uses
// dynamic_cast afterwards.
bool IsAnnotation(TObject* object) { return object && object->GetType() == TAnnotation::kAnnotationKind; }

// The window's display list, reached through any annotation in it; null
// when the window holds none.
TDisplayObjectList* AnnotationList(TObjectHost* window)
{
    // Accepting a null window here lets every lookup below work for an image shown nowhere:
    // searches give null and the count gives 0.
    if (!window)
        return nullptr;
    TObject* any = window->FindDisplayObject(TAnnotation::kAnnotationKind);
    // The cast also gives null when the owner is some other kind of list, which callers treat like
    // a window without annotations.
    return any ? dynamic_cast<TDisplayObjectList*>(any->GetOwnerList()) : nullptr;
}

// The number is stored directly in the user data pointer by AddAnnotation. It is an integer in
// disguise and must never be dereferenced; an object with null user data reads as 0.
int IdOf(const TObject* object) { return int(reinterpret_cast<std::intptr_t>(object->GetUserData())); }

// The newest annotation with the id, or null.
TObject* FindAnnotation(TObjectHost* window, int id)
{
    // The walk starts at the newest object, which matters because numbers can repeat. With objects
    // 1, 2 and 3, deleting 1 leaves two, so the next annotation is numbered 3 again, and a search
    // for 3 finds that newer one.
    if (TDisplayObjectList* list = AnnotationList(window))
        for (auto* node = list->GetHeadNode(); node; node = node->older)
            if (IsAnnotation(node->object) && IdOf(node->object) == id)
                return node->object;
    return nullptr;
}

// The n-th annotation from the newest (1 = newest), or null.
TObject* NthAnnotation(TObjectHost* window, int n)
{
    // The counter rises only for annotations, since && skips the increment for other objects. It
    // is 1 at the first comparison, so an n of 0 or below matches nothing.
    int k = 0;
    if (TDisplayObjectList* list = AnnotationList(window))
        for (auto* node = list->GetHeadNode(); node; node = node->older)
            if (IsAnnotation(node->object) && ++k == n)
                return node->object;
    return nullptr;
}

// Counts annotations alone, whereas AddAnnotation numbers by all display objects. A window with
// two other objects and one new annotation gives a count of 1 but the number 3, so a count cannot
// serve as a number.
int CountAnnotationsIn(TObjectHost* window)
{
    int n = 0;
    if (TDisplayObjectList* list = AnnotationList(window))
        for (auto* node = list->GetHeadNode(); node; node = node->older)
            n += IsAnnotation(node->object) ? 1 : 0;
    return n;
}

// The kind code a script sees for an annotation.
std::uint32_t KindCode(TObject* object)
{
    // Scale bars and text rectangles are recognised by class before the shape is looked at; a text
    // rectangle would otherwise be reported by its shape.
    if (dynamic_cast<TScaleMarker*>(object))
        return TScaleMarker::kMarkerKind;
    if (dynamic_cast<TAnnotationTextRect*>(object))
        return 'atxr';
    auto* a = dynamic_cast<TAnnotation*>(object);
    if (!a)
        return 0;
    switch (a->GetShape()) {
    case TAnnotation::kRect: return 'anbx';
    case TAnnotation::kOval: return 'anov';
    // Only circles have separate codes for filled and outlined; filled boxes and ovals share the
    // code of their outlined form.
    case TAnnotation::kCircle: return a->IsFilled() ? 'acrf' : 'ancr';
    case TAnnotation::kLine: return 'anln';
    case TAnnotation::kArrow: return 'arw1';
    case TAnnotation::kDoubleArrow: return 'arw2';
    case TAnnotation::kText: return 'antx';
    }
    return 0;
}

void Repaint(const TAnnotationTarget& target) { target.image->Redraw(); }

// Adds the annotation to the window, numbers it and returns the number.
int AddAnnotation(const TAnnotationTarget& target, TObject* annotation)
{
    // The object must join the window first: its owner list exists only then, and the count has to
    // include it. Joining a window with four objects makes it number 5. Callers must have checked
    // that the window is not null.
    target.window->AddDisplayObject(annotation);
    const TOwnerList* list = annotation->GetOwnerList();
    // Without an owner list the number falls back to 1.
    const int id = list ? list->GetCount() : 1;
    annotation->SetUserData(reinterpret_cast<void*>(std::intptr_t(id)));
    Repaint(target);
    return BuiltinReturnNumber(id);
}

// Creation rounds coordinates, while the moving built-ins use TruncatedCoordinate: 10.6 becomes 11
// when creating and 10 when moving. No range is applied here, so callers compare the result with
// the image size.
int RoundedCoordinate(const TScriptArguments& args, int i, const char* function)
{
    return RoundFloatToInt(BuiltinFiniteNumber(args, i, function, "a coordinate"));
}

int TruncatedCoordinate(const TScriptArguments& args, int i, const char* function)
{
    // The wide limits admit positions outside the image; a value beyond a million either way stops
    // the script. Built-ins that need a point inside the image test that themselves.
    return BuiltinIntInRange(args, i, -1000000, 1000000, function, "a coordinate");
}

// Colour arguments from `first` on replace the matching components.
QColor ReadColour(const TScriptArguments& args, int first, QColor colour, const char* function)
{
    // Starts from the default so that a partial colour works. With the default (0,1,0) and only a
    // red of 1 given, the result is (1,1,0), yellow. Components are clamped rather than refused,
    // so 255 acts as 1, and the result is always opaque.
    float c[3] = {float(colour.redF()), float(colour.greenF()), float(colour.blueF())};
    for (int k = 0; k < 3 && first + k < args.Count(); ++k)
        c[k] = std::clamp(BuiltinFiniteNumber(args, first + k, function, "a colour component"), 0.0f, 1.0f);
    return QColor::fromRgbF(c[0], c[1], c[2], 1.0f);
}

// ---- creating ----

enum class OutsideRule { Log, Error };

// One row describes one creating built-in, so that CreateRectKind can serve boxes, ovals, lines
// and arrows with the same steps.
struct TRectKind {
    const char* function;
    const char* usage;
    TAnnotation::Shape shape;
    bool filled;
    bool edgesIncluded; // 0..W rather than 0..W-1
    OutsideRule outside;
    // Follows the four coordinates in the message, whether that is logged or raised as an error.
    const char* outsideText;
};

int CreateRectKind(TScriptBuiltinCall& call, const TRectKind& kind)
{
    TScriptArguments& args = BuiltinArguments(call, 5, 8, kind.usage);
    const TAnnotationTarget target = Target(args, kind.function);
    // Returning 0 tells the interpreter that no value was produced. This comes before the
    // coordinates are read, so wrong coordinates for an image that is not shown go unreported.
    if (!target.window)
        return 0;
    // Scripts give rows before columns (top, left, bottom, right), while QPointF below takes x
    // first; the swap happens where the points are made.
    const int top = RoundedCoordinate(args, 1, kind.function), left = RoundedCoordinate(args, 2, kind.function);
    const int bottom = RoundedCoordinate(args, 3, kind.function), right = RoundedCoordinate(args, 4, kind.function);
    // With edges included, a box on an image 100 pixels wide may have its right side at 100, the
    // outer edge of the last pixel. For the other kinds the limit is 99.
    const int W = target.image->Width() + (kind.edgesIncluded ? 1 : 0);
    const int H = target.image->Height() + (kind.edgesIncluded ? 1 : 0);
    // Every side is tested against both limits because the corners may come in any order; right
    // may be smaller than left.
    const bool inside = left >= 0 && left < W && right >= 0 && right < W && top >= 0 && top < H && bottom >= 0 && bottom < H;
    if (!inside) {
        const QString text = QStringLiteral("Annotation [%1,%2,%3,%4] %5").arg(top).arg(left).arg(bottom).arg(right).arg(QLatin1String(kind.outsideText));
        // The error kind leaves the function here; the log kind writes the same text as a line and
        // lets the script continue without a value.
        if (kind.outside == OutsideRule::Error)
            BuiltinError(text);
        AppendToLog(text + QLatin1Char('\n'));
        return 0;
    }
    const QColor colour = ReadColour(args, 5, QColor::fromRgbF(0, 1, 0), kind.function);
    // The corners are passed on as given, unsorted; AnnotationRect puts them in order when they
    // are read back.
    TAnnotation* a = TAnnotation::Make(kind.shape, QPointF(left, top), QPointF(right, bottom));
    a->SetColor(colour);
    a->SetFilled(kind.filled);
    return AddAnnotation(target, a);
}

// The box, oval and line kinds: defaults, ranges and what lies outside.
constexpr TRectKind kRectKinds[] = {
    {"CreateBoxAnnotation", "CreateBoxAnnotation(image,top,left,bottom,right[,red=0.0,green=1.0,blue=0.0])",
     TAnnotation::kRect, false, true, OutsideRule::Log, "is not within the image"},
    {"CreateFilledBoxAnnotation", "CreateFilledBoxAnnotation(image,top,left,bottom,right[,red=0.0,green=1.0,blue=0.0])",
     TAnnotation::kRect, true, true, OutsideRule::Log, "is not within the image"},
    {"CreateOvalAnnotation", "CreateOvalAnnotation(image,number,number,number,number)", TAnnotation::kOval, false,
     false, OutsideRule::Error, "is not within image"},
    {"CreateFilledOvalAnnotation", "CreateFilledOvalAnnotation(image,number,number,number,number)", TAnnotation::kOval,
     true, false, OutsideRule::Error, "is not within image"},
    {"CreateLineAnnotation", "CreateLineAnnotation(image,top,left,bottom,right[,red=0.0,green=1.0,blue=0.0])",
     TAnnotation::kLine, false, false, OutsideRule::Error, "is not within the image"},
    {"CreateArrowAnnotation", "CreateArrowAnnotation(image,top,left,bottom,right[,red=0.0,green=1.0,blue=0.0])",
     TAnnotation::kArrow, false, false, OutsideRule::Error, "is not within the image"},
    {"CreateDoubleArrowAnnotation",
     "CreateDoubleArrowAnnotation(image,top,left,bottom,right[,red=0.0,green=1.0,blue=0.0])", TAnnotation::kDoubleArrow,
     false, false, OutsideRule::Error, "is not within the image"},
};

// K is the row's position in kRectKinds, and kRows refers to it by number. Inserting or reordering
// rows there means changing the numbers in kRows as well, or a script name will create another
// shape.
template <int K> int CreateRect(TScriptBuiltinCall& call) { return CreateRectKind(call, kRectKinds[K]); }

// A circle that does not fit is dropped without a log line or an error, unlike the shapes from
// CreateRectKind. The script only notices because no value comes back.
int CreateCircleKind(TScriptBuiltinCall& call, bool filled)
{
    const char* function = filled ? "CreateFilledCircleAnnotationq" : "CreateCircleAnnotationq";
    TScriptArguments& args = BuiltinArguments(call, 4, 7, filled ? "CreateFilledCircleAnnotation(image,x,y,rad [red,gree,blue])"
                                    : "CreateCircleAnnotationq(image,x,y,rad [red,gree,blue])");
    const TAnnotationTarget target = Target(args, function);
    if (!target.window)
        return 0;
    const int x = RoundedCoordinate(args, 1, function), y = RoundedCoordinate(args, 2, function);
    const int r = RoundedCoordinate(args, 3, function);
    const int W = target.image->Width(), H = target.image->Height();
    // Both ends on each axis are checked: a negative radius swaps them.
    const auto within = [](int v, int limit) { return v >= 0 && v < limit; };
    // On an image 100 pixels wide, x = 95 with radius 4 spans 91 to 99 and fits; radius 5 reaches
    // 100 and does not.
    const bool inside = within(x - r, W) && within(x + r, W) && within(y - r, H) && within(y + r, H);
    if (!inside)
        return 0;
    const QColor colour = ReadColour(args, 4, QColor::fromRgbF(1, 0, 0), function);
    // Centre and radius become the two corners of the enclosing square, so x = 50, y = 40, r = 10
    // gives (40,30) and (60,50).
    TAnnotation* a = TAnnotation::Make(TAnnotation::kCircle, QPointF(x - r, y - r), QPointF(x + r, y + r));
    a->SetColor(colour);
    a->SetFilled(filled);
    return AddAnnotation(target, a);
}

int CreateCircle(TScriptBuiltinCall& call) { return CreateCircleKind(call, false); }

int CreateFilledCircle(TScriptBuiltinCall& call) { return CreateCircleKind(call, true); }

int CreateText(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 4, 8, "CreateTextAnnotation(image,string,x,y [,red=1.0,green=0.0,blue=0.0])");
    // Two argument orders are accepted, and the type of argument 1 decides. A string there means
    // text, x, y; a number means x, y, text, which these initial indices describe.
    int xi = 1, yi = 2, ti = 3;
    if (args[1].Type() == kScriptString) {
        ti = 1;
        xi = 2;
        yi = 3;
    } else if (!IsScalarType(args[1].Type())) {
        // Anything that is neither string nor number ends the call without a value, before the
        // image argument is even checked.
        return 0;
    }
    const TAnnotationTarget target = Target(args, "CreateTextAnnotation");
    // Unlike the other creating built-ins, this one stops the script when the image has no window.
    if (!target.window)
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(target.name));
    const int x = RoundedCoordinate(args, xi, "CreateTextAnnotation");
    const int y = RoundedCoordinate(args, yi, "CreateTextAnnotation");
    // Only the anchor point has to lie in the image; the extent of the text is not considered.
    if (x < 0 || x >= target.image->Width() || y < 0 || y >= target.image->Height())
        BuiltinError(QStringLiteral("Annotation [%1,%2] is not within the image").arg(x).arg(y));
    // Longer texts are cut to their first 255 characters without a message.
    const QString text = BuiltinString(args, ti, "CreateTextAnnotation").left(255);
    // Argument 4 is the font size and the colour starts at argument 5. With 14,0,0,1 after the
    // position, the text is blue at size 14.
    const int size = args.Count() >= 5 ? BuiltinRoundedIntInRange(args, 4, 1, 1000, "CreateTextAnnotation", "the font size") : 12;
    const QColor colour = ReadColour(args, 5, QColor::fromRgbF(1, 0, 0), "CreateTextAnnotation");
    TAnnotation* a = TAnnotation::Make(TAnnotation::kText, QPointF(x, y), QPointF(x, y));
    a->SetText(text);
    a->SetFontFamily(QStringLiteral("Times")); // a script's text starts in Times, not the painter's font
    a->SetTextSize(size);
    a->SetColor(colour);
    return AddAnnotation(target, a);
}

// No position is read from the script: the marker is built from the image alone, and the arguments
// only set orientation, text size and colour.
int CreateScaleBar(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 6,
                 "CreateScaleBar(image [,number orientation=horizontal(0) (vertical=1),number textSize=14,red=0.0,green=1.0,blue=0.0])");
    const TAnnotationTarget target = Target(args, "CreateScaleBar");
    if (!target.window)
        return 0;
    // Any orientation but 0 and 1 leaves the bar horizontal (the marker ignores it).
    const int orientation =
        args.Count() >= 2 ? BuiltinIntInRange(args, 1, -(1 << 30), 1 << 30, "CreateScaleBar", "the orientation") : 0;
    const int size = args.Count() >= 3 ? BuiltinIntInRange(args, 2, 1, 1000, "CreateScaleBar", "the text size") : 18;
    const QColor colour = ReadColour(args, 3, QColor::fromRgbF(0, 1, 0), "CreateScaleBar");
    TScaleMarker* marker = TScaleMarker::ForImageFitted(*target.image);
    marker->SetOrientation(orientation);
    marker->SetTextSize(size);
    marker->SetColor(colour);
    return AddAnnotation(target, marker);
}

// ---- queries and changes ----

int IdArgument(const TScriptArguments& args, int i, const char* function)
{
    // The limits keep the conversion to int in range. A number inside them that belongs to no
    // annotation is not an error here; the lookup simply finds nothing.
    return BuiltinIntInRange(args, i, -(1 << 30), 1 << 30, function, "the annotation number");
}

// Both an unshown image and an unknown number give 0. The code packs four characters into an
// integer too large for a float to hold exactly, so the returned number can differ from it in the
// lowest bits.
int AnnotationType(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "AnnotationType(image,number)");
    const TAnnotationTarget target = Target(args, "AnnotationType");
    TObject* a = FindAnnotation(target.window, IdArgument(args, 1, "AnnotationType"));
    // Read as a single-precision number, as scripts always have.
    return BuiltinReturnNumber(a ? float(KindCode(a)) : 0.0f);
}

int CountAnnotations(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "CountAnnotations(image)");
    // An image without a window gives 0 instead of stopping the script.
    return BuiltinReturnNumber(CountAnnotationsIn(Target(args, "CountAnnotations").window));
}

int GetNthAnnotationId(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "GetNthAnnotationID(image,number)");
    // Volumes and stacks are refused here. The position counts from the newest annotation, so it
    // shifts when one is added, while the number returned stays with its annotation; 0 means there
    // is no such position.
    const TAnnotationTarget target = Target(args, "GetNthAnnotationID", true);
    TObject* a = NthAnnotation(target.window, IdArgument(args, 1, "GetNthAnnotationID"));
    return BuiltinReturnNumber(a ? IdOf(a) : 0);
}

int ValidAnnotation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "ValidAnnotation(image,number)");
    // Requires an image variable: a computed image stops the script, as does a volume or stack. An
    // unshown image is accepted and gives 0.
    const TAnnotationTarget target = Target(args, "ValidAnnotation", true, true);
    return BuiltinReturnNumber(FindAnnotation(target.window, IdArgument(args, 1, "ValidAnnotation")) ? 1 : 0);
}

int IsAnnotationSelected(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "IsAnnotationSelected(image,number)");
    const TAnnotationTarget target = Target(args, "IsAnnotationSelected");
    TObject* a = FindAnnotation(target.window, IdArgument(args, 1, "IsAnnotationSelected"));
    // A missing annotation gives 0 too, so the result alone does not tell it from an unselected
    // one; ValidAnnotation does.
    return BuiltinReturnNumber(a && a->IsSelected() ? 1 : 0);
}

// Common body of selecting and deselecting. An unknown number is ignored without a repaint, and no
// other annotation is deselected here.
int Select(TScriptBuiltinCall& call, bool selected, const char* function, const char* usage)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, usage);
    const TAnnotationTarget target = Target(args, function);
    if (TObject* a = FindAnnotation(target.window, IdArgument(args, 1, function))) {
        a->SetSelected(selected);
        Repaint(target);
    }
    return 0;
}

int SelectAnnotation(TScriptBuiltinCall& call)
{
    return Select(call, true, "SelectAnnotation", "SelectAnnotation(image,number)");
}

int DeselectAnnotation(TScriptBuiltinCall& call)
{
    return Select(call, false, "DeselectAnnotation", "DeselectAnnotation(image,number)");
}

int DeleteAnnotation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "DeleteAnnotation(image,number)");
    const TAnnotationTarget target = Target(args, "DeleteAnnotation");
    if (TObject* a = FindAnnotation(target.window, IdArgument(args, 1, "DeleteAnnotation"))) {
        // After the removal only the target is used, not the annotation pointer; the repaint needs
        // just the image.
        target.window->RemoveDisplayObject(a); // the window forgets it as its current object
        Repaint(target);
    }
    return 0;
}

// The annotation's rectangle in image pixels (left, top, right, bottom).
QRectF AnnotationRect(TObject* object)
{
    // The two points may be stored in any order, so they are normalised: (30,40) and (10,5) give
    // left 10, top 5, right 30, bottom 40. An object of neither class gives an empty rectangle at
    // the origin.
    if (auto* a = dynamic_cast<TAnnotation*>(object))
        return QRectF(a->PointA(), a->PointB()).normalized();
    if (auto* m = dynamic_cast<TScaleMarker*>(object))
        return QRectF(m->Start(), m->End()).normalized();
    return {};
}

void PlaceAnnotation(TObject* object, int top, int left, int bottom, int right)
{
    if (auto* a = dynamic_cast<TAnnotation*>(object)) {
        // Takes both corners as given, so the size may change along with the position.
        a->SetPoints(QPointF(left, top), QPointF(right, bottom));
        return;
    }
    // A scale bar keeps its length: it moves to the new top-left corner.
    const QRectF r = AnnotationRect(object);
    // Only the top-left corner counts; bottom and right are ignored. The move is measured from the
    // truncated corner, so a bar at 20.7 sent to 50 moves by 30 and ends at 50.7, keeping its
    // fraction.
    object->Offset(left - int(r.left()), top - int(r.top()));
}

int GetAnnotationRect(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 6, 6, "GetAnnotationRect(image,number,number,number,number,number)");
    const TAnnotationTarget target = Target(args, "GetAnnotationRect");
    // All four output arguments are checked before any is written, so a script never ends up with
    // half a rectangle. The message counts from one: i = 0 is argument index 2, the third
    // argument.
    TScriptVariable* sides[4];
    for (int i = 0; i < 4; ++i) {
        sides[i] = IsComputedArgument(args, i + 2) ? nullptr : args.Variable(i + 2);
        if (!sides[i])
            BuiltinError(QStringLiteral("Argument %1 to GetAnnotationRect must be a variable").arg(i + 3));
    }
    // When the number matches nothing, the script's four variables keep their earlier values and
    // no error is raised.
    TObject* a = FindAnnotation(target.window, IdArgument(args, 1, "GetAnnotationRect"));
    if (!a)
        return 0;
    const QRectF r = AnnotationRect(a);
    // Written in the order that SetAnnotationRect reads, top, left, bottom, right, so the values
    // can be passed straight back. Fractions are dropped, toward zero.
    sides[0]->SetNumber(float(int(r.top())));
    sides[1]->SetNumber(float(int(r.left())));
    sides[2]->SetNumber(float(int(r.bottom())));
    sides[3]->SetNumber(float(int(r.right())));
    return 0;
}

// Arguments 2 to 5 (top, left, bottom, right, truncated) become the
// rectangle of the annotation the id names, when there is one.
void PlaceFromArguments(const TScriptArguments& args, const TAnnotationTarget& target, const char* function,
                        bool insideOnly)
{
    // The coordinates are read and checked before the annotation is looked up, so a bad one stops
    // the script even if the number matches nothing.
    const int top = TruncatedCoordinate(args, 2, function), left = TruncatedCoordinate(args, 3, function);
    const int bottom = TruncatedCoordinate(args, 4, function), right = TruncatedCoordinate(args, 5, function);
    const int W = target.image->Width(), H = target.image->Height();
    // The far edge is excluded for every kind. On an image 100 pixels wide, a right side of 100 is
    // accepted when creating a box but stops a move.
    if (insideOnly && !(left >= 0 && left < W && right >= 0 && right < W && top >= 0 && top < H && bottom >= 0 && bottom < H))
        BuiltinError(QStringLiteral("Annotation [%1,%2,%3,%4] is not within image").arg(top).arg(left).arg(bottom).arg(right));
    if (TObject* a = FindAnnotation(target.window, IdArgument(args, 1, function))) {
        PlaceAnnotation(a, top, left, bottom, right);
        Repaint(target);
    }
}

int SetAnnotationRect(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 6, 6, "SetAnnotationRect(image,number,number,number,number,number)");
    const TAnnotationTarget target = Target(args, "SetAnnotationRect", false, true);
    // A missing window is an error here, whereas MoveAnnotation passes over it quietly.
    if (!target.window)
        BuiltinError(QStringLiteral("SetAnnotation: The Image %1 is not displayed").arg(target.name));
    // With insideOnly false the rectangle may lie partly or wholly outside the image.
    PlaceFromArguments(args, target, "SetAnnotationRect", false);
    return 0;
}

int MoveAnnotation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 6, 6, "MoveAnnotation(image,number,number,number,number,number)");
    const TAnnotationTarget target = Target(args, "MoveAnnotation");
    if (target.window)
        PlaceFromArguments(args, target, "MoveAnnotation", true);
    return 0;
}

int OffsetAnnotation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 4, 4, "OffsetAnnotation(image,number,number,number)");
    const TAnnotationTarget target = Target(args, "OffsetAnnotation");
    // These are distances, truncated toward zero, so -1.5 moves by -1. The resulting position is
    // not compared with the image size.
    const int dx = TruncatedCoordinate(args, 2, "OffsetAnnotation"), dy = TruncatedCoordinate(args, 3, "OffsetAnnotation");
    if (TObject* a = FindAnnotation(target.window, IdArgument(args, 1, "OffsetAnnotation"))) {
        a->Offset(dx, dy);
        Repaint(target);
    }
    return 0;
}

// The annotation an id names in a shown image; the change built-ins refuse a missing one.
TObject* ExistingAnnotation(const TAnnotationTarget& target, const TScriptArguments& args, const char* function)
{
    // Callers test the window first; otherwise an image that is not shown would stop the script
    // here as if the number were wrong.
    TObject* a = FindAnnotation(target.window, IdArgument(args, 1, function));
    if (!a)
        BuiltinError(QStringLiteral("Annotation with specified ID does not exist"));
    return a;
}

int SetAnnotationColor(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 5, 5, "SetAnnotationColor(image,number annotationID,number red,number green,number blue)");
    const TAnnotationTarget target = Target(args, "SetAnnotationColor");
    if (!target.window)
        return 0;
    TObject* a = ExistingAnnotation(target, args, "SetAnnotationColor");
    // The types are tested before ReadColour so that a wrong one gets this built-in's own message.
    for (int i = 2; i < 5; ++i)
        if (!IsScalarType(args[i].Type()))
            BuiltinError(QStringLiteral("Third, fourth and fifth argument to SetAnnotationColor(image,number annotationID,number red,number green,number blue) must be numbers "));
    // Exactly five arguments are required, so all three components are replaced and nothing of the
    // black default remains.
    const QColor colour = ReadColour(args, 2, Qt::black, "SetAnnotationColor");
    // Despite its name, the variable holds any TAnnotation, shapes included; a scale bar has its
    // own SetColor and is tried next.
    if (auto* text = dynamic_cast<TAnnotation*>(a))
        text->SetColor(colour);
    else if (auto* marker = dynamic_cast<TScaleMarker*>(a))
        marker->SetColor(colour);
    Repaint(target);
    return 0;
}

// Texts and labelled rectangles take a font; other annotations do not.
TAnnotation* LabelledAnnotation(TObject* object)
{
    // Gives null for shapes without text, which lets the font and size built-ins skip them without
    // an error.
    auto* a = dynamic_cast<TAnnotation*>(object);
    return a && (a->GetShape() == TAnnotation::kText || dynamic_cast<TAnnotationTextRect*>(a)) ? a : nullptr;
}

int SetAnnotationFont(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "SetAnnotationFont(image,number annotationID,string fontName)");
    const TAnnotationTarget target = Target(args, "SetAnnotationFont");
    if (!target.window)
        return 0;
    // The annotation is looked up before the font argument's type is tested, so when both are
    // wrong the missing annotation is reported.
    TObject* a = ExistingAnnotation(target, args, "SetAnnotationFont");
    if (args[2].Type() != kScriptString)
        BuiltinError(QStringLiteral("Third argument to SetAnnotationFont(image,number annotationID,string fontName) must be a String "));
    // For an annotation that takes no font, the call ends quietly without a repaint.
    if (auto* text = LabelledAnnotation(a)) {
        text->SetFontFamily(BuiltinString(args, 2, "SetAnnotationFont"));
        Repaint(target);
    }
    return 0;
}

int SetAnnotationSize(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "SetAnnotationSize(image,number annotationID,number size)");
    const TAnnotationTarget target = Target(args, "SetAnnotationSize");
    if (!target.window)
        return 0;
    TObject* a = ExistingAnnotation(target, args, "SetAnnotationSize");
    if (!IsScalarType(args[2].Type()))
        BuiltinError(QStringLiteral("Third argument to SetAnnotationSize(image,number annotationID,number iD) must be a Number "));
    // Truncated before the range test, so 12.9 becomes 12 and 0.5 becomes 0 and stops the script.
    const int size = BuiltinIntInRange(args, 2, 1, 1000, "SetAnnotationSize", "the size");
    if (auto* text = LabelledAnnotation(a)) {
        text->SetTextSize(size);
        Repaint(target);
    }
    return 0;
}

// Text backgrounds, faces and justification are not drawn by the
// annotations: the calls are taken and change nothing, so that scripts
// written with them run on.
int SetAnnotationBackground(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "SetAnnotationBackground(image,number,number)");
    // The result is dropped; the call is made for its checks, so a wrong image argument still
    // stops the script, as do non-numbers in the two lines below.
    Target(args, "SetAnnotationBackground");
    BuiltinNumber(args, 1);
    BuiltinNumber(args, 2);
    return 0;
}

int SetAnnotationFace(TScriptBuiltinCall& call)
{
    call.Arguments(1);
    return 0;
}

// The names are written in lower case, and the CreateRect rows must match the order of kRectKinds.
const ScriptBuiltinHandlerRow kRows[] = {
    {"createboxannotation", CreateRect<0>},
    {"createfilledboxannotation", CreateRect<1>},
    {"createovalannotation", CreateRect<2>},
    {"createfilledovalannotation", CreateRect<3>},
    {"createlineannotation", CreateRect<4>},
    {"createarrowannotation", CreateRect<5>},
    {"createdoublearrowannotation", CreateRect<6>},
    {"createcircleannotation", CreateCircle},
    {"createfilledcircleannotation", CreateFilledCircle},
    {"createtextannotation", CreateText},
    {"createscalebar", CreateScaleBar},
    {"annotationtype", AnnotationType},
    {"countannotations", CountAnnotations},
    {"getnthannotationid", GetNthAnnotationId},
    {"validannotation", ValidAnnotation},
    {"isannotationselected", IsAnnotationSelected},
    {"selectannotation", SelectAnnotation},
    {"deselectannotation", DeselectAnnotation},
    {"deleteannotation", DeleteAnnotation},
    {"getannotationrect", GetAnnotationRect},
    {"setannotationrect", SetAnnotationRect},
    {"moveannotation", MoveAnnotation},
    {"offsetannotation", OffsetAnnotation},
    {"setannotationcolor", SetAnnotationColor},
    {"setannotationfont", SetAnnotationFont},
    {"setannotationsize", SetAnnotationSize},
    {"setannotationbackground", SetAnnotationBackground},
    {"setannotationface", SetAnnotationFace},
};

} // namespace ScriptBuiltinsAnnotationsRows

ScriptBuiltinFamily ScriptBuiltinsAnnotations() { return ScriptBuiltinsAnnotationsRows::kRows; }
