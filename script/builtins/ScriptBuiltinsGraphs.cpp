// Line plots in graph windows from images, vectors and script arrays, and
// curves, circles, error bars and colours added to a graph already shown.
// The window layer draws; here the argument forms are told apart and checked.
#include "core/numerics/Matrix.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"
#include <memory>

namespace ScriptBuiltinsGraphsRows {

// Compared with ShownWindowKind in GraphWindowOf. The number behind a multi-character literal is
// chosen by the compiler, so it should only be compared with kinds written the same way.
constexpr unsigned kGraphWindowKind = 'igrf';
// Texts longer than these limits are cut without an error: a unit of 40 characters keeps its first
// 31.
constexpr int kUnitLength = 31;
constexpr int kTitleLength = 255;
// Curve styles the graph window knows.
constexpr int kLinesStyle = 1;
// Used for the Argand plot alone; the other plots opened through OpenGraph take kLinesStyle.
constexpr int kLinesAndMarkersStyle = 4;

// The units start empty. The title survives as "untitled" when a complex vector is plotted by mode
// without a title argument; the other forms in Graph first put in the name of the image or the y
// variable.
struct TGraphTexts {
    QString xUnit, yUnit, title = QStringLiteral("untitled");
};

// Cuts the string to the given length, so callers pass kUnitLength or kTitleLength and need no
// check of their own.
QString Text(const TScriptArguments& args, int i, int length)
{
    return BuiltinString(args, i, "Graph").left(length);
}

// An image's name as a graph's title.
QString ImageTitle(const TImage& image) { return image.GetName().left(kTitleLength); }

// Makes a new image that the caller owns, so a vector can go through the same plotting path as an
// image. An empty vector stops here, before an image without points could be built.
std::unique_ptr<TImage> ImageOfVector(const TDataVector& vector)
{
    // BuiltinError does not come back to its caller; the checks in these helpers rely on that,
    // since the lines after them use the value without testing again.
    if (vector.Length() < 1)
        BuiltinError(QStringLiteral("Graph: the vector has no values"));
    return std::make_unique<TImage>(vector);
}

// Complex data are plotted as the modulus of a complex line plot.
void MakeComplexLinePlot(TImage& image)
{
    // Both settings are written into the image itself, so the callers pass a copy or a freshly
    // built image and the script's own image keeps its display.
    image.SetDisplayType(kComplexLinePlotDisplay);
    image.SetComplexDisplayMode(kShowModulus);
}

// Ownership passes only on success: the service gets a bare pointer, and a true result means the
// window now holds the image. If the service is absent or refuses, the image is deleted on return
// and the script goes on without an error. A null unit pointer gives no text at all, which is not
// the same as a pointer to an empty string; callers use both.
void OpenGraph(std::unique_ptr<TImage> image, int style, const QString* xUnit, const QString* yUnit)
{
    const auto& services = ScriptWindowServices();
    if (services.openGraph && services.openGraph(image.get(), style, xUnit, yUnit))
        image.release(); // the window owns it
}

// Turns the single argument, whatever its kind, into an image made for this call, then picks the
// display from that image's data. Nothing the script holds is handed to the window.
int GraphOfOne(const TScriptArguments& args)
{
    const TScriptVariable& record = ShownArgument(args, 0);
    const QString name = record.NameText();
    const QString empty;
    std::unique_ptr<TImage> image;
    if (IsImageType(record.Type())) {
        // HoldsValue is asked before the image is fetched, so a variable without a value and one
        // with an empty image end in the same message.
        const TImage* source = record.HoldsValue() ? record.Image() : nullptr;
        if (!source || !source->HasPixels())
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(name));
        // The copy is what the window will own and what gets the display type; the variable keeps
        // its own image.
        image.reset(CopyScriptImage(*source));
        image->SetName(ImageTitle(*source));
    } else if (record.Type() == kScriptVector || record.Type() == kScriptComplexVector) {
        const TDataVector* vector = record.HoldsValue() ? record.Vector() : nullptr;
        if (!vector)
            BuiltinError(QStringLiteral("The Vector %1 does not exist").arg(name));
        image = ImageOfVector(*vector);
        // Only complex data are named here; an image of real data keeps the name it was built
        // with.
        if (vector->IsComplex())
            image->SetName(QStringLiteral("untitled"));
    } else if (record.Type() == kScriptArrayType) {
        const TScriptArray* array = record.HoldsValue() ? record.ScriptArray() : nullptr;
        if (!array || array->Count() < 1)
            BuiltinError(QStringLiteral("The Vector Y %1 does not exist").arg(name));
        // The conversion returns a new image, which the unique pointer takes over at once so that
        // a later error cannot leak it.
        image.reset(ImageFromScriptArray(*array));
        if (array->IsComplex())
            image->SetName(QStringLiteral("untitled"));
    } else {
        BuiltinError(QStringLiteral("First argument to GraphXY is not an image or vector"));
    }
    // Tests the finished image rather than the argument's type, so complex script arrays, which
    // share one type with real ones, also get the modulus plot.
    if (image->IsComplex()) {
        MakeComplexLinePlot(*image);
        OpenGraph(std::move(image), kLinesStyle, &empty, &empty);
    } else {
        image->SetDisplayType(kLinePlotDisplay);
        OpenGraph(std::move(image), kLinesStyle, nullptr, nullptr);
    }
    return 0;
}

// Argument i as an image holding data; "The Image %s does not exist" else.
TImage& ExistingImage(const TScriptArguments& args, int i)
{
    const TScriptVariable& record = ShownArgument(args, i);
    TImage* image = record.HoldsValue() ? record.Image() : nullptr;
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(record.NameText()));
    // This is the variable's own image, not a copy. OpenPairGraph writes statistics into it when
    // it serves as y.
    return *image;
}

// Returns the variable's own vector, refusing a missing and an empty one alike. The text in what
// stands directly before the name in the message, so it must bring its own trailing space.
const TDataVector& ExistingVector(const TScriptArguments& args, int i, const char* what)
{
    const TScriptVariable& record = ShownArgument(args, i);
    const TDataVector* vector = record.HoldsValue() ? record.Vector() : nullptr;
    if (!vector || vector->Length() < 1)
        BuiltinError(QStringLiteral("The Vector %1%2 does not exist").arg(QLatin1String(what), record.NameText()));
    return *vector;
}

// Converts a script array into an image the caller owns. With what as "(x) " and a variable a, the
// message reads "The Vector (x) a does not exist".
std::unique_ptr<TImage> ArrayImage(const TScriptArguments& args, int i, const char* what)
{
    const TScriptVariable& record = ShownArgument(args, i);
    const TScriptArray* array = record.HoldsValue() ? record.ScriptArray() : nullptr;
    if (!array || array->Count() < 1)
        BuiltinError(QStringLiteral("The Vector %1%2 does not exist").arg(QLatin1String(what), record.NameText()));
    return std::unique_ptr<TImage>(ImageFromScriptArray(*array));
}

// Looks at the data, not the script type: Graph has already matched the type when it gets here,
// and this catches an image variable of the real type that holds complex pixels.
void RequireRealAbscissa(const TImage& x, const char* message)
{
    if (x.IsComplex())
        BuiltinError(QLatin1String(message));
}

// Units and title after a pair: ignored when argument 2 has exactly the y
// kind's type (a complex image after an image pair still lets the texts in).
void ReadPairTexts(const TScriptArguments& args, int yKind, TGraphTexts& texts)
{
    const int n = args.Count();
    // A third argument of the y kind switches off all the texts: after an image pair, a further
    // image means that strings in fourth and fifth place are not read either.
    if (n < 3 || args[2].Type() == yKind)
        return;
    // Only the x unit is optional by type. A number in third place leaves it empty, while the
    // fourth and fifth arguments are still read as texts.
    if (args[2].Type() == kScriptString)
        texts.xUnit = Text(args, 2, kUnitLength);
    if (n >= 4)
        texts.yUnit = Text(args, 3, kUnitLength);
    if (n >= 5)
        texts.title = Text(args, 4, kTitleLength);
}

// The plotted y image keeps the mean and standard deviation of its values
// in its statistics.
void OpenPairGraph(const TImage& x, TImage& y, const TGraphTexts& texts)
{
    // The width is taken as the number of points, and it must match before the two arrays are
    // paired.
    if (x.Width() != y.Width())
        BuiltinError(QStringLiteral("Graph: x and y must have the same number of points (%1 and %2)")
                         .arg(x.Width())
                         .arg(y.Width()));
    // x or y may be images built only for this call, as with vectors and script arrays, so their
    // arrays are gone soon after the service returns.
    const auto& services = ScriptWindowServices();
    if (services.openGraphOfData)
        services.openGraphOfData(texts.title, *x.GetArray(), *y.GetArray(), texts.xUnit, texts.yUnit);
    // Done even when no service plotted anything. When y is a script image the values stay with it
    // for later use; for vectors and script arrays they go into a temporary image and vanish with
    // it.
    y.SetMeanAndDeviation(y.GetArray()->GetMean(), y.GetArray()->GetStandardDeviation());
}

// A complex image or vector plotted by mode: 0 complex line plot, 1 Argand plot.
void OpenComplexByMode(std::unique_ptr<TImage> image, const TScriptArguments& args, TGraphTexts texts)
{
    const float m = BuiltinFiniteNumber(args, 1, "Graph", "the mode");
    // Converting a float that does not fit an int is undefined, so large values become -1, which
    // matches no mode. Smaller ones lose their fraction: 1.9 gives mode 1.
    const int mode = std::abs(m) < 1e6f ? int(m) : -1;
    const int n = args.Count();
    if (n >= 3)
        texts.xUnit = Text(args, 2, kUnitLength);
    if (n >= 4)
        texts.yUnit = Text(args, 3, kUnitLength);
    if (n >= 5)
        texts.title = Text(args, 4, kTitleLength);
    // OpenGraph has no title parameter, so the title travels as the image's name and must be set
    // before the image is handed over.
    image->SetName(texts.title);
    // Any mode other than 0 or 1 opens nothing and raises no error; the image is deleted on
    // return.
    if (mode == 0) {
        MakeComplexLinePlot(*image);
        OpenGraph(std::move(image), kLinesStyle, &texts.xUnit, &texts.yUnit);
    } else if (mode == 1) {
        image->SetDisplayType(kArgandDisplay);
        image->SetComplexDisplayMode(kShowModulus);
        OpenGraph(std::move(image), kLinesAndMarkersStyle, nullptr, nullptr);
    }
}

// Picks the form from the types of the first two arguments, then checks that the values exist and
// fit. Each pair form sets its default title first and lets the given texts replace it.
int Graph(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(5);
    if (args.Count() == 0)
        BuiltinError(QStringLiteral("GraphXY requires an argument of type IMAGE or VECTOR"));
    if (args.Count() == 1)
        return GraphOfOne(args);
    const int t0 = ShownArgument(args, 0).Type(), t1 = ShownArgument(args, 1).Type();
    const bool image1 = IsImageType(t1);
    TGraphTexts texts;
    // The first type must be exactly the real image type, while the second may be any image type.
    // A complex image variable followed by an image matches no branch and plots nothing.
    if (t0 == kScriptImage && image1) {
        const TImage& x = ExistingImage(args, 0);
        // Not const, unlike x, because the statistics are written into it.
        TImage& y = ExistingImage(args, 1);
        RequireRealAbscissa(x, "The abscissa image should not be complex");
        // Must come before ReadPairTexts, which replaces the title only when a fifth argument is
        // given.
        texts.title = ImageTitle(y);
        ReadPairTexts(args, kScriptImage, texts);
        OpenPairGraph(x, y, texts);
    } else if (t0 == kScriptVector && image1) {
        const TDataVector& xv = ExistingVector(args, 0, "");
        TImage& y = ExistingImage(args, 1);
        if (xv.IsComplex())
            BuiltinError(QStringLiteral("The abscissa Vector should not be complex"));
        texts.title = ImageTitle(y);
        ReadPairTexts(args, kScriptImage, texts);
        // The temporary image lives until the end of this statement, so the reference stays valid
        // for the whole of OpenPairGraph.
        OpenPairGraph(*ImageOfVector(xv), y, texts);
    } else if (t0 == kScriptVector && (t1 == kScriptVector || t1 == kScriptComplexVector)) {
        const TDataVector& xv = ExistingVector(args, 0, "");
        const TDataVector& yv = ExistingVector(args, 1, "");
        if (xv.IsComplex())
            BuiltinError(QStringLiteral("The abscissa vector should not be complex"));
        // A vector brings no name of its own here, so the script variable's name becomes the
        // title.
        texts.title = ShownArgumentName(args, 1);
        ReadPairTexts(args, kScriptVector, texts);
        OpenPairGraph(*ImageOfVector(xv), *ImageOfVector(yv), texts);
    } else if (t0 == kScriptArrayType && t1 == kScriptArrayType) {
        // Both conversions are held to the end of the branch, since OpenPairGraph only borrows the
        // images.
        const std::unique_ptr<TImage> x = ArrayImage(args, 0, "(x) ");
        const std::unique_ptr<TImage> y = ArrayImage(args, 1, "(y) ");
        if (x->IsComplex())
            BuiltinError(QStringLiteral("The abscissa vector should not be complex"));
        texts.title = ShownArgumentName(args, 1);
        ReadPairTexts(args, kScriptArrayType, texts);
        OpenPairGraph(*x, *y, texts);
    } else if (t0 == kScriptImage && t1 == kScriptString) {
        // With a string in second place the only image is y, and x is built as the pixel index: a
        // width of 4 gives 0, 1, 2, 3. The widths therefore agree by construction.
        TImage& y = ExistingImage(args, 0);
        TImage x(y.Width(), 1, kPixelFloat32);
        for (int i = 0; i < y.Width(); ++i)
            x.SetPixel(i, 0, float(i));
        texts.title = ImageTitle(y);
        // The texts sit one place earlier than after a pair: units in second and third place, the
        // title in fourth.
        texts.xUnit = Text(args, 1, kUnitLength);
        if (args.Count() >= 3)
            texts.yUnit = Text(args, 2, kUnitLength);
        if (args.Count() >= 4)
            texts.title = Text(args, 3, kTitleLength);
        OpenPairGraph(x, y, texts);
    } else if (IsImageType(t0) && IsScalarType(t1)) {
        const TImage& source = ExistingImage(args, 0);
        if (!source.IsComplex())
            BuiltinError(QStringLiteral("First argument to Graph/GraphXY(image,number) is not a complex image"));
        texts.title = ImageTitle(source);
        // Plotting by mode renames the image, changes its display and gives it to the window, so
        // it works on a copy.
        OpenComplexByMode(std::unique_ptr<TImage>(CopyScriptImage(source)), args, texts);
    } else if ((t0 == kScriptVector || t0 == kScriptComplexVector) && IsScalarType(t1)) {
        // Either vector type is let in; whether the values are complex decides below.
        const TDataVector& v = ExistingVector(args, 0, "");
        if (!v.IsComplex())
            BuiltinError(QStringLiteral("First argument to Graph/GraphXY(vector,number) is not a complex vector"));
        OpenComplexByMode(ImageOfVector(v), args, texts);
    }
    // Other pairs (an image and a vector, ...) plot nothing.
    return 0;
}

// ---- changes to a graph already shown ----

// The graph window of the image variable argument 0; null when the variable
// holds no image (the call then does nothing).
TObjectHost* GraphWindowOf(const TScriptArguments& args, const QString& typeMessage, TScriptVariable** variable = nullptr)
{
    // The window is found through a variable's image, so a computed value such as img * 2 is
    // refused: it has no shown image to change.
    TScriptVariable* named = IsComputedArgument(args, 0) ? nullptr : args.Variable(0);
    if (!named || !IsImageType(named->Type()))
        BuiltinError(typeMessage);
    TImage* image = named->HoldsValue() ? named->Image() : nullptr;
    if (!image)
        return nullptr;
    // An image without a window is an error, whereas a variable without an image above ends the
    // call quietly.
    if (!image->GetWindow())
        BuiltinError(QStringLiteral("The specified image/graph is not yet displayed. It must have a window"));
    // An image may well be shown in a window of another kind; the graph services must not be given
    // one.
    if (ShownWindowKind(image) != kGraphWindowKind)
        BuiltinError(QStringLiteral("The specified image/graph is not a graph window"));
    // Written only once every check has passed, so a caller may read it only after getting a
    // window that is not null.
    if (variable)
        *variable = named;
    return image->GetWindow();
}

// Image variable argument i that holds an image (of type 6 alone when asked).
const TImage& GraphArgumentImage(const TScriptArguments& args, int i, bool realTypeOnly, const QString& typeMessage)
{
    const TScriptVariable& record = BuiltinArgumentRecord(args, i);
    // The tables of circles and colours ask for the real type alone; added curves and error bars
    // accept complex images too.
    if (realTypeOnly ? record.Type() != kScriptImage : !IsImageType(record.Type()))
        BuiltinError(typeMessage);
    const TImage* image = record.HoldsValue() ? record.Image() : nullptr;
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(record.NameText()));
    return *image;
}

// Adds the curve through the window service, then points the script variable at the source image
// the service returns, so that later calls with the same variable still reach this graph.
int AddGraphToGraph(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to AddGraphToGraph(Image existingGraphWindow, image graphToAdd)"));
    TScriptVariable* variable = nullptr;
    TObjectHost* window =
        GraphWindowOf(args, QStringLiteral("First argument to AddGraphToGraph is not associated with an image in a graphwindow"),
                      &variable);
    if (!window)
        return 0;
    const TImage& added =
        GraphArgumentImage(args, 1, false, QStringLiteral("Second argument to AddGraphToGraph is not an image"));
    const auto& services = ScriptWindowServices();
    if (!services.addGraph)
        return 0;
    QString error;
    // A null result means failure, with the reason in error; the variable is then left as it was.
    TImage* source = services.addGraph(window, added, &error);
    if (!source)
        BuiltinError(QStringLiteral("AddGraphToGraph: %1").arg(error));
    // The variable keeps naming the graph: its new source image.
    const int type = source->IsComplex() ? kScriptComplexImage : kScriptImage;
    // The image is referenced, not adopted, because it belongs to the graph window. The type is
    // set along with it, since the new source may be complex where the old one was real, and Graph
    // chooses its form by that type.
    variable->ReferenceImage(source);
    variable->SetType(type);
    return 0;
}

// Shared by the single circle and the table form; without the service it does nothing.
void AddCircle(TObjectHost* window, double x, double y, double r, float red, float green, float blue)
{
    if (ScriptWindowServices().addGraphCircle)
        ScriptWindowServices().addGraphCircle(window, x, y, r, red, green, blue);
}

int AddCircleToGraph(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(7);
    if (args.Count() < 4)
        BuiltinError(QStringLiteral("Wrong number of arguments to AddCircleToGraph(Image img, number x, number y, number rad)"));
    TObjectHost* window = GraphWindowOf(args, QStringLiteral("First argument to AddCircleToGraph is not an image"));
    if (!window)
        return 0;
    const float x = BuiltinFiniteNumber(args, 1, "AddCircleToGraph", "x");
    const float y = BuiltinFiniteNumber(args, 2, "AddCircleToGraph", "y");
    const float r = BuiltinFiniteNumber(args, 3, "AddCircleToGraph", "the radius");
    // With five or six arguments the circle stays red, and the incomplete colour is neither
    // checked nor reported.
    float colour[3] = {1.0f, 0.0f, 0.0f};
    if (args.Count() == 7) // only a whole colour replaces red
        for (int c = 0; c < 3; ++c)
            colour[c] = BuiltinFiniteNumber(args, 4 + c, "AddCircleToGraph", "a colour component");
    AddCircle(window, x, y, r, colour[0], colour[1], colour[2]);
    return 0;
}

// Draws one circle per image row. Both tables are checked in full before the first circle is
// added, so a table of the wrong size leaves the graph unchanged.
int AddCirclesToGraph(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to AddCirclesToGraph(Image img, image circles [, image colors])"));
    TObjectHost* window = GraphWindowOf(args, QStringLiteral("First argument to AddCirclesToGraph is not an image"));
    if (!window)
        return 0;
    const TImage& circles =
        GraphArgumentImage(args, 1, true, QStringLiteral("Second argument to AddCirclesToGraph is not an image"));
    const TImage* colours = args.Count() == 3 ? &GraphArgumentImage(args, 2, true,
                                                                    QStringLiteral("Third argument to AddCirclesToGraph is not an image"))
                                              : nullptr;
    // Columns x, y, r (and red, green, blue) are read: narrower images would be read past their rows.
    if (circles.Width() < 3)
        BuiltinError(QStringLiteral("AddCirclesToGraph: the circles image needs three columns (x, y, radius)"));
    // Five circles need a colour image of at least 3 by 5; further rows are ignored.
    if (colours && (colours->Width() < 3 || colours->Height() < circles.Height()))
        BuiltinError(QStringLiteral("AddCirclesToGraph: the colour image needs three columns and a row per circle"));
    for (int i = 0; i < circles.Height(); ++i) {
        // Set anew for each row, so without a colour image every circle is red.
        float c[3] = {1.0f, 0.0f, 0.0f};
        if (colours)
            for (int k = 0; k < 3; ++k)
                c[k] = colours->GetPixelValue(k, i);
        AddCircle(window, circles.GetPixelValue(0, i), circles.GetPixelValue(1, i), circles.GetPixelValue(2, i), c[0],
                  c[1], c[2]);
    }
    return 0;
}

int AddErrorBars(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to AddErrorBars(image graphwindow, image errorBars [, number whichGraph])"));
    TObjectHost* window =
        GraphWindowOf(args, QStringLiteral("First argument to AddErrorBars is not associated with an image in a graphwindow"));
    if (!window)
        return 0;
    const TImage& errors = GraphArgumentImage(args, 1, false, QStringLiteral("Second argument to AddErrorBars is not an image"));
    // Curve 0 is meant unless a number is given; a third argument of another type is ignored, not
    // refused.
    int curve = 0;
    if (args.Count() == 3 && IsScalarType(args[2].Type()))
        curve = BuiltinIntInRange(args, 2, 0, 1 << 20, "AddErrorBars", "the graph number");
    // Only the values are passed; their number is not compared with the curve's points here.
    if (ScriptWindowServices().addErrorBars)
        ScriptWindowServices().addErrorBars(window, *errors.GetArray(), curve);
    return 0;
}

int SetGraphColors(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to SetGraphColors(image graphwindow, image colors)"));
    TObjectHost* window = GraphWindowOf(args, QStringLiteral("First argument to SetGraphColors is not an image"));
    if (!window)
        return 0;
    // Read as a table with one colour per row. It goes to the window whole, so only the column
    // count is checked here.
    const TImage& colours = GraphArgumentImage(args, 1, true, QStringLiteral("Second argument to SetGraphColors is not an image"));
    if (colours.Width() < 3)
        BuiltinError(QStringLiteral("SetGraphColors: the colour image needs three columns (red, green, blue)"));
    if (ScriptWindowServices().setGraphColors)
        ScriptWindowServices().setGraphColors(window, *colours.GetArray());
    return 0;
}

// A handler can be reached from scripts only through its row. The names are in lower case here,
// while the messages use the mixed-case spelling.
const ScriptBuiltinHandlerRow kRows[] = {
    {"graph", Graph},
    {"addgraphtograph", AddGraphToGraph},
    {"addcircletograph", AddCircleToGraph},
    {"addcirclestograph", AddCirclesToGraph},
    {"adderrorbars", AddErrorBars},
    {"setgraphcolors", SetGraphColors},
};

} // namespace ScriptBuiltinsGraphsRows

// kRows has static storage, so its rows stay valid after this returns.
ScriptBuiltinFamily ScriptBuiltinsGraphs() { return ScriptBuiltinsGraphsRows::kRows; }
