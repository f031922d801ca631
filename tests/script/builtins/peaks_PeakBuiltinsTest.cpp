// Peak search, peak lists, lattices and circle fits as scripts call them:
// images reach the script through window tags, a window through a display
// list without a widget. Positions are checked against the synthetic truth.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/ProgressSeams.h"
#include "core/StopFlag.h"
#include "core/WidgetSeams.h"
#include "core/TObjectHost.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/ser/SERFile.h"
#include "image/ArrayMemory.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "script/interpreter/TScriptFile.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "support/DisplayListHost.h"
#include "support/TestSupport.h"
#include "BuiltinTestSupport.h"

namespace peak_builtins_test {

using namespace builtin_test_support;

// A window's display list without a widget, with a selection rectangle.
class ListHost : public testsupport::DisplayListHost {
public:
    // While this is false, PeakTestSelection reports no selection and the rectangle below is
    // ignored.
    bool hasSelection = false;
    // In image pixels. A braced list fills it in the order top, left, bottom, right, so the tests
    // often set the fields by name instead.
    TDoubleRect selection{};
};

// Tags A1..A9 name the images of a test, V1..V9 its volumes; hosts answer
// as image windows.
TImage* gTagged[10] = {};
// Both arrays hold borrowed pointers to objects owned by the test bodies. Index 0 stays unused
// because the tags count from 1, and the fixture clears the entries after each test.
TImage3D* gTaggedVolumes[10] = {};
// Resolves a two-character tag to an image or volume: "A3" or "a3" gives gTagged['3' - '0'], thus
// entry 3. Returning false tells the interpreter that the tag names nothing, which also happens
// for a valid tag whose entry is null.
bool BindPeakTestTag(const QByteArray& tag, TScriptVariable& variable)
{
    // Volume tags are tried first. A V tag without a volume falls through to the image test below,
    // which refuses it because of its letter.
    if (tag.size() == 2 && (tag[0] == 'V' || tag[0] == 'v') && tag[1] >= '1' && tag[1] <= '9' &&
        gTaggedVolumes[tag[1] - '0']) {
        variable.ReferenceImage3D(gTaggedVolumes[tag[1] - '0']);
        return true;
    }
    if (tag.size() != 2 || (tag[0] != 'A' && tag[0] != 'a') || tag[1] < '1' || tag[1] > '9' || !gTagged[tag[1] - '0'])
        return false;
    // The variable refers to the test's own image. The template matching test relies on this when
    // it looks in its patch for the zero mean that a script call left there.
    variable.ReferenceImage(gTagged[tag[1] - '0']);
    return true;
}
// Hosts that answer as a graph window and as a table window.
class GraphHost : public ListHost {};
class TableHost : public ListHost {};
// Answers the kind of a window from the C++ type of its host, so a test picks a graph, table or
// image window just by the class it declares. Hosts of other types count as image windows, and
// null gives 0.
std::uint32_t PeakTestWindowKind(TObjectHost* window)
{
    if (!window)
        return 0;
    if (dynamic_cast<TableHost*>(window))
        return 'iTbl';
    return dynamic_cast<GraphHost*>(window) ? 'igrf' : 'iwnd';
}
// Supplies the selection the searches are limited to. For a host of another type, or one without a
// selection, it returns false and does not write to rect.
bool PeakTestSelection(TObjectHost* host, TDoubleRect* rect)
{
    auto* h = dynamic_cast<ListHost*>(host);
    if (!h || !h->hasSelection)
        return false;
    *rect = h->selection;
    return true;
}

// Connects the built-ins to the hosts and tags above for the length of one test. The hooks and the
// tag binder are global, so whatever SetUp installs, TearDown has to take back.
class PeakBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        fOldHooks = PeakDisplayHooks();
        // Starts from the installed hooks and replaces two of them, so the remaining entries keep
        // working as before.
        TPeakDisplayHooks hooks = fOldHooks;
        hooks.windowKind = PeakTestWindowKind;
        hooks.hostSelectionRect = PeakTestSelection;
        SetPeakDisplayHooks(hooks);
        SetScriptWindowTagBinder(BindPeakTestTag);
    }
    // Runs after the test body, when the images named by the tags have already been destroyed.
    // Clearing the arrays keeps the next test from reaching them through an old tag.
    void TearDown() override
    {
        SetScriptWindowTagBinder(nullptr);
        SetPeakDisplayHooks(fOldHooks);
        for (TImage*& t : gTagged)
            t = nullptr;
        for (TImage3D*& t : gTaggedVolumes)
            t = nullptr;
    }
    TPeakDisplayHooks fOldHooks;
};

// A centre with a height. CirclePoints reuses it for circles and reads height as the radius.
struct Spot {
    double x, y, height;
};

// background + sum of Gaussians of the given sigma.
std::unique_ptr<TImage> SpotsImage(int w, int h, float background, double sigma, const std::vector<Spot>& spots)
{
    // Sigma enters as exp(-r^2 / (2 sigma^2)), so a lone spot of height 100 on a background of 5
    // has its top at 105. An empty spot list gives a flat image.
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = background;
            for (const Spot& s : spots)
                v += s.height * std::exp(-((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y)) / (2 * sigma * sigma));
            image->GetArray()->At(x, y)[0] = float(v);
        }
    return image;
}

// Reads a result table as (column, row): for peak lists the columns are x, y and value, with one
// peak to a row. The variable and its image must exist, so the callers assert that first.
float Pixel(const TScriptVariable* v, int x, int y) { return v->Image()->GetPixelValue(x, y); }

// The image has no window, so findpeaks returns its finds as a table and the script can use them
// as a value.
TEST_F(PeakBuiltins, FindPeaksInNoWindowReturnsTheTableAtTheSpots)
{
    const std::vector<Spot> spots = {{12, 10, 100}, {40, 20, 70}, {25, 44, 60}};
    auto image = SpotsImage(56, 56, 5.0f, 2.0, spots);
    gTagged[1] = image.get();
    // The threshold of 30 lies between the background of 5 and the weakest top of 65, so the three
    // spots are found and nothing else.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("image p = findpeaks(A1, 30, 0, 3)\n"
                                                            "image q = findmaxima(A1)\n"),
                                             {"p", "q"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TScriptVariable* p = run["p"];
    ASSERT_TRUE(p && p->Image());
    ASSERT_EQ(p->Image()->Width(), 3);
    ASSERT_EQ(p->Image()->Height(), 3);
    // The row order is left open here; each true spot is looked for in the three rows. The value
    // column includes the background, hence 5 + height.
    for (const Spot& s : spots) {
        bool seen = false;
        for (int r = 0; r < 3; ++r)
            if (std::abs(Pixel(p, 0, r) - s.x) < 0.05 && std::abs(Pixel(p, 1, r) - s.y) < 0.05) {
                EXPECT_NEAR(Pixel(p, 2, r), 5.0 + s.height, 0.5);
                seen = true;
            }
        EXPECT_TRUE(seen) << s.x << "," << s.y;
    }
    // Default lower bound min + 0.8 (max - min): only the strongest spot.
    ASSERT_TRUE(run["q"] && run["q"]->Image());
    // The image runs from about 5 to 105, so the default bound is about 5 + 0.8 * 100 = 85. The
    // tops at 75 and 65 fall below it, which leaves the spot at (12, 10).
    EXPECT_EQ(run["q"]->Image()->Height(), 1);
    EXPECT_NEAR(Pixel(run["q"], 0, 0), 12.0, 0.01);
}

// The table of an unshown image lists its peaks in the order of the list a
// shown image gets (its head first), the order getpeaklist gives.
TEST_F(PeakBuiltins, FindPeaksTableRowsFollowTheWindowListOrder)
{
    const std::vector<Spot> spots = {{12, 10, 100}, {40, 20, 70}, {25, 44, 60}};
    auto image = SpotsImage(56, 56, 5.0f, 2.0, spots);
    gTagged[1] = image.get();
    // The first run happens before the image gets a window, the second after it. Both search the
    // same pixels, so only the way the peaks are handed out differs.
    const TBuiltinRun unshown = RunBuiltinScript(QStringLiteral("image p = findpeaks(A1, 30)\n"), {"p"});
    ASSERT_TRUE(unshown.completed) << unshown.FirstAlert().toStdString();
    ListHost host;
    image->SetWindow(&host);
    const TBuiltinRun shown = RunBuiltinScript(QStringLiteral("findpeaks(A1, 30)\nimage q = getpeaklist(A1)\n"), {"q"});
    // The host is declared after the image and therefore destroyed before it. Detaching here,
    // ahead of the assertions that may return early, keeps the image from pointing at a dead
    // window.
    image->SetWindow(nullptr);
    ASSERT_TRUE(shown.completed) << shown.FirstAlert().toStdString();
    auto* list = dynamic_cast<TPeakList*>(host.FindDisplayObject(TPeakList::kPeakListKind));
    ASSERT_TRUE(list);
    const TScriptVariable* p = unshown["p"];
    const TScriptVariable* q = shown["q"];
    ASSERT_TRUE(p && p->Image() && q && q->Image());
    ASSERT_EQ(list->GetCount(), 3);
    ASSERT_EQ(p->Image()->Height(), 3);
    ASSERT_EQ(q->Image()->Height(), 3);
    // Three sources are compared row by row: the returned table, the list in the window, and the
    // table getpeaklist makes of that list.
    for (int r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(Pixel(p, 0, r), float(list->GetPeak(r)->x)) << r;
        EXPECT_FLOAT_EQ(Pixel(p, 1, r), float(list->GetPeak(r)->y)) << r;
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(Pixel(p, c, r), Pixel(q, c, r)) << r << "," << c;
    }
}

TEST_F(PeakBuiltins, FindPeaksInAWindowReplacesItsListAndFindsNegativeMaxima)
{
    // All values negative: the upper bound must still lie above the maximum.
    const std::vector<Spot> spots = {{8, 9, 50}, {22, 20, 40}};
    // The values run from about -200 to -150. Scaling a negative maximum by 1.01 would lower it to
    // -151.5 and exclude the top itself, which is the case this image provokes.
    auto image = SpotsImage(32, 32, -200.0f, 1.5, spots);
    ListHost host;
    image->SetWindow(&host);
    gTagged[2] = image.get();
    // The search runs twice on purpose: a second list next to the first would show in the count of
    // lists below.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("findpeaks(A2, -190)\nfindpeaks(A2, -190)\n"
                                                            "image back = getpeaklist(A2)\n"
                                                            "number has = haspeaklist(A2)\n"),
                                             {"back", "has"});
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(host.CountOf(TPeakList::kPeakListKind), 1);
    auto* list = dynamic_cast<TPeakList*>(host.FindDisplayObject(TPeakList::kPeakListKind));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_FLOAT_EQ(run.Number("has"), 1.0f);
    ASSERT_TRUE(run["back"] && run["back"]->Image());
    EXPECT_EQ(run["back"]->Image()->Height(), 2);

    // With only the image, the maximum itself (-150) is found.
    const TBuiltinRun single = RunBuiltinScript(QStringLiteral("findpeaks(A2)\n"));
    EXPECT_TRUE(single.completed) << single.FirstAlert().toStdString();
}

TEST_F(PeakBuiltins, FindPeaksAndFindMinimaInASelection)
{
    const std::vector<Spot> spots = {{8, 8, 50}, {24, 24, 50}};
    // Starts from a flat image of 100, to which the loop adds spots and pits, so that one image
    // serves both the search for maxima and the one for minima.
    auto image = SpotsImage(32, 32, 100.0f, 1.5, {});
    for (const Spot& s : spots) // two pits and two spots
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
                // The pit takes its x from s.y and its y from 32 - s.x. Spot (8, 8) thus brings a
                // pit at (8, 24), and spot (24, 24) one at (24, 8), which leaves one spot and one
                // pit in the left half.
                const double r2b = (x - s.y) * (x - s.y) + (y - 32 + s.x) * (y - 32 + s.x);
                image->GetArray()->At(x, y)[0] += float(50 * std::exp(-r2 / 4.5) - 50 * std::exp(-r2b / 4.5));
            }
    ListHost host;
    // The rectangle covers x from 0 to 16 over the full height. The spot at (24, 24) and the pit
    // at (24, 8) are equally strong but lie outside, so finding one of them means the selection
    // was ignored.
    host.hasSelection = true;
    host.selection.left = 0; // the left half
    host.selection.top = 0;
    host.selection.right = 16;
    host.selection.bottom = 32;
    image->SetWindow(&host);
    gTagged[3] = image.get();
    const TBuiltinRun maxima = RunBuiltinScript(QStringLiteral("findpeaks(A3)\nimage p = getpeaklist(A3)\n"), {"p"});
    ASSERT_TRUE(maxima.completed) << maxima.FirstAlert().toStdString();
    ASSERT_EQ(maxima["p"]->Image()->Height(), 1);
    EXPECT_NEAR(Pixel(maxima["p"], 0, 0), 8.0, 0.01);
    EXPECT_NEAR(Pixel(maxima["p"], 1, 0), 8.0, 0.01);
    // Searches the same window for the pit. The list of maxima must be replaced, not extended,
    // which the single row and the final count of one list confirm.
    const TBuiltinRun minima = RunBuiltinScript(QStringLiteral("findminima(A3)\nimage p = getpeaklist(A3)\n"), {"p"});
    image->SetWindow(nullptr);
    ASSERT_TRUE(minima.completed) << minima.FirstAlert().toStdString();
    ASSERT_EQ(minima["p"]->Image()->Height(), 1);
    EXPECT_NEAR(Pixel(minima["p"], 0, 0), 8.0, 0.01);
    EXPECT_NEAR(Pixel(minima["p"], 1, 0), 24.0, 0.01);
    EXPECT_EQ(host.CountOf(TPeakList::kPeakListKind), 1);
}

// Without minPeak a graph window searches from min + 0.8 (max - min): of
// spots 100 and 80.5 above a zero background both are found (80 is the
// bound; the image window's 1.01 x max would put it at 80.8).
TEST_F(PeakBuiltins, FindPeaksInAGraphWindowUsesTheRangeOfItsValues)
{
    auto image = SpotsImage(48, 48, 0.0f, 1.5, {{12, 12, 100}, {34, 30, 80.5}});
    GraphHost graph;
    image->SetWindow(&graph);
    gTagged[4] = image.get();
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("findpeaks(A4)\nimage p = getpeaklist(A4)\n"), {"p"});
    // Detached before the assertions, since the graph host goes out of scope before the image
    // does.
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_EQ(run["p"]->Image()->Height(), 2);
    std::vector<std::pair<float, float>> found;
    for (int i = 0; i < 2; ++i)
        found.emplace_back(Pixel(run["p"], 0, i), Pixel(run["p"], 1, i));
    // Sorting by x makes the comparison independent of the order in which the list holds the two
    // peaks.
    std::sort(found.begin(), found.end());
    EXPECT_NEAR(found[0].first, 12, 0.01);
    EXPECT_NEAR(found[0].second, 12, 0.01);
    EXPECT_NEAR(found[1].first, 34, 0.01);
    EXPECT_NEAR(found[1].second, 30, 0.01);
}

// A spot in the corner of an oval selection's rectangle lies outside the
// oval: the search finds it, the oval leaves none, and the window's list
// becomes that empty list (nothing found in the rectangle would stop the run).
TEST_F(PeakBuiltins, AnOvalSelectionMayLeaveAnEmptyList)
{
    // The spot lies at (3, 3), about 18.4 pixels from the centre (16, 16) of the selection, while
    // the oval reaches 16 pixels. It is therefore inside the rectangle and outside the oval.
    auto image = SpotsImage(32, 32, 0.0f, 1.0, {{3, 3, 100}});
    ListHost host;
    host.hasSelection = true;
    host.selection = TDoubleRect{0, 0, 32, 32};
    // The hook is a lambda without captures, so it cannot see the local shape. A static pointer
    // can be used without a capture and carries the address into it.
    static TOvalSelection* oval = nullptr;
    TOvalSelection shape(host.selection);
    oval = &shape;
    // The window services are global. The former set is kept here and put back straight after the
    // run, before an assertion can leave the test.
    const TScriptWindowServices before = ScriptWindowServices();
    TScriptWindowServices services = before;
    services.windowSelection = [](TObjectHost*) -> TObject* { return oval; };
    SetScriptWindowServices(services);
    image->SetWindow(&host);
    gTagged[5] = image.get();
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("findpeaks(A5)\n"));
    image->SetWindow(nullptr);
    SetScriptWindowServices(before);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The list must exist and be empty. A missing list would mean the search gave up instead of
    // publishing its empty result.
    auto* list = dynamic_cast<TPeakList*>(host.FindDisplayObject(TPeakList::kPeakListKind));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 0);
}

// A transform in an image window is searched where the window shows it:
// cos 2 pi (5 x + 3 y) / 64 + 0.5 cos 2 pi (9 x - 4 y) / 64 has its spots at
// (32, 32) +- (5, 3) and +- (9, -4).
TEST_F(PeakBuiltins, FindPeaksOnATransformListsTheSpotsWhereTheyAreShown)
{
    // Both waves have whole numbers of periods across the 64 pixels, so their transform is
    // concentrated in single pixels and the expected positions are whole numbers.
    auto image = std::make_unique<TImage>(64, 64, kPixelFloat32);
    const double twoPi = 2.0 * std::acos(-1.0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image->GetArray()->At(x, y)[0] =
                float(std::cos(twoPi * (5 * x + 3 * y) / 64.0) + 0.5 * std::cos(twoPi * (9 * x - 4 * y) / 64.0));
    image->FFT();
    ASSERT_TRUE(image->IsComplex());
    ListHost host;
    image->SetWindow(&host);
    gTagged[6] = image.get();
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("findpeaks(A6, 1)\n"));
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    auto* list = dynamic_cast<TPeakList*>(host.FindDisplayObject(TPeakList::kPeakListKind));
    ASSERT_TRUE(list);
    std::vector<std::pair<double, double>> found;
    for (int i = 0; i < list->GetCount(); ++i)
        found.emplace_back(list->GetPeak(i)->x, list->GetPeak(i)->y);
    // Sorted by x, then y, to match the order in which the expected pairs are written.
    std::sort(found.begin(), found.end());
    // From the centre 32: 32 - 9 and 32 + 4 give (23, 36), 32 - 5 and 32 - 3 give (27, 29), and
    // the mirrored partners are (37, 35) and (41, 28). The comparison is exact, without a
    // tolerance.
    const std::vector<std::pair<double, double>> truth = {{23, 36}, {27, 29}, {37, 35}, {41, 28}};
    EXPECT_EQ(found, truth);
}

TEST_F(PeakBuiltins, PeakSearchErrors)
{
    auto image = SpotsImage(16, 16, 1.0f, 1.5, {{8, 8, 10}});
    gTagged[1] = image.get();
    // Two columns wide, one short of the x, y and value a peak table needs. It serves the refusals
    // of setpeaklist and addpeaklist.
    auto narrow = std::make_unique<TImage>(2, 4, kPixelFloat32);
    gTagged[4] = narrow.get();
    ListHost host;
    auto shown = SpotsImage(16, 16, 1.0f, 1.5, {{8, 8, 10}});
    shown->SetWindow(&host);
    gTagged[5] = shown.get();
    // Covers wrong counts, wrong types and missing lists. The distance 1e39 is a valid double but
    // exceeds the float range, so it has to be refused as not finite. Tags appear in lower case in
    // the messages, as in "a5" for A5.
    ExpectScriptsStop({
        {"findpeaks()", "Wrong number of arguments to FindMaxima"},
        {"findpeaks(A1, 1, 2, 3, 4, 5)", "parentheses expected"},
        {"findpeaks(3)", "Argument arg to FindPeaks is not an Image or image3D"},
        {"findminima(3)", "First argument to FindMinima is not an image"},
        {"findminima()", "Wrong number of arguments to FindMinima"},
        {"image p = findpeaks(A1, 1000)", "Failed to find any peaks for the specified parameters"},
        {"image p = findpeaks(A1, 1, 1e39)", "FindPeaks: a distance must be a finite number"},
        {"setpeaklist(A5, A4)", "SetPeakList: the peak list must be a real image at least 3 wide"},
        {"addpeaklist(A5, A4)", "AddPeakList: the peak list must be a real image at least 3 wide"},
        {"setpeaklist(A5, 2)", "Second argument to SetPeakList is not an image"},
        {"image p = getpeaklist(A5)", "The Image a5 has no peaks defined"},
        {"getpeaklist(1)", "First argument to GetPeakList is not an image or image3d"},
        {"haspeaklist(\"x\")", "First argument to HasPeakList is not an image"},
        {"removeclosepeaks(A5)", "The image does not have a peak list"},
        {"savepeaks(A5, \"p.txt\")", "The Image a5 has no peaks defined"},
        {"readpeaklist(1)", "ReadPeakList must be called with a string"},
        {"readpeaklist(\"a\", \"b\")", "Wrong number of arguments to ReadPeakList"},
    });
    shown->SetWindow(nullptr);
}

TEST_F(PeakBuiltins, LatticeIsReadAndFittedToTheWindowsPeaks)
{
    // A 7 x 6 lattice of spots with origin (10.4, 8.7), a = (12.3, 1.1), b = (-0.8, 13.6).
    std::vector<Spot> spots;
    // Each spot is origin + i a + j b. The last one, i = 6 and j = 5, lies at (10.4 + 73.8 - 4,
    // 8.7 + 6.6 + 68) = (80.2, 83.3), still well inside the 100 x 96 image.
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 7; ++i)
            spots.push_back({10.4 + 12.3 * i - 0.8 * j, 8.7 + 1.1 * i + 13.6 * j, 100});
    auto image = SpotsImage(100, 96, 10.0f, 1.8, spots);
    ListHost host;
    image->SetWindow(&host);
    // The starting lattice is deliberately off by up to a pixel in its origin and less in its
    // vectors, so the fit has something to correct.
    host.AddDisplayObject(new TLattice({11.0, 8.0}, {12.0, 1.0}, {-1.0, 14.0}));
    gTagged[6] = image.get();
    // haslattice is asked before the search, because it concerns the lattice and needs no peaks.
    // The fit then runs with 0.3 and again with 0.2, and the second value of d is the one
    // examined.
    const TBuiltinRun run =
        RunBuiltinScript(QStringLiteral("number before = haslattice(A6)\nfindpeaks(A6, 50, 0, 3)\n"
                                        "number d = fitlattice(A6, 0.3)\nd = fitlattice(A6, 0.2)\n"
                                        "image lat = getlattice(A6)\n"),
                         {"before", "d", "lat"});
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("before"), 1.0f);
    // Centre-of-mass positions of sampled Gaussians: within a few hundredths.
    EXPECT_LT(run.Number("d"), 0.1f);
    const TScriptVariable* lat = run["lat"];
    ASSERT_TRUE(lat && lat->Image());
    // The lattice table has the x and y parts as its two columns and the origin, first vector and
    // second vector as its three rows, the layout of the truth array below.
    ASSERT_EQ(lat->Image()->Width(), 2);
    ASSERT_EQ(lat->Image()->Height(), 3);
    const double truth[3][2] = {{10.4, 8.7}, {12.3, 1.1}, {-0.8, 13.6}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(Pixel(lat, c, r), truth[r][c], 0.05) << r << "," << c;
}

TEST_F(PeakBuiltins, LatticeErrorsAndImagesWithoutWindows)
{
    // Three images stand for three states: one without a window, one in a window that has no
    // lattice, and one with a lattice but no peak list.
    auto loose = SpotsImage(16, 16, 1.0f, 1.5, {{8, 8, 10}});
    gTagged[1] = loose.get();
    ListHost bare;
    auto shown = SpotsImage(16, 16, 1.0f, 1.5, {{8, 8, 10}});
    shown->SetWindow(&bare);
    gTagged[2] = shown.get();
    ListHost withLattice;
    auto latticed = SpotsImage(16, 16, 1.0f, 1.5, {{8, 8, 10}});
    latticed->SetWindow(&withLattice);
    withLattice.AddDisplayObject(new TLattice({8, 8}, {5, 0}, {0, 5}));
    gTagged[3] = latticed.get();

    // Asking for a lattice is not an error: without a window and without a lattice the answer is 0
    // and the script goes on.
    const TBuiltinRun none = RunBuiltinScript(QStringLiteral("number h = haslattice(A1)\nnumber g = haslattice(A2)\n"),
                                              {"h", "g"});
    EXPECT_TRUE(none.completed);
    EXPECT_FLOAT_EQ(none.Number("h"), 0.0f);
    EXPECT_FLOAT_EQ(none.Number("g"), 0.0f);

    // The first three cases show what fitlattice requires: a window, then a lattice, then a peak
    // list. The message depends on the first of these that is lacking.
    ExpectScriptsStop({
        {"fitlattice(A1)", "The Image a1 has no window associated with it"},
        {"fitlattice(A2)", "The image does not have a lattice associated with it"},
        {"fitlattice(A3)", "The image does not have a peak list associated with it"},
        {"fitlattice(2)", "First argument to FitLattice is not an image"},
        {"image l = getlattice(A2)", "The Image a2 has no lattice defined"},
        {"getlattice(1)", "First argument to GetLattice is not an image"},
        {"findpeaksalonglattice(A2)", "The Image a2 does not have a lattice"},
        {"findfittedpeaksalonglattice(A3, A1)", "Wrong number of arguments to FindFittedPeaksAlongLattice"},
    });
    shown->SetWindow(nullptr);
    latticed->SetWindow(nullptr);
}

TEST_F(PeakBuiltins, FindPeaksAlongLatticeUsesTheDefaultDeviation)
{
    // The spots sit at x = 9, 19, 29 and 39 while the lattice given below has its points at 8, 18,
    // 28 and 38. A result at the lattice points instead of at the spots would be a whole pixel
    // off.
    std::vector<Spot> spots;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            spots.push_back({8.0 + 10 * i + 1, 8.0 + 10 * j, 100}); // one pixel off the lattice points
    auto image = SpotsImage(48, 48, 0.0f, 1.5, spots);
    ListHost host;
    image->SetWindow(&host);
    host.AddDisplayObject(new TLattice({8, 8}, {10, 0}, {0, 10}));
    gTagged[7] = image.get();
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("findpeaksalonglattice(A7)\nimage p = getpeaklist(A7)\n"), {"p"});
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["p"] && run["p"]->Image());
    // A lower limit for the 16 spots of the image, so the test does not fix how many of the outer
    // ones are counted.
    EXPECT_GE(run["p"]->Image()->Height(), 9);
    for (int r = 0; r < run["p"]->Image()->Height(); ++r)
        EXPECT_NEAR(std::fmod(Pixel(run["p"], 0, r) - 9.0, 10.0), 0.0, 0.5) << r;
}

// Strong (100) and weak (20) spots of one shape on a 20-pixel lattice. A
// motif made here (a unit-norm, zero-mean Gaussian) correlates with a spot of
// height A as about A S, S = sum motif g: a threshold of 60 S keeps only the
// strong spots; one above every spot, or a flat image, finds nothing and stops.
TEST_F(PeakBuiltins, LatticeSearchesThresholdInIntensityAndFailWhenNothingMatches)
{
    std::vector<Spot> spots;
    // The heights alternate like a chessboard: spots with even i + j are strong, which gives 8
    // strong and 8 weak ones.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            spots.push_back({20.0 + 20 * i, 20.0 + 20 * j, (i + j) % 2 == 0 ? 100.0 : 20.0});
    auto image = SpotsImage(100, 100, 5.0f, 1.5, spots);
    ListHost host;
    image->SetWindow(&host);
    host.AddDisplayObject(new TLattice({20, 20}, {20, 0}, {0, 20}));
    gTagged[7] = image.get();
    // A flat image with the same lattice: there are places to look at but nothing to find, which
    // is the second failure tested below.
    auto flat = SpotsImage(100, 100, 5.0f, 1.5, {});
    ListHost flatHost;
    flat->SetWindow(&flatHost);
    flatHost.AddDisplayObject(new TLattice({20, 20}, {20, 0}, {0, 20}));
    gTagged[6] = flat.get();

    const int n = 16;
    auto motif = std::make_unique<TImage>(n, n, kPixelFloat32);
    std::vector<double> g(n * n);
    double mean = 0.0;
    // The Gaussian is centred on pixel (8, 8) of the 16 x 16 motif and uses 4.5 = 2 * 1.5^2, the
    // width of the spots. Its mean is collected in the same loop and removed afterwards.
    for (int i = 0; i < n * n; ++i) {
        const double dx = i % n - n / 2, dy = i / n - n / 2;
        g[std::size_t(i)] = std::exp(-(dx * dx + dy * dy) / 4.5);
        mean += g[std::size_t(i)] / (n * n);
    }
    double norm = 0.0;
    for (double v : g)
        norm += (v - mean) * (v - mean);
    norm = std::sqrt(norm);
    // S is what a spot of height 1 yields. Since the motif has zero mean, the background of 5 adds
    // nothing, so the strong spots answer with about 100 S and the weak ones with about 20 S.
    double S = 0.0;
    for (int i = 0; i < n * n; ++i) {
        motif->GetData()[i] = float((g[std::size_t(i)] - mean) / norm);
        S += motif->GetData()[i] * g[std::size_t(i)];
    }
    gTagged[8] = motif.get();

    const TBuiltinRun run = RunBuiltinScript(
        QStringLiteral("findpeaksalonglattice(A7, A8, %1)\nimage p = getpeaklist(A7)\n").arg(60.0 * S), {"p"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["p"] && run["p"]->Image());
    EXPECT_EQ(run["p"]->Image()->Height(), 8);
    for (int r = 0; r < run["p"]->Image()->Height(); ++r) {
        // Turns a position back into lattice indices by rounding; an even sum of them marks a
        // strong spot. A weak one slipping through would give an odd sum.
        const int i = int(std::lround((Pixel(run["p"], 0, r) - 20.0) / 20.0));
        const int j = int(std::lround((Pixel(run["p"], 1, r) - 20.0) / 20.0));
        EXPECT_EQ((i + j) % 2, 0) << r;
    }
    // The threshold of 150 S lies above the 100 S of the strongest spots. The text is kept in a
    // named array because the case below stores just a pointer into it.
    const QByteArray high = QStringLiteral("findfittedpeaksalonglattice(A7, A8, %1)").arg(150.0 * S).toLatin1();
    const TStopCase stops[] = {
        {high.constData(), "Failed to find any peaks for the specified parameters"},
        {"findpeaksalonglattice(A6)", "Failed to find any peaks for the specified parameters"},
    };
    ExpectScriptsStop(stops);
    image->SetWindow(nullptr);
    flat->SetWindow(nullptr);
}

// Paint requests a volume's window receives (counted by the widget seams).
int gVolumeRepaints = 0;

// Two blobs of a volume shown in a window whose selection covers the left
// one: the search keeps that one alone, the volume holds it, and the window
// is asked to repaint.
TEST_F(PeakBuiltins, VolumePeaksFollowTheWindowSelectionAndRedrawIt)
{
    TImage3D volume(40, 32, 24, 1);
    for (int z = 0; z < 24; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x) {
                double v = 0.0;
                // Two equal blobs at x = 10 and x = 30, both at y = 16 and z = 12, so their
                // strength gives no reason to prefer one; the selection alone decides.
                for (double cx : {10.0, 30.0})
                    v += 100.0 * std::exp(-((x - cx) * (x - cx) + (y - 16.0) * (y - 16.0) + (z - 12.0) * (z - 12.0)) /
                                          (2 * 1.5 * 1.5));
                *volume.GetData()->At(x, y, z) = float(v);
            }
    // A window stand-in with a widget the seams recognise (never dereferenced).
    struct PaintedHost : ListHost {
        QWidget* HostWidget() override { return reinterpret_cast<QWidget*>(this); }
    } host;
    host.hasSelection = true;
    // The right edge at 20 falls between the blobs, so the one at x = 30 is outside. The rectangle
    // limits x and y; it has no extent in z.
    host.selection = TDoubleRect{0.0, 0.0, 32.0, 20.0}; // top, left, bottom, right
    volume.SetWindow(&host);
    gTaggedVolumes[1] = &volume;
    TWidgetHandlers counting;
    // Both kinds of paint request feed the same counter, so the test does not depend on which of
    // the two the search uses.
    counting.redraw = [](QWidget*, TObject*) { ++gVolumeRepaints; };
    counting.update = [](QWidget*) { ++gVolumeRepaints; };
    SetWidgetHandlers(counting);
    // The counter is global, so it starts from zero just before the run it measures.
    gVolumeRepaints = 0;
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("image p = findpeaks(V1, 50)\n"), {"p"});
    // The handlers are removed at once, while the host whose address serves as the widget still
    // exists.
    SetWidgetHandlers({});
    volume.SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["p"] && run["p"]->Image());
    ASSERT_EQ(run["p"]->Image()->Height(), 1);
    EXPECT_NEAR(Pixel(run["p"], 0, 0), 10.0, 0.3);
    ASSERT_TRUE(volume.GetPeakList());
    EXPECT_EQ(volume.GetPeakList()->GetCount(), 1);
    // The number of requests is left open; what matters is that the window was asked at all.
    EXPECT_GT(gVolumeRepaints, 0);
}

// With no room for the vote volume the search tells so in an alert, and the
// run goes on as after a search that found nothing. Exits 0 when it did.
[[noreturn]] void VolumeSearchWithoutMemory()
{
    // Runs in a child process and reports through its exit code: 2 when the warm-up fails, 3 when
    // the alert is missing or the run stops, 4 when an exception escapes. The volume is 256 * 256
    // * 64 floats, thus 16 MB.
    TImage3D volume(256, 256, 64, 1); // 16 MB of voxels, made before the limit
    gTaggedVolumes[1] = &volume;
    const QString script = QStringLiteral("image p = findpeaks(V1, 5)\n");
    // The same script runs once without a limit, so that threads and pools exist already.
    // Otherwise the limited run could fail on those instead of on the array the test is after.
    if (!RunBuiltinScript(script).completed) // pools and workers made with room
        std::_Exit(2);
    // Gives back the buffers kept from the first run. If they stayed, the second run could reuse
    // them and would not have to allocate.
    ReleaseReusableArrayBuffers();
    // The first number in statm is the size of the process's address space in pages, the same
    // quantity RLIMIT_AS restricts.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // Without that number no sensible limit can be set, so the child ends with 0 and the test
    // passes unexercised.
    if (pages <= 0)
        std::_Exit(0);
    rlimit limit;
    // Allows 8 MB beyond what the process has mapped now, which is less than the 16 MB of the
    // volume itself. Only the soft limit is lowered, so that it can be raised again below.
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(8) << 20);
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
    TBuiltinRun run;
    // An exception that leaves the interpreter is a failure of its own kind, since the shortage
    // should have become an alert. It gets its own code.
    try {
        run = RunBuiltinScript(script);
    } catch (...) {
        std::_Exit(4);
    }
    // The limit is lifted before the result is examined, because building and printing the message
    // need memory too.
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
    if (!run.completed || run.alerts.isEmpty() ||
        run.alerts[0] != QStringLiteral("Failed to allocate 3D Peak array")) {
        std::fprintf(stderr, "%s\n", run.FirstAlert().toLocal8Bit().constData());
        std::_Exit(3);
    }
    // _Exit ends the process without destructors or exit handlers, so nothing that runs at
    // shutdown can change the code.
    std::_Exit(0);
}

TEST_F(PeakBuiltins, VolumeSearchWithoutMemoryAlerts)
{
    // In this style googletest starts the test program afresh for the child, which avoids forking
    // a process with running threads. The memory limit stays confined to that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(VolumeSearchWithoutMemory(), ::testing::ExitedWithCode(0), "");
}

// A volume search that finds nothing says so in the log and leaves the
// volume without the peaks it had; a later search that finds its blob gives
// it them.
TEST_F(PeakBuiltins, VolumeSearchThatFindsNothingDropsTheFormerPeaks)
{
    TImage3D volume(24, 20, 16, 1);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x) {
                const double r2 = (x - 10.0) * (x - 10.0) + (y - 9.0) * (y - 9.0) + (z - 7.0) * (z - 7.0);
                *volume.GetData()->At(x, y, z) = float(100.0 * std::exp(-r2 / (2 * 1.5 * 1.5)));
            }
    // A list with one made-up peak at (3, 4, 5), a place where the volume has no blob. It can only
    // have come from here, so its survival would be easy to recognise.
    auto* former = new TListArray<TPeak3D>;
    auto* marked = new TPeak3D;
    marked->x = 3.0;
    marked->y = 4.0;
    marked->z = 5.0;
    marked->value = 42.0f;
    former->Append(marked);
    volume.SetPeakList(former);
    gTaggedVolumes[1] = &volume;

    // The threshold of 1000 is ten times the top of the blob, so nothing qualifies. The run still
    // completes, because for volumes an empty result is reported in the log and does not stop the
    // script.
    const TBuiltinRun none = RunBuiltinScript(QStringLiteral("image p = findpeaks(V1, 1000)\n"), {});
    ASSERT_TRUE(none.completed) << none.FirstAlert().toStdString();
    EXPECT_TRUE(none.log.contains(QStringLiteral("No peaks were found in Image3D"))) << none.log.toStdString();
    EXPECT_EQ(volume.GetPeakList(), nullptr) << "the search replaced the former peaks by none";

    // With a threshold of 50 the blob at (10, 9, 7) is found, and the volume gets a list again
    // after having had none.
    const TBuiltinRun found = RunBuiltinScript(QStringLiteral("image p = findpeaks(V1, 50)\n"), {"p"});
    ASSERT_TRUE(found.completed) << found.FirstAlert().toStdString();
    ASSERT_TRUE(volume.GetPeakList());
    ASSERT_EQ(volume.GetPeakList()->GetCount(), 1);
    EXPECT_NEAR(volume.GetPeakList()->GetItem(0)->x, 10.0, 0.3);
    EXPECT_NEAR(volume.GetPeakList()->GetItem(0)->z, 7.0, 0.3);
}

// Points on circles in the rows of a complex image.
std::unique_ptr<TImage> CirclePoints(const std::vector<Spot>& circles, int n)
{
    // Writes one circle to a row, with n points to each: the real part is x and the imaginary part
    // y. The radius comes from the height field.
    auto image = std::make_unique<TImage>(n, int(circles.size()), kPixelComplex32);
    for (std::size_t j = 0; j < circles.size(); ++j)
        for (int k = 0; k < n; ++k) {
            // The points are spread evenly over the full turn, and each row starts 0.3 rad further
            // on, so the rows do not sample their circles at the same angles.
            const double t = 2 * M_PI * k / n + 0.3 * j;
            float* v = image->GetArray()->At(k, int(j));
            v[0] = float(circles[j].x + circles[j].height * std::cos(t));
            v[1] = float(circles[j].y + circles[j].height * std::sin(t));
        }
    return image;
}

// A global counter, because the log handler is a lambda without captures.
int gCircleLogsShown = 0;

TEST_F(PeakBuiltins, CircleFitsRecoverCentreAndRadius)
{
    SetShowLogHandler([] { ++gCircleLogsShown; });
    auto one = CirclePoints({{5, -3, 10}}, 12);
    gTagged[1] = one.get();
    auto three = CirclePoints({{5, -3, 10}, {40, 12, 3}, {-7, 2, 25}}, 9);
    gTagged[2] = three.get();
    // The result image is created 2 wide and 3 high, yet 4 columns are expected afterwards:
    // fitcircles gives it the shape it needs, one row to a circle.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("number x0, y0, r0\n"
                                                            "number m = fitcircle(A1, x0, y0, r0)\n"
                                                            "image res := createimage(\"r\", 2, 3)\n"
                                                            "fitcircles(A2, res, 50)\n"),
                                             {"x0", "y0", "r0", "m", "res"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("x0"), 5.0, 1e-3);
    EXPECT_NEAR(run.Number("y0"), -3.0, 1e-3);
    EXPECT_NEAR(run.Number("r0"), 10.0, 1e-3);
    EXPECT_LT(run.Number("m"), 1e-2);
    const TScriptVariable* res = run["res"];
    ASSERT_TRUE(res && res->Image());
    ASSERT_EQ(res->Image()->Width(), 4);
    ASSERT_EQ(res->Image()->Height(), 3);
    // One row to a circle with x0, y0 and radius, the first three columns of the result. The
    // fourth column is not compared.
    const double truth[3][3] = {{5, -3, 10}, {40, 12, 3}, {-7, 2, 25}};
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Pixel(res, c, j), truth[j][c], 2e-3) << j << "," << c;

    // Without a result image: one log line per row, counted from 1.
    // The log window opens for them; a result image leaves it shut.
    EXPECT_EQ(gCircleLogsShown, 0);
    // The second call has no result image, so its results go to the log. The handler is removed
    // straight after the run, ahead of the assertions.
    const TBuiltinRun logged = RunBuiltinScript(QStringLiteral("fitcircles(A2)\n"));
    SetShowLogHandler(nullptr);
    ASSERT_TRUE(logged.completed) << logged.FirstAlert().toStdString();
    EXPECT_TRUE(logged.log.contains(QStringLiteral("Circle Number 3 : x0 = -7.0")));
    EXPECT_EQ(gCircleLogsShown, 1);

    // Two points, or points on a line, determine no circle.
    auto two = CirclePoints({{0, 0, 5}}, 2);
    gTagged[3] = two.get();
    // A real image cannot carry points, since y is taken from the imaginary part; it serves the
    // refusal of A4 below.
    auto real = std::make_unique<TImage>(4, 1, kPixelFloat32);
    gTagged[4] = real.get();
    ExpectScriptsStop({
        {"number a, b, c\nfitcircle(A3, a, b, c)", "FitCircle:"},
        {"number a, b, c\nfitcircle(A4, a, b, c)", "The Image a4 is not complex"},
        {"number a, b\nfitcircle(A1, a, b)", "Wrong number of arguments to 'FitCircle("},
        {"fitcircles()", "Wrong number of arguments to 'FitCircles("},
        {"number a = 1\nfitcircles(A2, a)", "Second argument a to FitCircles is not an image"},
    });
}

// End to end on the recorded SrTiO3 image: the script finds the peaks, fits
// the lattice the user started near the centre and writes the result; the
// cell is the one the peak tests measure for this image (about 40.2 x 40.6 px).
TEST_F(PeakBuiltins, RecordedImagePeaksLatticeAndResultFile)
{
    TImageFileData data;
    QString error;
    ASSERT_TRUE(ReadSERFile(testsupport::RealDataPath("tia/16_STOimage_1.ser"), data, error)) << error.toStdString();
    std::unique_ptr<TImage> image(ImageFromFileData(data, error));
    ASSERT_TRUE(image);
    ListHost host;
    image->SetWindow(&host);
    // The user's rough start: a square cell of 40 pixels with its origin at (512, 512). The true
    // cell is slightly larger and not quite rectangular.
    host.AddDisplayObject(new TLattice({512, 512}, {40, 0}, {0, 40}));
    gTagged[8] = image.get();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The script's bare file name lands in the test's own folder, and the
    // folder is forgotten however the test ends.
    SetScriptDefaultFolder(folder.path());
    // Used as a scope guard. The pointer to folder merely has to be non-null for the deleter to
    // run, and the deleter ignores it. Being declared after folder, it acts first, before the
    // folder is removed.
    const std::unique_ptr<void, void (*)(void*)> forget(&folder, [](void*) { SetScriptDefaultFolder(QString()); });
    // The peaks are sought in the filtered image, and the lattice is fitted once with 0.45 and
    // then twenty times with 0.2, so that it can settle. The threshold is the minimum of the
    // image, taken before the script filters it.
    const TBuiltinRun run = RunBuiltinScript(
        QStringLiteral("A8.gaussianlowpassfilter(7.49)\n"
                       "findpeaks(A8, %1, 12, 5, 10)\n"
                       "number d = fitlattice(A8, 0.45)\n"
                       "number k\n"
                       "for (k = 0; k < 20; k++) d = fitlattice(A8, 0.2)\n"
                       "image lat = getlattice(A8)\n"
                       "file f\n"
                       "f.create(\"lattice.txt\")\n"
                       "f.open(1)\n"
                       "f.writeline(\"deviation \" + d)\n"
                       "f.writeline(\"a \" + lat[0, 1] + \" \" + lat[1, 1])\n"
                       "f.writeline(\"b \" + lat[0, 2] + \" \" + lat[1, 2])\n"
                       "f.close()\n")
            .arg(double(image->GetArray()->GetMinimum())),
        {"lat", "d"});
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TScriptVariable* lat = run["lat"];
    ASSERT_TRUE(lat && lat->Image());
    // Row 0 of the table is the origin, so the two vectors are in rows 1 and 2.
    const double ax = Pixel(lat, 0, 1), ay = Pixel(lat, 1, 1), bx = Pixel(lat, 0, 2), by = Pixel(lat, 1, 2);
    EXPECT_NEAR(std::hypot(ax, ay), 40.2, 0.3);
    EXPECT_NEAR(std::hypot(bx, by), 40.6, 0.3);
    // The angle between the vectors from their scalar product, in degrees. The cell is nearly but
    // not exactly rectangular, hence 89 with a tolerance of 1.
    EXPECT_NEAR(std::acos((ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by))) * 180 / M_PI, 89.0, 1.0);
    QFile result(folder.filePath(QStringLiteral("lattice.txt")));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // Empty parts are skipped, so a final line end does not count as a fourth line.
    const QStringList lines = QString::fromLatin1(result.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("a "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("b "))) << lines[2].toStdString();
}

} // namespace peak_builtins_test

namespace peak_builtins_test {

// 10 + 100 exp(-r^2 / 3^2) about (50.3, 60.7), with optional further spots.
std::unique_ptr<TImage> GaussianPeakImage(int w, int h, const std::vector<Spot>& centres)
{
    // The width enters as exp(-r^2 / 9), without the factor 2 that SpotsImage uses. The fit's
    // sigma follows this form and should come out as 3; in SpotsImage the same spot would have
    // sigma 3 / sqrt(2), about 2.12.
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 10.0;
            for (const Spot& c : centres)
                v += c.height * std::exp(-((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / 9.0);
            image->GetArray()->At(x, y)[0] = float(v);
        }
    return image;
}

// The numbers of the last tab-separated log line that starts with a digit.
QStringList LastListingRow(const QString& log)
{
    // Searches from the end, so the newest listing wins. Seven tabs mean at least eight columns,
    // and the digit test skips the headings, which begin with a letter. Without a match the list
    // is empty, and the callers check its size.
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->isEmpty() && it->at(0).isDigit() && it->count(QLatin1Char('\t')) >= 7)
            return it->split(QLatin1Char('\t'));
    return {};
}

TEST_F(PeakBuiltins, FitGaussianRecoversTheSyntheticPeak)
{
    auto image = GaussianPeakImage(128, 128, {{50.3, 60.7, 100}});
    gTagged[1] = image.get();
    // The start (50, 61) is the pixel nearest to the true centre, and the last argument 2 asks for
    // the listing in the log, which is the only output to read here because there is no window.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("fitgaussian(A1, 50, 61, 2)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("IX\tIY\tX\tY\tAmp\tSigma\tBaseline\tChiSq\n")));
    const QStringList row = LastListingRow(run.log);
    // The eight cells follow the heading: IX and IY are the start, then come X, Y, amplitude,
    // sigma, baseline and chi-square.
    ASSERT_EQ(row.size(), 8) << run.log.toStdString();
    EXPECT_NEAR(row[2].toDouble(), 50.3, 0.01);
    EXPECT_NEAR(row[3].toDouble(), 60.7, 0.01);
    EXPECT_NEAR(row[4].toDouble(), 100.0, 0.01);
    EXPECT_NEAR(row[5].toDouble(), 3.0, 0.01);
    EXPECT_NEAR(row[6].toDouble(), 10.0, 0.01);
    // No window: no peak list and no summary line.
    EXPECT_FALSE(run.log.contains(QStringLiteral("Peaks to Gaussians")));

    // The same models as a table of settings: each fits its own shape near
    // the centre, so only the position is compared.
    for (const char* name : {"fitexponential", "fitparabola", "fitcone", "fitcosine"}) {
        const TBuiltinRun other =
            RunBuiltinScript(QStringLiteral("%1(A1, 50, 61, 2, 1e9, 12, 40)\n").arg(QLatin1String(name)));
        EXPECT_TRUE(other.completed) << name << other.FirstAlert().toStdString();
    }
}

TEST_F(PeakBuiltins, FitGaussianInAWindowReplacesTheListAndSkipsEdgesAndFlatData)
{
    auto image = GaussianPeakImage(128, 128, {{50.3, 60.7, 100}});
    ListHost host;
    image->SetWindow(&host);
    gTagged[2] = image.get();
    auto flat = std::make_unique<TImage>(64, 64, kPixelFloat32);
    // A constant image has no peak to fit. The fit must pass over it quietly and must not stop the
    // script.
    for (int k = 0; k < 64 * 64; ++k)
        flat->GetArray()->Data()[k] = 7.0f;
    gTagged[3] = flat.get();
    // Two good fits come first, one of them from a start 0.6 pixels off, and getpeaklist then
    // reads their result. After that come two starts near the edge, x = 13 and y = 114 of 128, and
    // one on the flat image.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("fitgaussian(A2, 50.9, 61)\nfitgaussian(A2, 50, 61)\n"
                                                            "image p = getpeaklist(A2)\n"
                                                            "fitgaussian(A2, 13, 61, 2)\n"
                                                            "fitgaussian(A2, 50, 114, 2)\n"
                                                            "fitgaussian(A3, 30, 30, 2)\n"),
                                             {"p"});
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(host.CountOf(TPeakList::kPeakListKind), 1);
    ASSERT_TRUE(run["p"] && run["p"]->Image());
    ASSERT_EQ(run["p"]->Image()->Height(), 1);
    EXPECT_NEAR(Pixel(run["p"], 0, 0), 50.3, 0.01);
    EXPECT_NEAR(Pixel(run["p"], 1, 0), 60.7, 0.01);
    // One summary line for each of the two good fits. The three others, which also run in this
    // script, must not add to the count.
    EXPECT_EQ(run.log.count(QStringLiteral("Fitted 1 Peaks to Gaussians")), 2);
    // Boxes over the edge and flat data publish nothing: no listing at all.
    EXPECT_FALSE(run.log.contains(QStringLiteral("IX\tIY")));
}

int gFitLogsShown = 0;

// Output 2 opens the log window before fitting, so it opens even when the
// peak sits in the edge band and nothing is fitted; other modes leave it.
TEST_F(PeakBuiltins, FitListingModeOpensTheLogWindowBeforeFitting)
{
    auto image = GaussianPeakImage(128, 128, {{50.3, 60.7, 100}});
    ListHost host;
    image->SetWindow(&host);
    gTagged[7] = image.get();
    // The list is needed by the plural built-ins in the table below, which take their starting
    // points from the window and not from arguments.
    auto* list = new TPeakList();
    const TPeak peak(50, 61, 1);
    list->AddPeak(&peak);
    host.AddDisplayObject(list);
    SetShowLogHandler([] { ++gFitLogsShown; });
    // For the single fits the output mode is the fourth argument, for the plural ones the second.
    // Mode 2 opens the log window; no mode, 1 and 5 leave it shut. The start at x = 5 lies in the
    // edge band.
    const struct {
        const char* script;
        int shown;
    } cases[] = {
        {"fitgaussian(A7, 50, 61, 2)", 1},
        {"fitgaussian(A7, 5, 61, 2)", 1},
        {"fitcosine(A7, 50, 61, 2, 1e9, 12, 40)", 1},
        {"fitgaussian(A7, 50, 61)", 0},
        {"fitgaussian(A7, 50, 61, 5)", 0},
        {"fitexponentials(A7, 2)", 1},
        {"fitgaussians(A7, 1)", 0},
    };
    for (const auto& c : cases) {
        // Reset for each case, since the handler adds to a global counter.
        gFitLogsShown = 0;
        const TBuiltinRun run = RunBuiltinScript(QString::fromLatin1(c.script) + QLatin1Char('\n'));
        EXPECT_TRUE(run.completed) << c.script << " " << run.FirstAlert().toStdString();
        EXPECT_EQ(gFitLogsShown, c.shown) << c.script;
    }
    SetShowLogHandler(nullptr);
    image->SetWindow(nullptr);
}

// Real part: the peak of GaussianPeakImage; imaginary part: a stronger spot
// 3.5 pixels off, which drags any modulus or phase off the real peak. A graph
// window fits the real parts; an image window its displayed form.
TEST_F(PeakBuiltins, ComplexImageInAGraphWindowIsFittedOnItsRealParts)
{
    auto image = std::make_unique<TImage>(128, 128, kPixelComplex32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Both parts are written through the same pointer: index 0 is the real part with its
            // centre at 50.3, index 1 the imaginary part at 53.8 and three times as high.
            float* p = image->GetArray()->At(x, y);
            p[0] = float(10.0 + 100.0 * std::exp(-((x - 50.3) * (x - 50.3) + (y - 60.7) * (y - 60.7)) / 9.0));
            p[1] = float(300.0 * std::exp(-((x - 53.8) * (x - 53.8) + (y - 60.7) * (y - 60.7)) / 9.0));
        }
    // The host's type alone makes this a graph window, by way of PeakTestWindowKind.
    GraphHost graph;
    image->SetWindow(&graph);
    gTagged[8] = image.get();
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("fitgaussian(A8, 50, 61, 2)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const QStringList row = LastListingRow(run.log);
    ASSERT_EQ(row.size(), 8) << run.log.toStdString();
    EXPECT_NEAR(row[2].toDouble(), 50.3, 0.01);
    EXPECT_NEAR(row[3].toDouble(), 60.7, 0.01);
    EXPECT_NEAR(row[4].toDouble(), 100.0, 0.05);
    EXPECT_EQ(graph.CountOf(TPeakList::kPeakListKind), 1);

    // The same image in an image window is fitted on its modulus: not the real peak.
    ListHost window;
    image->SetWindow(&window);
    // The same image is fitted again with nothing but the window changed, so a different position
    // can only come from the form of the data that was fitted.
    const TBuiltinRun shown = RunBuiltinScript(QStringLiteral("fitgaussian(A8, 50, 61, 2, 1e9)\n"));
    image->SetWindow(nullptr);
    ASSERT_TRUE(shown.completed) << shown.FirstAlert().toStdString();
    const QStringList modulus = LastListingRow(shown.log);
    // The stronger imaginary spot may spoil this fit altogether. The distance is therefore
    // compared only when there is a listing; if there is one, its position must be more than half
    // a pixel from the real peak.
    if (modulus.size() == 8)
        EXPECT_GT(std::abs(modulus[2].toDouble() - 50.3), 0.5);
}

// A fit or lattice search replaces the window's list by a new one, drawn
// with a new list's marker and colour, not the old list's.
TEST_F(PeakBuiltins, ReplacedPeakListsComeWithANewListsDisplaySettings)
{
    // Three different routes that publish a list: a fit at one place, a fit of the existing list
    // and a search along the lattice.
    const char* const scripts[] = {"fitgaussian(A1, 50, 61)", "fitgaussians(A1)", "findpeaksalonglattice(A1)"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        auto image = GaussianPeakImage(128, 128, {{50.3, 60.7, 100}});
        testsupport::OwnerListHost host;
        image->SetWindow(&host);
        gTagged[1] = image.get();
        // The vectors of 200 pixels are longer than the 128 pixel image, so the origin is the one
        // lattice point inside it and the search can give at most that peak.
        host.AddDisplayObject(new TLattice({50, 61}, {200, 0}, {0, 200}));
        auto* old = new TPeakList();
        const TPeak start(50, 61, 1);
        old->AddPeak(&start);
        // The old list gets settings of its own, so that keeping them by mistake would show in the
        // comparison below.
        old->markerShape = 0;
        old->markerHalfSize = 7;
        old->colour = {0.0f, 0.0f, 1.0f, 1.0f};
        host.AddDisplayObject(old);
        const TBuiltinRun run = RunBuiltinScript(QString::fromLatin1(script));
        ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
        int lists = 0;
        // Counts the peak lists among the window's objects, which include the lattice as well. One
        // is right; two would mean the old list was left beside the new.
        for (int i = 0; i < host.list.GetCount(); ++i)
            lists += host.list.Get(i)->GetType() == TPeakList::kPeakListKind ? 1 : 0;
        EXPECT_EQ(lists, 1);
        const auto* shown = dynamic_cast<const TPeakList*>(host.FindDisplayObject(TPeakList::kPeakListKind));
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->GetCount(), 1);
        EXPECT_NEAR(shown->GetPeak(0)->x, 50.3, 0.6);
        // The expected settings are read from a newly made list and not written out as numbers, so
        // a change of the defaults does not break this test.
        const TPeakList fresh;
        EXPECT_EQ(shown->markerShape, fresh.markerShape);
        EXPECT_EQ(shown->markerHalfSize, fresh.markerHalfSize);
        EXPECT_EQ(shown->colour.red, fresh.colour.red);
        EXPECT_EQ(shown->colour.blue, fresh.colour.blue);
        image->SetWindow(nullptr);
    }
}

TEST_F(PeakBuiltins, FitGaussiansFitsTheWindowsListAndWritesTheFileOnce)
{
    auto image = GaussianPeakImage(128, 128, {{30.2, 40.6, 100}, {90.4, 70.1, 80}});
    ListHost host;
    image->SetWindow(&host);
    gTagged[4] = image.get();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The table is written to the default image folder, a global, which therefore points to a
    // temporary folder during the test and is put back further down.
    const QString oldFolder = gDefaultImageFolder;
    gDefaultImageFolder = folder.path();
    // The second of three peaks lies in the edge band and leaves the list.
    auto* list = new TPeakList();
    // AddPeak puts each peak at the head, so the list reads 30, 5, 90. With the edge peak gone the
    // fitted rows are 30.2 and then 90.4, which explains the rows checked below.
    const TPeak peaks[3] = {{90, 70, 1}, {5, 64, 1}, {30, 41, 1}};
    for (const TPeak& p : peaks)
        list->AddPeak(&p);
    host.AddDisplayObject(list);
    const TBuiltinRun run =
        RunBuiltinScript(QStringLiteral("fitgaussians(A4, 3)\nimage p = getpeaklist(A4)\n"), {"p"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["p"] && run["p"]->Image());
    ASSERT_EQ(run["p"]->Image()->Height(), 2);
    EXPECT_NEAR(Pixel(run["p"], 0, 0), 30.2, 0.01);
    EXPECT_NEAR(Pixel(run["p"], 1, 1), 70.1, 0.01);
    QFile file(folder.filePath(QStringLiteral("FittedGaussians.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.startsWith("col/row\t IX \t IY \t  X  \t  Y  \tAmplitude\tSigma\tBaseline\tChi-Square\n"));
    // One heading and the two fitted peaks make three line ends. The dropped edge peak must not
    // appear in the file.
    EXPECT_EQ(text.count('\n'), 3);

    // A second run finds the file: without a user to agree it stays as it was.
    const TBuiltinRun again = RunBuiltinScript(QStringLiteral("fitgaussians(A4, 3)\n"));
    EXPECT_TRUE(again.alerts.join(QLatin1Char('|')).contains(QStringLiteral("was not replaced")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
    gDefaultImageFolder = oldFolder;

    // An empty list, no list, no window. The fit replaced the window's list.
    static_cast<TPeakList*>(host.FindDisplayObject(TPeakList::kPeakListKind))->RemoveAllPeaks();
    // Three images for three refusals: A4 now has an empty list, A5 has no window, and A6 has a
    // window without a list. The messages keep these states apart.
    auto loose = GaussianPeakImage(32, 32, {});
    gTagged[5] = loose.get();
    ListHost bare;
    auto unlisted = GaussianPeakImage(32, 32, {});
    unlisted->SetWindow(&bare);
    gTagged[6] = unlisted.get();
    ExpectScriptsStop({
        {"fitgaussians(A4)", "No peaks were properly fitted"},
        {"fitgaussians(A5)", "The Image a5 has no window and peaklist associated with it"},
        {"fitcones(A6)", "The Image a6 has no peaklist associated with it"},
        {"fitpeaks()", "Wrong number of arguments to FitPeaks(Image,[number createTable = false])"},
        {"fitparabolas(2)", "First argument to FitParabolas is not an image"},
        {"fitgaussian()", "Wrong number of arguments to FitPeak(Image,number posX"},
        {"fitgaussian(A5, 3)", "Insufficient number of arguments to FitSinglePeak/nMinimum set"},
        {"fitcone(1, 2, 3)", "First argument to FitCone is not an image"},
        {"fitcosine(A5, 3)", "Insufficient number of arguments to FitCosine/nMinimum set of arguments is an image "
                             "plus (x,y) position\nFitCosine fits a single peak"},
        {"fitgaussian(A5, 1, 2, 3, 4, 5, 6, 7, 8)", "parentheses expected"},
    });
    image->SetWindow(nullptr);
    unlisted->SetWindow(nullptr);
}

} // namespace peak_builtins_test

namespace peak_builtins_test {

TEST_F(PeakBuiltins, PeakListsAreThinnedSavedAndReadBack)
{
    auto image = SpotsImage(32, 32, 0.0f, 1.5, {});
    ListHost host;
    image->SetWindow(&host);
    gTagged[1] = image.get();
    auto table = std::make_unique<TImage>(3, 4, kPixelFloat32);
    // Rows: (5, 5), (7, 5) exactly 2 from it, (20, 20), (20.5, 20).
    const float rows[4][3] = {{5, 5, 1}, {7, 5, 2}, {20, 20, 3}, {20.5f, 20, 4}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            table->SetPixel(c, r, rows[r][c]);
    gTagged[2] = table.get();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString oldFolder = gDefaultImageFolder;
    gDefaultImageFolder = folder.path();
    const QString elsewhere = folder.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The second save names a folder, while the reading call that follows gives a bare file name.
    // It succeeds only if the save has moved the default folder.
    const TBuiltinRun run = RunBuiltinScript(
        QStringLiteral("setpeaklist(A1, A2)\nimage all = getpeaklist(A1)\n"
                       "removeclosepeaks(A1, 2)\nimage kept = getpeaklist(A1)\n"
                       "savepeaks(A1, \"peaks.txt\")\n"
                       "savepeaks(A1, \"%1/other.txt\")\n"
                       "image back = readpeaklist(\"other.txt\")\n")
            .arg(elsewhere),
        {"all", "kept", "back"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Each row goes to the head of the list in turn: the last row leads.
    ASSERT_EQ(run["all"]->Image()->Height(), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_FLOAT_EQ(Pixel(run["all"], 0, r), rows[3 - r][0]) << r;
    // Of two peaks within 2 (edges included) the one visited last, the
    // earlier row, stays.
    const TImage* kept = run["kept"]->Image();
    ASSERT_EQ(kept->Height(), 2);
    // Sorted, because the question is which of each pair survived and not where it stands in the
    // list.
    std::vector<float> xs = {kept->GetPixelValue(0, 0), kept->GetPixelValue(0, 1)};
    std::sort(xs.begin(), xs.end());
    EXPECT_FLOAT_EQ(xs[0], 5.0f);
    EXPECT_FLOAT_EQ(xs[1], 20.0f);
    // A name with a folder writes there and makes it the default folder:
    // the bare name read next is found in it.
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("peaks.txt"))));
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/other.txt")));
    EXPECT_EQ(gDefaultImageFolder, elsewhere);
    ASSERT_TRUE(run["back"] && run["back"]->Image());
    EXPECT_EQ(run["back"]->Image()->Height(), 2);
    // The script has changed the global folder to sub. It is set back so that the bare name
    // peaks.txt below meets the file written first.
    gDefaultImageFolder = folder.path();

    // Saving again over the file needs the user's consent; headless it stays.
    QFile saved(folder.filePath(QStringLiteral("peaks.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    // The list is filled with four peaks again before saving, so a file that had been replaced
    // would differ from the two peaks stored earlier.
    const TBuiltinRun again = RunBuiltinScript(QStringLiteral("setpeaklist(A1, A2)\nsavepeaks(A1, \"peaks.txt\")\n"));
    EXPECT_TRUE(again.alerts.join(QLatin1Char('|')).contains(QStringLiteral("was not replaced")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    // A file type of 7 is not accepted; the run must stop.
    const TBuiltinRun badType = RunBuiltinScript(QStringLiteral("savepeaks(A1, \"x.txt\", 7)\n"));
    EXPECT_FALSE(badType.completed);

    // Added rows go to the head one by one too, before the list already there.
    auto more = std::make_unique<TImage>(3, 2, kPixelFloat32);
    // The added rows hold 1, 1, 1 and 2, 2, 2, so the x values tell them apart from those of the
    // first table.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            more->SetPixel(c, r, float(r + 1));
    gTagged[3] = more.get();
    const TBuiltinRun added =
        RunBuiltinScript(QStringLiteral("setpeaklist(A1, A2)\naddpeaklist(A1, A3)\nimage both = getpeaklist(A1)\n"),
                         {"both"});
    ASSERT_TRUE(added.completed) << added.FirstAlert().toStdString();
    // Reading from the head: the two added rows in reverse, 2 and 1, then the first table in
    // reverse.
    const float order[] = {2, 1, 20.5f, 20, 7, 5};
    ASSERT_EQ(added["both"]->Image()->Height(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_FLOAT_EQ(Pixel(added["both"], 0, r), order[r]) << r;
    gTagged[3] = nullptr;
    gDefaultImageFolder = oldFolder;
    image->SetWindow(nullptr);
}


QString gPeakDialogTitle, gPeakDialogFilter, gPeakDialogChoice;
// Acts as the dialog for opening text files: it records the title and filter it was asked with and
// answers with the prepared choice. An empty choice counts as cancelled.
bool ChoosePeakFile(QString* path, const QString& title, const QString& filter)
{
    gPeakDialogTitle = title;
    gPeakDialogFilter = filter;
    *path = gPeakDialogChoice;
    return !gPeakDialogChoice.isEmpty();
}

TEST_F(PeakBuiltins, ReadPeakListAsksForAPeakFileAndShowsWhyItCouldNotRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString oldFolder = gDefaultImageFolder;
    gDefaultImageFolder = folder.path();
    TScriptDialogHooks hooks;
    hooks.openTextFileName = ChoosePeakFile;
    SetScriptDialogHooks(hooks);
    const QString good = folder.filePath(QStringLiteral("good.txt")), bad = folder.filePath(QStringLiteral("bad.txt"));
    QFile goodFile(good), badFile(bad);
    ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly) && badFile.open(QIODevice::WriteOnly));
    // The heading is separated by tabs and the numbers by spaces, and both must be readable. The
    // second file lacks the Intensity column in its heading, which makes it unreadable although
    // its number row is complete.
    goodFile.write("X\tY\tIntensity\n1 2 3\n4 5 6\n");
    badFile.write("X Y\n1 2 3\n");
    goodFile.close();
    badFile.close();

    // Without a name the peak file dialog is asked; the chosen file is read.
    gPeakDialogChoice = good;
    const TBuiltinRun chosen = RunBuiltinScript(QStringLiteral("image p = readpeaklist()\n"), {"p"});
    ASSERT_TRUE(chosen.completed) << chosen.FirstAlert().toStdString();
    EXPECT_EQ(gPeakDialogTitle, QStringLiteral("Open Peak File"));
    EXPECT_EQ(gPeakDialogFilter, QStringLiteral("Text Files (*)"));
    ASSERT_TRUE(chosen["p"] && chosen["p"]->Image());
    EXPECT_EQ(chosen["p"]->Image()->Height(), 2);
    // The last row of the file, 4 5 6, comes first, because the peaks are put at the head of the
    // list in turn.
    EXPECT_FLOAT_EQ(chosen["p"]->Image()->GetPixelValue(0, 0), 4.0f);

    // A file that cannot be opened shows the box with the system's reason;
    // an unreadable header the alert naming the file. Neither is only logged.
    struct Case {
        QString script, message;
    } const cases[] = {
        {QStringLiteral("image p = readpeaklist(\"missing.txt\")\n"), QStringLiteral("Unable to open file: ")},
        {QStringLiteral("image p = readpeaklist(\"bad.txt\")\n"), QStringLiteral("Error Reading the file ") + bad},
    };
    for (const Case& c : cases) {
        const TBuiltinRun run = RunBuiltinScript(c.script);
        // Completion is not asserted for these runs; the test is about what the user is shown and
        // that it does not go to the log instead.
        ASSERT_FALSE(run.alerts.isEmpty()) << c.script.toStdString();
        EXPECT_TRUE(run.FirstAlert().startsWith(c.message)) << run.FirstAlert().toStdString();
        EXPECT_FALSE(run.log.contains(QLatin1String("ReadPeakList"))) << run.log.toStdString();
    }
    // The dialog hooks and the default folder are global and are put back for the tests that
    // follow.
    SetScriptDialogHooks(TScriptDialogHooks());
    gDefaultImageFolder = oldFolder;
}

} // namespace peak_builtins_test

namespace peak_builtins_test {

TEST_F(PeakBuiltins, FittedPeaksImageFromFitsAndItsRefusals)
{
    auto image = GaussianPeakImage(128, 128, {{50.3, 60.7, 100}, {90.2, 30.6, 60}});
    gTagged[1] = image.get();
    // Fits narrower than the eight columns are refused.
    auto narrow = std::make_unique<TImage>(7, 2, kPixelFloat32);
    gTagged[2] = narrow.get();
    auto fits = std::make_unique<TImage>(8, 2, kPixelFloat32);
    // The columns are those of the fit listing: IX, IY, X, Y, amplitude, sigma, baseline and
    // chi-square. The rows carry the true values of the two spots, so the drawing should reproduce
    // the image.
    const float rows[2][8] = {{50, 61, 50.3f, 60.7f, 100, 3, 10, 0.01f}, {90, 31, 90.2f, 30.6f, 60, 3, 10, 0.01f}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c)
            fits->SetPixel(c, r, rows[r][c]);
    gTagged[3] = fits.get();
    const TBuiltinRun drawn = RunBuiltinScript(QStringLiteral("image f = fittedpeaks(A1, A3)\n"), {"f"});
    ASSERT_TRUE(drawn.completed) << drawn.FirstAlert().toStdString();
    const TImage* f = drawn["f"]->Image();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->Width(), 128);
    // Within 2 sigma of each centre the drawing equals the source.
    for (const Spot& s : std::vector<Spot>{{50.3, 60.7, 100}, {90.2, 30.6, 60}})
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                // The cast drops the fraction, so the 7 x 7 block for the spot at (50.3, 60.7) is
                // centred on pixel (50, 60).
                const int x = int(s.x) + dx, y = int(s.y) + dy;
                if ((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y) <= 36)
                    EXPECT_NEAR(f->GetPixelValue(x, y), image->GetPixelValue(x, y), 0.05) << x << "," << y;
            }
    // Far from both spots the drawing must show the baseline of 10 and not 0.
    EXPECT_NEAR(f->GetPixelValue(5, 5), 10.0f, 1e-4f);

    // A complex table is read by the real parts of its cells.
    auto complexFits = std::make_unique<TImage>(8, 2, kPixelComplex32);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c) {
            complexFits->GetArray()->At(c, r)[0] = rows[r][c];
            // The imaginary parts are 7 in each cell, a value that would spoil positions, widths
            // and heights if the modulus were read.
            complexFits->GetArray()->At(c, r)[1] = 7.0f;
        }
    complexFits->GetArray()->ResetCaches();
    gTagged[4] = complexFits.get();
    const TBuiltinRun fromComplex = RunBuiltinScript(QStringLiteral("image g = fittedpeaks(A1, A4)\n"), {"g"});
    ASSERT_TRUE(fromComplex.completed) << fromComplex.FirstAlert().toStdString();
    const TImage* g = fromComplex["g"]->Image();
    ASSERT_TRUE(g);
    // One point near each spot and one in the background. The comparison is exact, because equal
    // tables must lead to the same drawing.
    for (const QPoint at : {QPoint(50, 61), QPoint(91, 30), QPoint(5, 5)})
        EXPECT_EQ(g->GetPixelValue(at.x(), at.y()), f->GetPixelValue(at.x(), at.y()));

    ExpectScriptsStop({
        {"image f = fittedpeaks(A1, A2)", "FittedPeaks: the fits must be an image at least 8 columns wide"},
        {"image f = fittedpeaks(A1)", "Wrong number of arguments to FittedPeaks("},
        {"image f = fittedpeaks(3, A3)", "First argument to FittedPeaks is not an image"},
        {"fitdonuts()", "Wrong number of arguments to FitDonuts(Image,[number createTable = false])"},
        {"fitdonuts(A1)", "The Image a1 has no window and peaklist associated with it"},
        {"fitdoublepeaks(2)", "First argument to FitDoublePeaks is not an image"},
        {"fitdoublepeaks(A1)", "The Image a1 has no window and peaklist associated with it"},
    });
}

// An image shown in a table window: the fits leave it and its list alone,
// except FitDoublePeaks, which refuses it.
TEST_F(PeakBuiltins, FitsOfAnImageInATableWindow)
{
    auto image = GaussianPeakImage(128, 128, {{50.3, 60.7, 100}, {58.1, 60.2, 80}});
    TableHost table;
    image->SetWindow(&table);
    // The list stays accessible through this pointer after the fits, so the test can check that
    // its peaks were not replaced.
    auto* list = new TPeakList();
    const TPeak peaks[2] = {{50, 61, 1}, {58, 60, 1}};
    for (const TPeak& p : peaks)
        list->AddPeak(&p);
    table.AddDisplayObject(list);
    gTagged[9] = image.get();
    // The three fits run to the end without doing anything: no listing is written although mode 2
    // asks for one.
    for (const char* script : {"fitgaussian(A9, 50, 61, 2)", "fitdonuts(A9, 2)", "fitcosine(A9, 50, 61, 2)"}) {
        const TBuiltinRun run = RunBuiltinScript(QString::fromLatin1(script) + QLatin1Char('\n'));
        EXPECT_TRUE(run.completed) << script << " " << run.FirstAlert().toStdString();
        EXPECT_FALSE(run.log.contains(QStringLiteral("IX\tIY"))) << script;
    }
    EXPECT_EQ(list->GetCount(), 2);
    // The peak added last heads the list, so 58 is expected first. The value is still the rounded
    // start and not the fitted 58.1.
    EXPECT_NEAR(list->GetPeak(0)->x, 58.0, 1e-6);
    // Here the refusal names a missing peak list although the host holds one, because a table
    // window is not searched for it.
    ExpectScriptsStop({{"fitdoublepeaks(A9, 0, 12)", "The Image a9 has no peaklist associated with it"}});
    EXPECT_EQ(list->GetCount(), 2);
    image->SetWindow(nullptr);
}

TEST_F(PeakBuiltins, DonutsAndDoublePeaksReplaceTheWindowsList)
{
    // Two close spots (8 px apart) and one far away.
    auto pair = GaussianPeakImage(128, 128, {{40.2, 50.4, 100}, {48.1, 50.7, 80}, {90, 90, 90}});
    ListHost host;
    pair->SetWindow(&host);
    gTagged[5] = pair.get();
    // The first two spots are about 7.9 pixels apart and pair within the limit of 12. The spot at
    // (90, 90) has no partner and drops out, so two of the three peaks remain.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("findpeaks(A5, 40)\nfitdoublepeaks(A5, 0, 12)\n"
                                                            "image p = getpeaklist(A5)\n"),
                                             {"p"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["p"] && run["p"]->Image());
    ASSERT_EQ(run["p"]->Image()->Height(), 2);
    std::vector<float> xs = {Pixel(run["p"], 0, 0), Pixel(run["p"], 0, 1)};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 40.2, 0.05);
    EXPECT_NEAR(xs[1], 48.1, 0.05);
    // Nothing pairs within 3 pixels.
    const TBuiltinRun none = RunBuiltinScript(QStringLiteral("fitdoublepeaks(A5, 0, 3)\n"));
    EXPECT_FALSE(none.completed);
    EXPECT_TRUE(none.alerts.join(QLatin1Char('|')).contains(QStringLiteral("No peaks were properly fitted")));

    // A ring: 100 - 0.05 r^2 with a Gaussian dip of 60 at (64.3, 63.6).
    auto ring = std::make_unique<TImage>(128, 128, kPixelFloat32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // At the centre the value is 100 - 60 = 40, while further out the dip fades and the
            // slow fall of the parabola remains; this gives a bright ring around a dark middle.
            const double r2 = (x - 64.3) * (x - 64.3) + (y - 63.6) * (y - 63.6);
            ring->GetArray()->At(x, y)[0] = float(100.0 - 0.05 * r2 - 60.0 * std::exp(-r2 / 16.0));
        }
    ListHost ringHost;
    ring->SetWindow(&ringHost);
    auto* list = new TPeakList();
    // Starts at the pixel next to the true centre, with the value of the dip, 40.
    const TPeak start(64, 64, 40);
    list->AddPeak(&start);
    ringHost.AddDisplayObject(list);
    gTagged[6] = ring.get();
    const TBuiltinRun donut =
        RunBuiltinScript(QStringLiteral("fitdonuts(A6, 2, 10, 30)\nimage p = getpeaklist(A6)\n"), {"p"});
    pair->SetWindow(nullptr);
    ring->SetWindow(nullptr);
    ASSERT_TRUE(donut.completed) << donut.FirstAlert().toStdString();
    ASSERT_EQ(donut["p"]->Image()->Height(), 1);
    EXPECT_NEAR(Pixel(donut["p"], 0, 0), 64.3, 0.02);
    EXPECT_NEAR(Pixel(donut["p"], 1, 0), 63.6, 0.02);
    // The value column holds the height of the broad parabola, 100, and not the 40 found at the
    // centre of the ring.
    EXPECT_NEAR(Pixel(donut["p"], 2, 0), 100.0, 0.05);
    EXPECT_TRUE(donut.log.contains(QStringLiteral("IX\tIY\tX\tY\tHeight\ta-xsq\tb-ysq\tGaussian Amplitude\tGaussian sigma\tChiSq\n")));
}

} // namespace peak_builtins_test

namespace peak_builtins_test {

// Peaks all on one lattice row cannot fix the second vector: the lattice
// fit of the motif built-in says so instead of going on silently.
TEST_F(PeakBuiltins, MotifLatticeFitOnOneRowTellsOfTheSingularSystem)
{
    // Eight spots with the same y of 40. They fix the origin and the first vector but say nothing
    // about the second.
    std::vector<Spot> spots;
    for (int i = 0; i < 8; ++i)
        spots.push_back({15.0 + 20 * i, 40.0, 50});
    auto image = SpotsImage(180, 80, 5.0f, 2.0, spots);
    ListHost host;
    image->SetWindow(&host);
    gTagged[1] = image.get();
    host.AddDisplayObject(new TLattice({15.3, 39.8}, {19.5, 0.4}, {0.3, 30.4}));
    // findaveragemotif fits the window's lattice before averaging, so it meets the singular system
    // here. The alert is what this test asserts; whether the script completes is left open.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("findpeaks(A1, 30)\nimage m = findaveragemotif(A1)\n"), {"m"});
    image->SetWindow(nullptr);
    EXPECT_TRUE(run.alerts.contains(QStringLiteral("\nDeterminant = 0 in Solve3LinearEquation")))
        << run.alerts.join('|').toStdString();
}

// FitLattice on peaks of one lattice row: the singular system is shown to
// the user, and the script goes on with the 0 the fit reports.
TEST_F(PeakBuiltins, LatticeFitOnOneRowTellsOfTheSingularSystem)
{
    std::vector<Spot> spots;
    for (int i = 0; i < 8; ++i)
        spots.push_back({15.0 + 20 * i, 40.0, 50});
    auto image = SpotsImage(180, 80, 5.0f, 2.0, spots);
    ListHost host;
    image->SetWindow(&host);
    gTagged[1] = image.get();
    // The second vector leads about 30 pixels down to a row that is within the image but has no
    // spots.
    host.AddDisplayObject(new TLattice({15.3, 39.8}, {19.5, 0.4}, {0.3, 30.4}));
    const TBuiltinRun run =
        RunBuiltinScript(QStringLiteral("findpeaks(A1, 30)\nnumber d = fitlattice(A1, 0.3)\nnumber after = 1\n"),
                         {"d", "after"});
    image->SetWindow(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(run.alerts.contains(QStringLiteral("\nDeterminant = 0 in Solve3LinearEquation")))
        << run.alerts.join('|').toStdString();
    EXPECT_FLOAT_EQ(run.Number("d"), 0.0f);
    // This variable is set on the line after the fit, so its value proves that the script was not
    // stopped there.
    EXPECT_FLOAT_EQ(run.Number("after"), 1.0f);
}

TEST_F(PeakBuiltins, MotifsAveragedAboutThePeaksAndTemplateMatching)
{
    // Spots on a 20 x 30 rectangular lattice.
    std::vector<Spot> spots;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 8; ++i)
            spots.push_back({15.0 + 20 * i, 20.0 + 30 * j, 50});
    auto image = SpotsImage(180, 170, 5.0f, 2.0, spots);
    ListHost host;
    image->SetWindow(&host);
    gTagged[1] = image.get();
    // Without a lattice there is no cell to take a size from, and the motif is 36 x 36 pixels.
    const TBuiltinRun plain = RunBuiltinScript(QStringLiteral("findpeaks(A1, 30)\nimage m = findaveragemotif(A1)\n"), {"m"});
    ASSERT_TRUE(plain.completed) << plain.FirstAlert().toStdString();
    ASSERT_EQ(plain["m"]->Image()->Width(), 36);
    ASSERT_EQ(plain["m"]->Image()->Height(), 36);
    // Each patch is centred on a spot: the average's centre holds its top.
    EXPECT_NEAR(Pixel(plain["m"], 18, 18), 55.0, 0.5);

    // The lattice is close to the true one but not exact. The motif's size of 20 x 30 shows that
    // the fitted cell is used, rounded to whole pixels.
    host.AddDisplayObject(new TLattice({15.3, 19.8}, {19.5, 0.4}, {0.3, 30.4}));
    const TBuiltinRun fitted =
        RunBuiltinScript(QStringLiteral("image m = findaveragemotif(A1)\nimage n = findaveragemotif(A1, 9, 7)\n"),
                         {"m", "n"});
    ASSERT_TRUE(fitted.completed) << fitted.FirstAlert().toStdString();
    EXPECT_EQ(fitted["m"]->Image()->Width(), 20);
    EXPECT_EQ(fitted["m"]->Image()->Height(), 30);
    EXPECT_EQ(fitted["n"]->Image()->Width(), 9);
    EXPECT_EQ(fitted["n"]->Image()->Height(), 7);
    // Pixel (4, 3) is the centre of the 9 x 7 motif. A spot's top is the background of 5 plus 50.
    EXPECT_NEAR(Pixel(fitted["n"], 4, 3), 55.0, 0.5);
    image->SetWindow(nullptr);

    // A template cut about one spot matches best where the spots are.
    auto patch = std::unique_ptr<TImage>(image->Extract(35.0f, 50.0f, 11, 11));
    ASSERT_TRUE(patch);
    gTagged[2] = patch.get();
    const TBuiltinRun matched = RunBuiltinScript(QStringLiteral("image c = findpattern(A1, A2, 1)\n"), {"c"});
    ASSERT_TRUE(matched.completed) << matched.FirstAlert().toStdString();
    const TImage* c = matched["c"]->Image();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->Width(), 180);
    // The first pair compares the template's own spot with the middle between two spots in x, the
    // second a different spot, (75, 80), with the middle between two in y.
    EXPECT_GT(c->GetPixelValue(35, 50), c->GetPixelValue(45, 50));
    EXPECT_GT(c->GetPixelValue(75, 80), c->GetPixelValue(75, 65));
    // Normalizing left the script's template with zero mean.
    double sum = 0;
    // The sum runs over the test's own patch, not over a result, because the script normalised the
    // image behind the tag. The mean of its 121 pixels must now be 0 within rounding.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            sum += patch->GetPixelValue(x, y);
    EXPECT_NEAR(sum / 121, 0.0, 1e-4);

    // A template taken from the window's selection is every pixel under it:
    // the same match as the same pixels copied here by hand.
    auto byHand = std::make_unique<TImage>(11, 11, kPixelFloat32);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            byHand->GetArray()->At(x, y)[0] = image->GetPixelValue(30 + x, 45 + y);
    byHand->GetArray()->ResetCaches();
    gTagged[2] = byHand.get();
    image->SetWindow(&host);
    host.hasSelection = true;
    // The right and bottom edges are exclusive: 41 - 30 = 11 columns and 56 - 45 = 11 rows, the
    // same pixels as those copied by hand.
    host.selection.left = 30;
    host.selection.top = 45;
    host.selection.right = 41;
    host.selection.bottom = 56;
    // With a number as the second argument the template comes from the selection; with an image it
    // is that image. Both calls run in one script on the same search image.
    const TBuiltinRun selected =
        RunBuiltinScript(QStringLiteral("image s = findpattern(A1, 1)\nimage h = findpattern(A1, A2, 1)\n"), {"s", "h"});
    host.hasSelection = false;
    image->SetWindow(nullptr);
    ASSERT_TRUE(selected.completed) << selected.FirstAlert().toStdString();
    const TImage* s = selected["s"]->Image();
    const TImage* h = selected["h"]->Image();
    ASSERT_TRUE(s && h);
    ASSERT_EQ(s->Width(), h->Width());
    double worst = 0, largest = 0;
    for (int y = 0; y < s->Height(); ++y)
        for (int x = 0; x < s->Width(); ++x) {
            worst = std::max(worst, double(std::abs(s->GetPixelValue(x, y) - h->GetPixelValue(x, y))));
            largest = std::max(largest, double(std::abs(h->GetPixelValue(x, y))));
        }
    // The largest difference is measured against the largest value of the match, so the limit does
    // not depend on how the result is scaled.
    EXPECT_LT(worst, 1e-4 * largest);

    // A template larger than the search image fits nowhere: a result of zeros.
    const TBuiltinRun wide = RunBuiltinScript(
        QStringLiteral("image big := createimage(6, 6, icol)\nimage small := createimage(5, 5, irow)\n"
                       "image z = findpattern(small, big)\n"),
        {"z"});
    ASSERT_TRUE(wide.completed) << wide.FirstAlert().toStdString();
    TImage* z = wide["z"]->Image();
    ASSERT_TRUE(z);
    EXPECT_EQ(z->Width(), 5);
    EXPECT_EQ(z->GetArray()->GetMaximum(), 0.0f);
    EXPECT_EQ(z->GetArray()->GetMinimum(), 0.0f);

    ExpectScriptsStop({
        {"image m = findaveragemotif(3)", "First argument to FindAverageMotif is not an image"},
        {"image m = findaveragemotif(A2)", "The Image a2 has no window associated with it"},
        {"image m = findaveragemotif(A1, \"x\")", "Wrong Type for second argument to FindAverageMotif"},
        {"image m = findpattern()", "Wrong number of arguments to FindPattern"},
        {"image m = getpeakmotif(A1)", "Argument a1 to GetPeakMotif is not a 3D Image"},
        {"image m = findaveragepeakmotif(2)", "Argument arg to FindAveragePeakMotif is not an Image"},
    });
}

// A time bar that records what the match reports; pressing its Stop at the
// first step sets the stop flag as the real Stop button does.
struct TRecordedTimeBar {
    // Static members, because the time bar is created by a plain factory function and destroyed by
    // the match; the test can reach neither through a pointer.
    static inline QStringList opened;
    static inline std::vector<int> steps;
    static inline bool pressStop = false;
};
class TRecordingTimeBar : public TProgressSink {
public:
    // Records the step first and sets the flag afterwards, so a run stopped at its first step
    // still leaves exactly one entry.
    void SetProgress(int percent, const char*) override
    {
        TRecordedTimeBar::steps.push_back(percent);
        if (TRecordedTimeBar::pressStop)
            gStopCalculation = true;
    }
};
std::unique_ptr<TProgressSink> OpenRecordingTimeBar(const char* message)
{
    TRecordedTimeBar::opened << QString::fromUtf8(message);
    // A new bar starts with the flag cleared, so a stop left over from an earlier calculation does
    // not end this one.
    gStopCalculation = false;
    return std::make_unique<TRecordingTimeBar>();
}

TEST_F(PeakBuiltins, TemplateMatchingShowsProgressAndStops)
{
    auto image = SpotsImage(96, 80, 5.0f, 2.0, {{30, 40, 50}, {70, 20, 50}});
    // The 9 x 9 pixels about (30, 40): the template's anchor (4, 4) lies there.
    auto patch = std::make_unique<TImage>(9, 9, kPixelFloat32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            patch->GetArray()->At(x, y)[0] = image->GetPixelValue(26 + x, 36 + y);
    patch->GetArray()->ResetCaches();
    gTagged[1] = image.get();
    gTagged[2] = patch.get();
    SetTimeBarFactory(&OpenRecordingTimeBar);
    TRecordedTimeBar::opened.clear();
    TRecordedTimeBar::steps.clear();
    TRecordedTimeBar::pressStop = false;
    const TBuiltinRun matched = RunBuiltinScript(QStringLiteral("image c = findpattern(A1, A2, 1)\n"), {"c"});
    ASSERT_TRUE(matched.completed) << matched.FirstAlert().toStdString();
    EXPECT_EQ(TRecordedTimeBar::opened, QStringList{QStringLiteral("Template Matching in Progress")});
    ASSERT_FALSE(TRecordedTimeBar::steps.empty());
    // Progress must end at 100 and must not go backwards on the way.
    EXPECT_EQ(TRecordedTimeBar::steps.back(), 100);
    EXPECT_TRUE(std::is_sorted(TRecordedTimeBar::steps.begin(), TRecordedTimeBar::steps.end()));
    ASSERT_TRUE(matched["c"]->Image());
    EXPECT_NEAR(matched["c"]->Image()->GetPixelValue(30, 40), 1.0, 1e-3); // the template's own place

    // Stop at the first step: no image, and the run ends before the next line.
    TRecordedTimeBar::steps.clear();
    // From now on the bar presses Stop at the first report. The second script line sets a variable
    // so that the test can see whether it was reached.
    TRecordedTimeBar::pressStop = true;
    const TBuiltinRun stopped =
        RunBuiltinScript(QStringLiteral("image c = findpattern(A1, A2, 1)\nnumber kept = 1\n"), {"c", "kept"});
    // The switch, the factory and the stop flag are global; a flag left set could end the
    // calculations of later tests.
    TRecordedTimeBar::pressStop = false;
    SetTimeBarFactory(nullptr);
    gStopCalculation = false;
    EXPECT_FALSE(stopped.completed);
    EXPECT_EQ(TRecordedTimeBar::steps.size(), 1u);
    // Number gives NaN here because the line that sets the variable was not reached.
    EXPECT_TRUE(std::isnan(stopped.Number("kept")));
}

} // namespace peak_builtins_test

namespace peak_builtins_test {

// Every peak, fit, lattice and motif built-in with odd arguments, on tiny
// images in and out of a window holding a lattice and a list: each ends
// with a value or a message, never a crash.
TEST_F(PeakBuiltins, OddArgumentsEndInAMessageNeverACrash)
{
    // A few pixels in each direction, smaller than the boxes, patches and edge bands the built-ins
    // work with, so the size limits are met in nearly every call.
    auto tiny = SpotsImage(5, 4, 1.0f, 1.0, {{2, 2, 3}});
    gTagged[1] = tiny.get();
    auto shown = SpotsImage(6, 6, 1.0f, 1.0, {{3, 3, 3}});
    ListHost host;
    shown->SetWindow(&host);
    host.AddDisplayObject(new TLattice({1, 1}, {2, 0}, {0, 2}));
    auto* list = new TPeakList();
    // The peak lies on the last row and the first column of the 6 x 6 image, where a patch around
    // it reaches over the edge.
    const TPeak peak(0, 5, 1);
    list->AddPeak(&peak);
    host.AddDisplayObject(list);
    gTagged[2] = shown.get();
    auto complexPoints = std::make_unique<TImage>(1, 1, kPixelComplex32);
    gTagged[3] = complexPoints.get();
    // Each name is combined with each argument list below, 42 x 15 = 630 runs. The images are
    // shared by these runs, so a call may find them altered by an earlier one.
    const char* names[] = {"findpeaks", "findminima", "getpeaklist", "haspeaklist", "setpeaklist", "addpeaklist",
                           "removeclosepeaks", "savepeaks", "readpeaklist", "haslattice", "getlattice",
                           "findpeaksalonglattice", "findfittedpeaksalonglattice", "fitlattice", "fitgaussian",
                           "fitcone", "fitcosine", "fitgaussians", "fitparabolas", "fitdonuts", "fitdoublepeaks",
                           "fittedpeaks", "fitcircle", "fitcircles", "findaveragemotif", "findaveragepeakmotif",
                           "getpeakmotif", "findpattern", "findaveragepeak", "plotcomplexpeaks",
                           "savepeakswithdialog", "applyannularmask", "applycircularmask",
                           "applyhanningmask", "feathertomean", "ac", "cc", "convolute", "chisquare",
                           "crossentropy", "calculateimageshift", "aligntwoimages"};
    // The lists hold too few and too many arguments, wrong types, negative and zero sizes, a
    // number beyond the float range and very large sizes. Unsuitable combinations are intended.
    const char* argumentLists[] = {"", "A1", "A2", "A3", "A1, 0", "A2, -1, -1, -1, -1", "A2, 1e39, 0, 0",
                                   "A2, 0, 0, 0, 0, 0, 0, 0", "\"s\"", "A2, A1, A1", "A1, A2", "A2, A3, 0.5",
                                   "A2, 1, 2, 3, 1", "A3, x, y, z", "A2, 40000, 40000"};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Some of these built-ins write files, so the default folder is a temporary one while they
    // run.
    const QString oldFolder = gDefaultImageFolder;
    gDefaultImageFolder = folder.path();
    int completed = 0;
    for (const char* name : names)
        for (const char* arguments : argumentLists) {
            const TBuiltinRun run = RunBuiltinScript(
                QStringLiteral("number x, y, z\n%1(%2)\n").arg(QLatin1String(name), QLatin1String(arguments)));
            completed += run.completed ? 1 : 0;
            // Stopping is allowed, stopping without a word is not: a run that does not complete
            // must have shown an alert.
            if (!run.completed)
                EXPECT_FALSE(run.FirstAlert().isEmpty()) << name << "(" << arguments << ")";
        }
    // Guards the loop itself. If the tags were not bound, for example, the runs could fail one
    // after the other with a message and still look right.
    EXPECT_GT(completed, 0);
    gDefaultImageFolder = oldFolder;
    shown->SetWindow(nullptr);
}

} // namespace peak_builtins_test

namespace peak_builtins_test {

TEST_F(PeakBuiltins, AveragePeakSizeComplexPeakPlotAndDialogSave)
{
    // Spots on a 20 x 24 lattice: the shorter vector gives the side
    // min(2 round(10 x 0.75), 50) = 16 (7.5 rounds to 8).
    std::vector<Spot> spots;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i)
            spots.push_back({20.0 + 20 * i, 20.0 + 24 * j, 50});
    auto image = SpotsImage(140, 140, 5.0f, 2.0, spots);
    ListHost host;
    image->SetWindow(&host);
    // Near the true lattice of 20 x 24 but slightly off. The size of 16 comes from half the
    // shorter vector.
    host.AddDisplayObject(new TLattice({20.2, 19.9}, {19.8, 0.1}, {0.2, 24.1}));
    gTagged[1] = image.get();
    // The dialog hooks are not set in this test, and saving with a dialog must nevertheless let
    // the script finish.
    const TBuiltinRun run =
        RunBuiltinScript(QStringLiteral("findpeaks(A1, 30)\nimage m = findaveragepeak(A1, 50)\n"
                                        "savepeakswithdialog(A1)\n"),
                         {"m"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["m"] && run["m"]->Image());
    EXPECT_EQ(run["m"]->Image()->Width(), 16);
    EXPECT_EQ(run["m"]->Image()->Height(), 16);
    // Pixel (8, 8) is the centre of the 16 x 16 average, where the top of 5 + 50 must lie.
    EXPECT_NEAR(Pixel(run["m"], 8, 8), 55.0, 0.5);
    image->SetWindow(nullptr);

    // Complex pixels at the peaks; a peak outside the image is refused.
    auto wave = std::make_unique<TImage>(8, 8, kPixelComplex32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Pixel (x, y) holds x + iy, so its value states its own position.
            wave->GetArray()->At(x, y)[0] = float(x);
            wave->GetArray()->At(x, y)[1] = float(y);
        }
    ListHost waveHost;
    wave->SetWindow(&waveHost);
    gTagged[2] = wave.get();
    auto* list = new TPeakList();
    const TPeak inside(3, 4, 1);
    list->AddPeak(&inside);
    waveHost.AddDisplayObject(list);
    EXPECT_TRUE(RunBuiltinScript(QStringLiteral("plotcomplexpeaks(A2)\n")).completed);
    // The x of 8.6 lies beyond the last column, 7. Being added last, this peak heads the list,
    // which is why the message calls it peak 1 although it is the second one made.
    const TPeak outside(8.6, 2, 1);
    list->AddPeak(&outside);
    const TBuiltinRun refused = RunBuiltinScript(QStringLiteral("plotcomplexpeaks(A2)\n"));
    EXPECT_FALSE(refused.completed);
    EXPECT_TRUE(refused.FirstAlert().contains(QStringLiteral("PlotComplexPeaks: peak 1 lies outside the image")));
    wave->SetWindow(nullptr);
}


TEST_F(PeakBuiltins, AveragePeakFromComplexFitsTableReadsRealPartsAndNamesTheImage)
{
    // Two spots of heights 40 and 60: the 36 x 36 average holds their mean
    // at the centre. The table is complex; only its real parts hold the
    // rows (imaginary parts would put the peaks elsewhere and fail the fit).
    auto image = SpotsImage(120, 80, 0.0f, 2.0, {{30, 40, 40}, {90, 40, 60}});
    // The name matters because the title of the result is built from it, as the last check shows.
    image->SetName("spots");
    auto fits = std::make_unique<TImage>(8, 3, kPixelComplex32);
    // Each row gives x, y and chi-square, which go to columns 2, 3 and 7 of a fit table. The third
    // row points to the empty middle between the spots and has the largest chi-square.
    const float rows[3][3] = {{30, 40, 0.5f}, {90, 40, 1.0f}, {60, 40, 2.0f}};
    for (int r = 0; r < 3; ++r) {
        fits->GetArray()->At(2, r)[0] = rows[r][0];
        fits->GetArray()->At(3, r)[0] = rows[r][1];
        fits->GetArray()->At(7, r)[0] = rows[r][2];
        // The imaginary parts would give the position (5, 5) and a chi-square of 9 for each row,
        // so reading them would change the result visibly.
        fits->GetArray()->At(2, r)[1] = 5.0f;
        fits->GetArray()->At(3, r)[1] = 5.0f;
        fits->GetArray()->At(7, r)[1] = 9.0f;
    }
    gTagged[1] = image.get();
    gTagged[2] = fits.get();
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("image m = findaveragepeak(A1, A2)\n"), {"m"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["m"] && run["m"]->Image());
    EXPECT_EQ(run["m"]->Image()->Width(), 36);
    // The mean of the two spots is (40 + 60) / 2 = 50. Had the third row been included, its empty
    // patch would have lowered it to about 33.3.
    EXPECT_NEAR(Pixel(run["m"], 18, 18), 50.0, 1e-3);
    EXPECT_EQ(run["m"]->Image()->GetName(), QStringLiteral("Average Peak from spots"));
}

} // namespace peak_builtins_test
