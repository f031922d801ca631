// Peak records, lists and arrays: order, range, selection messages,
// conversions, lattice filters and the sort.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "core/Alerts.h"
#include "core/TMessage.h"
#include "core/TObjectHost.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace peak_list_test {

// The indices default to h = k = 0, which the list constructor further down treats as "not
// indexed" when its flag is false. Tests that need a peak to pass as indexed must give h or k.
TPeak At(double x, double y, float value, int h = 0, int k = 0)
{
    TPeak p(x, y, value);
    p.h = h;
    p.k = k;
    return p;
}

// The log handler is installed as a plain function, so the collected text has to live outside it.
// It accumulates across calls, so a test clears it before printing.
QString gPeakListLog;
void CollectPeakListLog(const QString& text)
{
    gPeakListLog += text;
}

// The message gets the address of the by-value parameter, which stays alive until HandleMessage
// returns. The result tells whether the list recognised the code, not whether anything changed: an
// out-of-range index still gives true.
bool Send(TPeakList& list, TCommandCode code, std::int32_t argument)
{
    TMessage m(code, &argument);
    return list.HandleMessage(&m);
}

// A host the hooks below call a plot.
class TPlotHostForPeakList : public TObjectHost {
public:
    Kind HostKind() const override { return Kind::Window; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return QRect(0, 0, 100, 100); }
    void AddDisplayObject(TObject*) override {}
};

} // namespace peak_list_test

using namespace peak_list_test;

TEST(PeakList, NewestFirstAndTheRangeOnlyWidens)
{
    TPeakList list;
    // Added as 5, 2, 9, the peaks stand as 9, 2, 5, because a new peak takes index 0.
    for (float v : {5.0f, 2.0f, 9.0f}) {
        const TPeak p = At(v, 0, v);
        list.AddPeak(&p);
    }
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.minValue, 2.0f);
    EXPECT_EQ(list.maxValue, 9.0f);
    EXPECT_EQ(list.GetPeak(0)->value, 9.0f);
    EXPECT_EQ(list.GetPeak(3), nullptr);
    EXPECT_EQ(list.GetPeak(-1), nullptr);

    list.DeletePeakAt(0); // the largest: the range stays
    EXPECT_EQ(list.maxValue, 9.0f);
    // Index 0 twice: after the 9 is gone the list holds 2 and 5, and the remaining peak moves up
    // to index 0.
    list.DeletePeakAt(0);
    list.DeletePeakAt(0);
    const TPeak p = At(1, 1, 100.0f);
    list.AddPeak(&p); // first peak after emptying sets both ends
    EXPECT_EQ(list.minValue, 100.0f);
    EXPECT_EQ(list.maxValue, 100.0f);
    // Unlike deleting peaks one by one, removing all of them resets the range at once.
    list.RemoveAllPeaks();
    EXPECT_EQ(list.maxValue, 0.0f);
}

TEST(PeakList, CopiesReverseThePeakOrderAndNeverKeepSelection)
{
    TPeakList list;
    list.markerShape = 0;
    for (int i = 0; i < 4; ++i) {
        // Nearly every field depends on i, so a copy that skips or swaps a field shows up. For i =
        // 3 the peak is (4.5, 6.25) with value 1, h = 3, k = -3.
        TPeak p = At(1.5 * i, 2 * i + 0.25, float(10 - i * i), i, -i);
        p.third = 3 * i;
        p.aux1 = 0.5f * i;
        p.aux2 = 2.0f + i;
        p.aux3 = 7.0f - i;
        p.state = i % 3;
        // Set on the record handed in, to show that AddPeak drops the flag when it stores the
        // peak.
        p.selected = true;
        list.AddPeak(&p);
    }
    EXPECT_FALSE(list.GetPeak(0)->selected);
    // Gives the source a real selection, so that the -1 and the cleared flags expected of the
    // copies mean something.
    Send(list, 'slPk', 1);
    // Both ways of copying: the constructor (windows, fits) and Clone (scrap,
    // duplicated windows).
    std::unique_ptr<TPeakList> cloned(static_cast<TPeakList*>(list.Clone()));
    const TPeakList constructed(list);
    for (const TPeakList* copy : {static_cast<const TPeakList*>(cloned.get()), &constructed}) {
        ASSERT_EQ(copy->GetCount(), list.GetCount());
        for (int i = 0; i < list.GetCount(); ++i) {
            // The copy's index 0 is the source's last.
            const TPeak *a = list.GetPeak(list.GetCount() - 1 - i), *b = copy->GetPeak(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(b->x, a->x);
            EXPECT_EQ(b->y, a->y);
            EXPECT_EQ(b->value, a->value);
            EXPECT_EQ(b->h, a->h);
            EXPECT_EQ(b->k, a->k);
            EXPECT_EQ(b->third, a->third);
            EXPECT_EQ(b->aux1, a->aux1);
            EXPECT_EQ(b->aux2, a->aux2);
            EXPECT_EQ(b->aux3, a->aux3);
            EXPECT_EQ(b->state, a->state);
            EXPECT_FALSE(b->selected);
        }
        EXPECT_EQ(copy->markerShape, 0);
        EXPECT_EQ(copy->selectedIndex, -1);
        EXPECT_EQ(copy->minValue, list.minValue);
        EXPECT_EQ(copy->maxValue, list.maxValue);
    }
    // A copy of a copy is in the source's order again.
    const TPeakList twice(constructed);
    EXPECT_EQ(twice.GetPeak(0)->x, list.GetPeak(0)->x);
    EXPECT_EQ(twice.GetPeak(3)->x, list.GetPeak(3)->x);
}

TEST(PeakList, SearchesNearAPointUseFiveAndFourUnits)
{
    TPeakList list;
    // The far peak goes in first and ends up at index 1, leaving p at index 0. It keeps h = k = 0,
    // so the lookup of (0, 1) below matches neither peak.
    const TPeak far = At(100, 100, 1), p = At(15, 25, 1, 2, -3);
    list.AddPeak(&far);
    list.AddPeak(&p);
    // This point is 5 units from p in x and in y. The index search accepts it, so its limit is
    // inclusive and applies per axis (the straight distance is about 7.1); the other search
    // accepts only the 4-unit offset of the next point.
    const int point[2] = {10, 20};
    EXPECT_EQ(list.FindPeakIndexNear(point), 0);
    EXPECT_EQ(list.FindPeakNear(point), nullptr);
    const int closer[2] = {11, 21};
    EXPECT_EQ(list.FindPeakNear(closer), list.GetPeak(0));
    EXPECT_EQ(list.FindPeakByIndices(2, -3), list.GetPeak(0));
    EXPECT_EQ(list.FindPeakByIndices(0, 1), nullptr);
}

TEST(PeakList, SelectionMessages)
{
    TPeakList list;
    for (int i = 0; i < 4; ++i) {
        const TPeak p = At(i, i, 1.0f);
        list.AddPeak(&p);
    }
    // The selection and count expected after the step. The steps share one list, so each starts
    // from the state the previous one left, and reordering them changes the expected values.
    struct Step {
        TCommandCode code;
        std::int32_t argument;
        int selected;
        int count;
    };
    // 'slPk' and 'dlPk' take an index from 0, while 'sRow' takes a row from 1: row 1 selects index
    // 0, and -1 clears the selection.
    const Step steps[] = {
        {'slPk', 2, 2, 4},  {'slPk', 2, -1, 4}, // the selected one again toggles off
        {'sRow', 1, 0, 4},  {'sRow', 0, 0, 4},  // row 0 and row count + 1 change nothing
        {'sRow', 5, 0, 4},  {'sRow', -1, -1, 4}, {'slPk', 3, 3, 4},
        {'dlPk', 9, -1, 4}, // outside: nothing deleted, selection cleared
        {'dlPk', 1, -1, 3},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(Send(list, s.code, s.argument));
        EXPECT_EQ(list.selectedIndex, s.selected) << s.argument;
        EXPECT_EQ(list.GetCount(), s.count);
        // Counts the peak at selectedIndex only if its own flag is set too, so the index and the
        // flag must agree.
        int flagged = 0;
        for (int i = 0; i < list.GetCount(); ++i)
            flagged += list.GetPeak(i)->selected && i == list.selectedIndex;
        EXPECT_EQ(flagged, s.selected >= 0 ? 1 : 0);
    }
    EXPECT_FALSE(Send(list, 'xxxx', 0));
}

TEST(PeakList, KeepPeaksInOrOutOfASelection)
{
    TPeakList list;
    for (int i = 0; i < 6; ++i) {
        const TPeak p = At(10.0 * i, 0, 1.0f);
        list.AddPeak(&p);
    }
    auto left = [](double x, double) { return x < 25.0; };
    // Taken before the first filter, because filtering removes peaks in place. The list keeps 20,
    // 10, 0 and the copy 50, 40, 30.
    TPeakList copy(list);
    list.KeepPeaksInSelection(left);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetPeak(0)->x, 20.0); // order kept
    copy.KeepPeaksNotInSelection(left);
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(PeakArray, ListsAndArraysConvertBothWays)
{
    TPeakList list;
    list.minima = 1;
    for (int i = 0; i < 4; ++i) {
        TPeak p = At(1.25 + i, 2.5 * i, float(i), i % 2, 0);
        p.third = 3;
        p.aux1 = 0.5f;
        p.state = i == 2 ? 2 : 0; // excluded from arrays
        list.AddPeak(&p);
    }
    // The peak with state 2 (x = 3.25) is left out, so the array holds x = 4.25, 2.25, 1.25.
    TPeakArray array(&list, nullptr);
    ASSERT_EQ(array.count, 3);
    EXPECT_EQ(array.minima, 1);
    EXPECT_EQ(array.x[0], 4.25f); // the newest first
    EXPECT_EQ(array.third[0], 3);
    EXPECT_EQ(array.aux1[0], 0.5f);

    const TIntRect rect{0, 0, 3, 3};
    TPeakArray inside(&list, &rect);
    EXPECT_EQ(inside.count, 2); // (1.25, 0) and (2.25, 2.5); (3.25, 5) is excluded anyway
    const TIntRect edge{0, 0, 2, 3};
    TPeakArray copied(array, &edge);
    EXPECT_EQ(copied.count, 1); // (1.25, 0): x = 2 would still count, 2.25 does not

    // The entries at 4.25 and 2.25 have h = 1 and stay; the one at 1.25 has h = k = 0 and is kept
    // only when the flag is true.
    TPeakList indexedOnly(&array, false);
    EXPECT_EQ(indexedOnly.GetCount(), 2); // h = k = 0 dropped
    TPeakList all(&array, true);
    ASSERT_EQ(all.GetCount(), 3);
    EXPECT_EQ(all.GetPeak(0)->x, array.x[2]); // reversed
    // This constructor does not carry third over from the array, whereas SetFromArray below does.
    EXPECT_EQ(all.GetPeak(0)->third, 0);

    // Replaces the contents rather than appending: the four peaks become the array's three, again
    // in reverse order.
    list.SetFromArray(&array);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.minima, 1);
    EXPECT_EQ(list.GetPeak(0)->x, double(array.x[2]));
    EXPECT_EQ(list.GetPeak(0)->third, 3);
    EXPECT_EQ(list.GetPeak(0)->aux2, 1.0f);
}

TEST(PeakArray, SortByIntensity)
{
    TPeakArray a(5);
    const float values[5] = {3, 1, 4, 1, 5};
    for (int i = 0; i < 5; ++i) {
        a.value[i] = values[i];
        a.x[i] = float(i);
    }
    // x holds each entry's starting position, so x[0] = 0 shows that mode 2 leaves the first entry
    // in place. Mode 1 sorts largest first, mode 0 smallest first.
    a.SortByIntensity(2);
    EXPECT_EQ(a.x[0], 0.0f);
    a.SortByIntensity(1);
    EXPECT_EQ(a.value[0], 5.0f);
    EXPECT_EQ(a.x[0], 4.0f); // entries move together
    a.SortByIntensity(0);
    // Compared with "less or equal" because the value 1 occurs twice.
    for (int i = 1; i < 5; ++i)
        EXPECT_LE(a.value[i - 1], a.value[i]);

    // The log listing, one line per entry.
    TPeakArray two(2);
    two.x = {1.5f, 20.25f};
    two.y = {2.0f, 3.25f};
    two.value = {7.0f, 8.5f};
    two.h = {1, -2};
    two.k = {0, 3};
    gPeakListLog.clear();
    SetLogHandler(&CollectPeakListLog);
    two.PrintPeaks();
    SetLogHandler(nullptr);
    EXPECT_EQ(gPeakListLog.toStdString(), "Peak # 1 Peak Value = 7.000000, Position: 1.50, 2.00, lattice indices  1, 0\n"
                            "Peak # 2 Peak Value = 8.500000, Position: 20.25, 3.25, lattice indices  -2, 3\n");
}

TEST(PeakArray, LatticeFilters)
{
    // Peaks on a 10-pixel square lattice at the origin, with one between
    // lattice points and one off a row.
    TPeakList list;
    // In units of the 10-pixel vectors, (15, 10) is half a step off along u and (30, 14) is 0.4
    // off along v. Both exceed the tolerance of 0.15; the other three lie on lattice points.
    for (auto [x, y] : {std::pair{10.0, 10.0}, {20.0, 10.0}, {15.0, 10.0}, {20.0, 30.0}, {30.0, 14.0}}) {
        const TPeak p = At(x, y, 1.0f);
        list.AddPeak(&p);
    }
    TLattice lattice({0, 0}, {10, 0}, {0, 10});
    TPeakList at(list);
    ASSERT_TRUE(at.KeepPeaksAtLattice(&lattice, 0.15f));
    EXPECT_EQ(at.GetCount(), 3);
    TPeakList off(list);
    ASSERT_TRUE(off.KeepPeaksNotAtLattice(&lattice, 0.15f));
    EXPECT_EQ(off.GetCount(), 2);

    // nu = 0, nv = 5: a row along v (x = 0 column); nu = 2, nv = 0 along u.
    struct Case {
        std::int16_t nu, nv;
        int kept;
    };
    // With nu = 2, nv = 0 the row runs along y = 10: (10, 10) and (20, 10) stay, and (15, 10) goes
    // because it falls between points.
    for (const Case c : {Case{0, 5, 0}, Case{2, 0, 2}, Case{-1, 2, 0}}) {
        TLattice row({0, 10}, {10, 0}, {0, 10});
        row.numLatticeVectorsU = c.nu;
        row.numLatticeVectorsV = c.nv;
        // Built afresh for each case, since the filter shrinks the array.
        TPeakArray a(&list, nullptr);
        a.KeepPeaksAtLattice(&row, 0.15f);
        EXPECT_EQ(a.count, c.kept) << c.nu << "," << c.nv;
    }

    // Zero or parallel vectors: refused, nothing removed.
    TLattice flat({0, 0}, {10, 0}, {20, 0});
    // The second vector is twice the first, so the determinant is 10 * 0 - 0 * 20 = 0 and
    // positions cannot be turned into lattice indices.
    TPeakList same(list);
    EXPECT_FALSE(same.KeepPeaksAtLattice(&flat, 0.15f));
    EXPECT_EQ(same.GetCount(), 5);
}

TEST(PeakList, LatticeFilterOfAPlotLooksAlongXOnly)
{
    // Peaks at whole periods in x but between rows in y: a plot's lattice is
    // one dimensional, so they stay there and go in an image.
    TPeakList base;
    // In lattice units y is 0.5 and 3.7 for the first two, and x is 2.5 for the third, so in two
    // dimensions every peak misses.
    for (auto [x, y] : {std::pair{10.0, 5.0}, {20.0, 37.0}, {25.0, 0.0}}) {
        const TPeak p = At(x, y, 1.0f);
        base.AddPeak(&p);
    }
    TLattice lattice({0, 0}, {10, 0}, {0, 10});

    TPeakList image(base);
    ASSERT_TRUE(image.KeepPeaksAtLattice(&lattice, 0.15f));
    EXPECT_EQ(image.GetCount(), 0);

    // The hooks are shared by the whole program. Only windowKind is replaced in a copy, and the
    // installed set is put back afterwards.
    const TPeakDisplayHooks installed = PeakDisplayHooks();
    TPeakDisplayHooks plotHooks = installed;
    plotHooks.windowKind = [](TObjectHost* host) -> std::uint32_t { return host ? 'igrf' : 0; };
    SetPeakDisplayHooks(plotHooks);
    TPlotHostForPeakList plot;
    TPeakList at(base), notAt(base);
    at.SetWindow(&plot);
    notAt.SetWindow(&plot);
    // The results are stored and asserted only after the windows are detached and the hooks
    // restored: a failing ASSERT returns at once and would leave the plot hook in place for later
    // tests.
    const bool keptAt = at.KeepPeaksAtLattice(&lattice, 0.15f);
    const bool keptNotAt = notAt.KeepPeaksNotAtLattice(&lattice, 0.15f);
    at.SetWindow(nullptr);
    notAt.SetWindow(nullptr);
    SetPeakDisplayHooks(installed);

    ASSERT_TRUE(keptAt);
    ASSERT_TRUE(keptNotAt);
    ASSERT_EQ(at.GetCount(), 2);
    // The sum 10 + 20 checks both peaks without depending on their order.
    EXPECT_EQ(at.GetPeak(0)->x + at.GetPeak(1)->x, 30.0);
    ASSERT_EQ(notAt.GetCount(), 1);
    EXPECT_EQ(notAt.GetPeak(0)->x, 25.0);
}
