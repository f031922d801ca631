// Graph built-ins: which argument forms open which graph, with which data,
// texts and curve style, and the changes made to a graph already shown. The
// window layer is a set of recording services.
#include <gtest/gtest.h>
#include <cmath>

#include <memory>
#include <vector>

#include "core/TObjectHost.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "support/DisplayListHost.h"
#include "BuiltinTestSupport.h"

namespace graph_builtins_test {

using namespace builtin_test_support;

// One entry per service call that opens a graph. A one-image graph fills image, style and the
// units; a graph of data fills title, units, x and y and leaves image null and style at -1. The
// unique_ptr makes the struct movable but not copyable.
struct TOpened {
    std::unique_ptr<TImage> image; // one-image graphs
    int style = -1;
    // Set by the one-image service alone. A graph of data leaves it false even when unit texts
    // arrive, so checks on those graphs read xUnit and yUnit directly.
    bool unitsGiven = false;
    QString title, xUnit, yUnit;
    std::vector<float> x, y; // graphs of data
};

struct TCircle {
    double x, y, r;
    float red, green, blue;
};

// All that the recording services saw during one test. Assigning an empty record resets the
// counters to their defaults and frees the images held here.
struct TGraphRecord {
    std::vector<TOpened> opened;
    std::vector<TCircle> circles;
    // The -1 tells that no error bars were added, since 0 could be a real curve number.
    int errorCurve = -1, errorRows = 0, colourRows = 0;
    // The record owns this image, while the interpreter receives only the raw pointer, so it must
    // live until the script has finished with the variable. A further addGraph call replaces it
    // and frees the earlier one.
    std::unique_ptr<TImage> source; // the graph window's image after AddGraph
};
// The service lambdas and the window-kind function capture nothing, so they reach the record as a
// global.
TGraphRecord gGraphs;

// Copies row 0 only, taking the first float of each element. Further rows or a second component of
// the array would go unnoticed here.
std::vector<float> Row(const TArray& a)
{
    std::vector<float> v;
    for (int i = 0; i < a.Width(); ++i)
        v.push_back(a.At(i, 0)[0]);
    return v;
}

// Builds a service table whose entries write into gGraphs instead of showing windows. Services
// that a test here does not need keep the value the struct gives them by default.
TScriptWindowServices RecordingGraphs()
{
    TScriptWindowServices s;
    s.openGraph = [](TImage* image, int style, const QString* xUnit, const QString* yUnit) {
        TOpened o;
        // The service takes ownership of the image it is handed, so the record keeps it alive for
        // the checks and frees it on the next reset.
        o.image.reset(image);
        o.style = style;
        // Both pointers must be non-null to count as given. Pointers to empty texts therefore give
        // true with empty units, which differs from passing no units.
        o.unitsGiven = xUnit && yUnit;
        if (o.unitsGiven)
            o.xUnit = *xUnit, o.yUnit = *yUnit;
        gGraphs.opened.push_back(std::move(o));
        return true;
    };
    s.openGraphOfData = [](const QString& title, const TArray& x, const TArray& y, const QString& xUnit,
                           const QString& yUnit) {
        TOpened o;
        o.title = title, o.xUnit = xUnit, o.yUnit = yUnit;
        // The arrays arrive by reference, so their values are copied out now for checks made after
        // the script has ended.
        o.x = Row(x), o.y = Row(y);
        gGraphs.opened.push_back(std::move(o));
        return true;
    };
    s.addGraph = [](TObjectHost*, const TImage& added, QString*) {
        // The new image is three rows taller than the added one, so a script can tell it from its
        // old image by height: a one-row addition gives 3 + 1 = 4.
        gGraphs.source = std::make_unique<TImage>(added.Width(), 3 + added.Height(), kPixelFloat32);
        return gGraphs.source.get();
    };
    s.addGraphCircle = [](TObjectHost*, double x, double y, double r, float red, float green, float blue) {
        gGraphs.circles.push_back({x, y, r, red, green, blue});
    };
    s.addErrorBars = [](TObjectHost*, const TArray& errors, int curve) {
        gGraphs.errorCurve = curve;
        gGraphs.errorRows = errors.Height();
    };
    s.setGraphColors = [](TObjectHost*, const TArray& colours) { gGraphs.colourRows = colours.Height(); };
    return s;
}

testsupport::DisplayListHost gGraphHost, gImageHost;
// Tells windows apart by the address of the two global hosts. The multi-character constants are
// plain integers standing for a graph window and an image window; another window, or null, gives
// 0.
std::uint32_t GraphTestWindowKind(TObjectHost* w)
{
    return w == &gGraphHost ? 'igrf' : w == &gImageHost ? 'iwnd' : 0;
}

// Swaps in the recording services, window-kind hook and tag binder around each test and puts the
// earlier services and hooks back afterwards, so that no global state leaks into other tests.
class GraphBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        gGraphs = {};
        // The old services must be saved before the next line replaces them, or TearDown would
        // have nothing to restore.
        fOldServices = ScriptWindowServices();
        SetScriptWindowServices(RecordingGraphs());
        fOldHooks = PeakDisplayHooks();
        // Starting from the current hooks leaves the other entries as they were; only windowKind
        // is replaced.
        TPeakDisplayHooks hooks = fOldHooks;
        hooks.windowKind = GraphTestWindowKind;
        SetPeakDisplayHooks(hooks);
        SetScriptWindowTagBinder(BindTaggedImage);
    }
    void TearDown() override
    {
        // fImages is destroyed after TearDown, with the fixture, so each image is detached from
        // its global host while both still exist.
        for (auto& image : fImages)
            image->SetWindow(nullptr);
        SetScriptWindowTagBinder(nullptr);
        SetPeakDisplayHooks(fOldHooks);
        SetScriptWindowServices(fOldServices);
        // The tag table holds raw pointers to images owned by the fixture or by a test body, and
        // must not keep them for the next test.
        ClearTaggedImages();
        gGraphs = {};
    }
    // A one-row image of the values under tag A<n>.
    TImage* Tagged(int n, const std::vector<float>& values, const char* name, TObjectHost* window = nullptr)
    {
        // The fixture owns the image and the tag table gets a plain pointer. Keeping unique_ptrs
        // in the vector means the images stay at the same address when the vector grows.
        fImages.push_back(std::make_unique<TImage>(int(values.size()), 1, kPixelFloat32));
        TImage* image = fImages.back().get();
        for (std::size_t i = 0; i < values.size(); ++i)
            image->SetPixel(int(i), 0, values[i]);
        image->SetName(QString::fromLatin1(name));
        if (window)
            image->SetWindow(window);
        // Using the same number again redirects the tag, while the earlier image stays alive in
        // fImages until the fixture goes.
        TaggedImage(n) = image;
        return image;
    }
    TScriptWindowServices fOldServices;
    TPeakDisplayHooks fOldHooks;
    std::vector<std::unique_ptr<TImage>> fImages;
};

TEST_F(GraphBuiltins, OneImageOpensACopyDrawnWithLines)
{
    TImage* y = Tagged(1, {1, 4, 9}, "profile");
    // Both graph and plot are called, one with a real and one with a complex image, so the two
    // records below follow in that order.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("graph(A1)\ncompleximage c := complex(A1, A1)\nplot(c)\n")).completed);
    // A fatal check, because the lines below index into the vector and would read past its end if
    // a graph were missing.
    ASSERT_EQ(gGraphs.opened.size(), 2u);
    const TOpened& real = gGraphs.opened[0];
    ASSERT_TRUE(real.image);
    EXPECT_NE(real.image.get(), y); // the script's image stays its own
    EXPECT_EQ(real.image->GetName(), QStringLiteral("profile"));
    EXPECT_EQ(real.image->GetDisplayType(), kLinePlotDisplay);
    // Pixel 2 holds the 9 from the tagged image, which shows that the values came along with the
    // name.
    EXPECT_EQ(real.image->GetPixelValue(2, 0), 9.0f);
    EXPECT_EQ(real.style, 1);
    EXPECT_FALSE(real.unitsGiven);
    // Complex data: a complex line plot of the modulus with empty unit texts.
    const TOpened& complex = gGraphs.opened[1];
    ASSERT_TRUE(complex.image);
    EXPECT_EQ(complex.image->GetDisplayType(), kComplexLinePlotDisplay);
    EXPECT_EQ(complex.image->GetComplexDisplayMode(), kShowModulus);
    // Here the unit pointers were passed but the texts are empty, unlike the real image above, for
    // which none were passed.
    EXPECT_TRUE(complex.unitsGiven);
    EXPECT_TRUE(complex.xUnit.isEmpty());
}

TEST_F(GraphBuiltins, PairsAndTextsChooseDataTitleAndUnits)
{
    // The unevenly spaced x values 0, 2, 5 cannot be mistaken for the running index 0, 1, 2 that
    // is used when no x image is given.
    Tagged(1, {0, 2, 5}, "x");
    TImage* y = Tagged(2, {1, 4, 9}, "y");
    Tagged(3, {7, 7, 7}, "y2");
    const std::string longName(300, 'n');
    Tagged(4, {1, 1, 1}, longName.c_str());
    // Six of these seven statements call graph, so opened[0] to opened[5] follow them in order;
    // the complex declaration opens nothing.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("graph(A1, A2, \"nm\", \"counts\", \"fit\")\n"
                                                            "graph(A1, A2, A3, \"ignored\")\n"
                                                            "graph(A2, \"nm\", \"counts\", \"profile\")\n"
                                                            "graph(A2, \"nm\")\n"
                                                            "compleximage c := complex(A3, A3)\n"
                                                            "graph(A1, A2, c, \"counts\", \"beside\")\n"
                                                            "graph(A1, A4)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_EQ(gGraphs.opened.size(), 6u);
    const TOpened& fit = gGraphs.opened[0];
    EXPECT_EQ(fit.title, QStringLiteral("fit"));
    EXPECT_EQ(fit.xUnit, QStringLiteral("nm"));
    EXPECT_EQ(fit.yUnit, QStringLiteral("counts"));
    EXPECT_EQ(fit.x, (std::vector<float>{0, 2, 5}));
    EXPECT_EQ(fit.y, (std::vector<float>{1, 4, 9}));
    // The plotted y image keeps its values' mean and (population) deviation.
    EXPECT_NEAR(y->Mean(), 14.0 / 3.0, 1e-6);
    // For 1, 4, 9 the mean is 14/3 and the mean square 98/3, so the variance is 98/3 - 196/9 =
    // 98/9 and the deviation about 3.30. Dividing by n - 1 would give about 4.04 and fail.
    EXPECT_NEAR(y->StandardDeviation(), std::sqrt(98.0 / 9.0), 1e-5);
    // A third image of the y kind drops every later argument.
    EXPECT_EQ(gGraphs.opened[1].title, QStringLiteral("y"));
    // The text after the third image is neither a unit nor a title, so the title falls back to the
    // name of the y image.
    EXPECT_TRUE(gGraphs.opened[1].xUnit.isEmpty());
    // An image with texts is plotted against 0, 1, 2, ...
    const TOpened& profile = gGraphs.opened[2];
    EXPECT_EQ(profile.x, (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(profile.title, QStringLiteral("profile"));
    // With one text only the x unit is given, and the title is again the name of the image.
    EXPECT_EQ(gGraphs.opened[3].title, QStringLiteral("y"));
    // Only an image of the y kind itself drops the texts: after a complex
    // image the fourth and fifth arguments are the y unit and the title.
    EXPECT_TRUE(gGraphs.opened[4].xUnit.isEmpty());
    // The complex image takes the place of the x unit, which stays empty, while the two texts
    // after it keep their positions.
    EXPECT_EQ(gGraphs.opened[4].yUnit, QStringLiteral("counts"));
    EXPECT_EQ(gGraphs.opened[4].title, QStringLiteral("beside"));
    // An image name taken as the title is cut to 255 characters.
    EXPECT_EQ(gGraphs.opened[5].title, QString(255, QLatin1Char('n')));
}

TEST_F(GraphBuiltins, ComplexModesAndFormsThatPlotNothing)
{
    Tagged(1, {1, 2, 3}, "re");
    // The refused call comes last on purpose: a stop ends the script, and the graphs opened before
    // it remain recorded for the checks below.
    const TBuiltinRun modes = RunBuiltinScript(QStringLiteral("compleximage c := complex(A1, A1)\n"
                                                              "graph(c, 1)\n"
                                                              "graph(c, 2)\n"
                                                              "graph(c, 0, \"re\", \"im\")\n"
                                                              "number n = 4\n"
                                                              "graph(A1, n, n)\n"));
    ASSERT_FALSE(modes.completed); // the last line: a real image with a mode
    EXPECT_TRUE(modes.FirstAlert().contains(QStringLiteral("First argument to Graph/GraphXY(image,number) is not a complex image")))
        << modes.FirstAlert().toStdString();
    ASSERT_EQ(gGraphs.opened.size(), 2u); // mode 2 opens nothing
    EXPECT_EQ(gGraphs.opened[0].image->GetDisplayType(), kArgandDisplay);
    // The mode 1 graph asks for style 4, where a plain real graph asks for style 1.
    EXPECT_EQ(gGraphs.opened[0].style, 4);
    EXPECT_FALSE(gGraphs.opened[0].unitsGiven);
    EXPECT_EQ(gGraphs.opened[1].image->GetDisplayType(), kComplexLinePlotDisplay);
    // Mode 0 with two texts gives a complex line plot, and the texts become its units.
    EXPECT_EQ(gGraphs.opened[1].xUnit, QStringLiteral("re"));
    EXPECT_EQ(gGraphs.opened[1].yUnit, QStringLiteral("im"));

    // Emptied so that the final check of this test sees only what the later scripts open.
    gGraphs.opened.clear();
    Tagged(2, {1, 2}, "short");
    // Each entry pairs a script with the text expected when it stops. A2 has two points against
    // three in A1, which gives the counts in the last message.
    const TStopCase stops[] = {
        {"graph()\n", "GraphXY requires an argument of type IMAGE or VECTOR"},
        {"graph(\"text\")\n", "First argument to GraphXY is not an image or vector"},
        {"image e\ngraph(e)\n", "The Image e does not exist"},
        {"graph(A1, A2)\n", "Graph: x and y must have the same number of points (3 and 2)"},
    };
    ExpectScriptsStop(stops);
    // A complex image before an image matches no form: nothing opens.
    EXPECT_TRUE(RunBuiltinScript(QStringLiteral("compleximage c := complex(A1, A1)\ngraph(c, A1)\n")).completed);
    EXPECT_TRUE(gGraphs.opened.empty());
}

// The tags cover the cases the functions tell apart: A1 in a graph window, A3 in an image window,
// A2 and A4 in no window.
TEST_F(GraphBuiltins, ChangesReachOnlyAGraphWindow)
{
    Tagged(1, {1, 2, 3}, "g", &gGraphHost);
    Tagged(2, {4, 5, 6}, "added");
    Tagged(3, {1, 1, 1}, "in an image window", &gImageHost);
    Tagged(4, {1, 1, 1}, "shown nowhere");
    // One circle per row, with the columns x, y and radius: row 0 is (1, 2, 3) and row 1 is (10,
    // 20, 30).
    auto circles = std::make_unique<TImage>(3, 2, kPixelFloat32);
    for (int i = 0; i < 3; ++i) {
        circles->SetPixel(i, 0, float(i + 1));
        circles->SetPixel(i, 1, float(10 * (i + 1)));
    }
    // The tag does not own the image, so the local pointer has to outlive each script that uses
    // A5.
    TaggedImage(5) = circles.get();
    // addgraphtograph stands after the other changes because it moves A1 to a new source image,
    // and the height is read after it to show that move.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("addcircletograph(A1, 1, 2, 3, 0, 1)\n"
                                                            "addcircletograph(A1, 1, 2, 3, 0, 1, 0)\n"
                                                            "addcirclestograph(A1, A5)\n"
                                                            "adderrorbars(A1, A2, 2)\n"
                                                            "setgraphcolors(A1, A5)\n"
                                                            "addgraphtograph(A1, A2)\n"
                                                            "number h = A1.height()\n"),
                                             {"h"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // One circle from each of the two addcircletograph calls and two from the rows of A5.
    ASSERT_EQ(gGraphs.circles.size(), 4u);
    // Five or six arguments: still red; seven: the colour given.
    EXPECT_EQ(gGraphs.circles[0].red, 1.0f);
    EXPECT_EQ(gGraphs.circles[0].green, 0.0f);
    // The colour arguments of the second call are 0, 1, 0, so this circle is pure green.
    EXPECT_EQ(gGraphs.circles[1].green, 1.0f);
    EXPECT_EQ(gGraphs.circles[1].red, 0.0f);
    // Index 3 is the second row of A5, which shows that rows are read as circles and columns as x,
    // y and radius.
    EXPECT_EQ(gGraphs.circles[3].x, 10.0);
    EXPECT_EQ(gGraphs.circles[3].r, 30.0);
    EXPECT_EQ(gGraphs.errorCurve, 2);
    EXPECT_EQ(gGraphs.errorRows, 1);
    // The colour array arrives with both rows of A5, while the error array above has the single
    // row of A2.
    EXPECT_EQ(gGraphs.colourRows, 2);
    // The variable follows the graph to its new source image.
    EXPECT_EQ(run.Number("h"), 4.0f);

    auto narrow = std::make_unique<TImage>(2, 2, kPixelFloat32);
    TaggedImage(6) = narrow.get();
    // A3 has a window of the wrong kind and A4 has no window, and the two get different messages.
    // A6 is two columns wide, one short of x, y and radius.
    const TStopCase stops[] = {
        {"addcircletograph(A3, 1, 1, 1)\n", "The specified image/graph is not a graph window"},
        {"addgraphtograph(A4, A2)\n", "The specified image/graph is not yet displayed. It must have a window"},
        {"number k = 1\naddgraphtograph(k, A2)\n", "First argument to AddGraphToGraph is not associated with an image in a graphwindow"},
        {"addcircletograph(A1, 1, 1)\n", "Wrong number of arguments to AddCircleToGraph(Image img, number x, number y, number rad)"},
        {"addcirclestograph(A1, A6)\n", "AddCirclesToGraph: the circles image needs three columns"},
        {"number k = 1\nadderrorbars(A1, k)\n", "Second argument to AddErrorBars is not an image"},
    };
    ExpectScriptsStop(stops);
    // A variable holding no image: nothing happens.
    gGraphs.circles.clear();
    // Unlike the wrong arguments above, an empty image variable does not stop the script, so the
    // run completes without recording a circle.
    EXPECT_TRUE(RunBuiltinScript(QStringLiteral("image none\naddcircletograph(none, 1, 1, 1)\n")).completed);
    EXPECT_TRUE(gGraphs.circles.empty());
}

} // namespace graph_builtins_test
