/*
 * Checks atom records, element lookup and sorting, then the structure-file record that holds an
 * atom array. A counted fake shape replaces the real polyhedron, which shows whether shapes are
 * freed, dropped on copying or moved by a sort. Atoms reach it through two hooks, which must be
 * set before an atom gets a shape and stay set until that atom is gone. Element tables are indexed
 * by atomic number minus one.
 */
#include "crystal/model/TAtom.h"
#include "crystal/model/TStructureFileRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Stands in for the polyhedron type, which lives with the crystal editing code.
struct FakeShape {
    static int alive;
    FakeShape() { ++alive; }
    ~FakeShape() { --alive; }
};
int FakeShape::alive = 0;

// The result is only a handle to a FakeShape: it must not be used as a TCoordinationShape and must
// be cast back before deletion.
TCoordinationShape* NewShape() { return reinterpret_cast<TCoordinationShape*>(new FakeShape); }

struct ShapeHooks {
    ShapeHooks()
    {
        SetCoordinationShapeHooks([](TCoordinationShape* s) { delete reinterpret_cast<FakeShape*>(s); },
                                  [](const TCoordinationShape*) { return NewShape(); });
    }
    ~ShapeHooks() { SetCoordinationShapeHooks(nullptr, nullptr); }
};

TEST(AtomRecord, DefaultIsCopperAtOrigin)
{
    TAtom atom;
    EXPECT_STREQ(atom.element, "Cu");
    // Both sides are char pointers, so this compares addresses: the atom must point into the
    // table. Copper, Z = 29, is entry 28.
    EXPECT_EQ(atom.element, ElementSymbolTable[28]);
    EXPECT_EQ(atom.atomicNumber, 29);
    EXPECT_EQ(atom.type, 1);
    EXPECT_EQ(atom.x, 0.0);
    EXPECT_EQ(atom.b, 0.5);
    EXPECT_EQ(atom.occupancy, 1.0);
    EXPECT_EQ(atom.state, 0);
    EXPECT_EQ(atom.inclusion, 1.0f);
    EXPECT_EQ(atom.sourceIndex, -1);
    EXPECT_EQ(atom.refinementGroup, -1);
    EXPECT_EQ(atom.refineFlags, 7);
    EXPECT_STREQ(atom.label, "");
    for (int n : atom.neighbours)
        EXPECT_EQ(n, -1);
    EXPECT_FLOAT_EQ(float(atom.radius), ElementRadiusTable[28]);
    EXPECT_EQ(atom.color.red, ElementColorTable[28].red);
    EXPECT_EQ(atom.shape, nullptr);
}

TEST(AtomRecord, CopiesNeverShareTheShape)
{
    // Declared outside the inner scope so the hooks are still set when the atoms' destructors run.
    ShapeHooks hooks;
    {
        TAtom source;
        source.shape = NewShape();
        source.SetLabel("1234567");
        TAtom copy(source);
        EXPECT_EQ(copy.shape, nullptr);
        EXPECT_STREQ(copy.label, "12345");
        TAtom assigned;
        assigned.shape = NewShape();
        assigned = source;   // the destination's own shape goes
        EXPECT_EQ(assigned.shape, nullptr);
        // Two shapes were made and the assignment freed the destination's, which leaves only the
        // one source holds.
        EXPECT_EQ(FakeShape::alive, 1);
        {
            TProjectedAtom p;
            p.atom = source;
            EXPECT_EQ(p.atom.shape, nullptr);
        }
        EXPECT_NE(source.shape, nullptr);
    }
    EXPECT_EQ(FakeShape::alive, 0);
}

TEST(AtomRecord, ElementIdentityIsTheTableEntry)
{
    TAtom a, b;
    a.SetElement(8);
    b.SetElement(AtomicNumberFromElementName("o1"));
    EXPECT_EQ(a.element, b.element);
    // The same text at another address counts as a different element, so code that sets element
    // must use the table's pointer.
    static const char privateText[] = "O";
    b.element = privateText;
    EXPECT_NE(a.element, b.element);
}

TEST(AtomRecord, SymbolLookup)
{
    // Case is ignored and a two-letter symbol wins: CA1 gives calcium (20), not carbon with label
    // A1. Text that starts with no known symbol gives -1.
    struct Case {
        const char* text;
        int z;
    } cases[] = {{"Cu", 29}, {"cu", 29}, {"CU1", 29}, {"CA1", 20}, {"Fe3+", 26}, {"Cf", 98},
                 {"Np", 93},  {"", -1},  {"Xx", -1},  {"12", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(AtomicNumberFromElementName(c.text), c.z) << c.text;
    // Four bytes hold three letters and the terminator, which is why the long name below yields
    // Oxy.
    char symbol[4], label[TAtom::kLabelSize];
    SplitElementName("Si12", symbol, sizeof symbol, label, sizeof label);
    EXPECT_STREQ(symbol, "Si");
    EXPECT_STREQ(label, "12");
    SplitElementName("Oxygenium_long_label", symbol, sizeof symbol, label, sizeof label);
    EXPECT_STREQ(symbol, "Oxy");   // cut to the buffer, never beyond it
    EXPECT_EQ(std::strlen(label), 0u);
}

TEST(AtomRecord, ElementTablesAreTheElementCodes)
{
    // One set of tables: the start-up loader and the atoms see the same entries.
    EXPECT_EQ(&ElementSymbolTable[0], &ElementSymbols[0]);
    EXPECT_EQ(&ElementRadiusTable[0], &ElementRadii[0]);
    EXPECT_STREQ(ElementSymbolTable[97], "Cf");
    EXPECT_FLOAT_EQ(ElementRadiusTable[5], 0.77f);
    EXPECT_FLOAT_EQ(ElementRadiusTable[28], 1.17f);
}

TEST(AtomRecord, ArraysAndSorting)
{
    TAtomArray empty(0);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.atoms, nullptr);
    TAtomArray negative(-5);
    EXPECT_EQ(negative.count, 0);

    TAtomArray arr(5);
    const int types[] = {3, 1, 2, 1, 3};
    const double zs[] = {0.9, 0.1, 0.5, 0.3, 0.7};
    for (int i = 0; i < 5; ++i) {
        arr.atoms[i].type = types[i];
        arr.atoms[i].z = zs[i];
    }
    // Types become 1, 1, 2, 3, 3, so neighbours may be equal; the z values all differ, which
    // allows the strict check later.
    SortAtomsByType(arr.atoms, 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_LE(arr.atoms[i - 1].type, arr.atoms[i].type);
    SortAtomsByZ(arr.atoms, 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(arr.atoms[i - 1].z, arr.atoms[i].z);
}

// The sorts keep the order the whole-record Shell sort (gaps n/2 ... 1) gave,
// ties included: structure files are written and numbered in that order.
TEST(AtomRecord, SortsKeepTheShellSortOrderOfTies)
{
    ShapeHooks hooks;
    constexpr int n = 997;
    TAtomArray arr(n);
    std::vector<int> keyOf(n);
    unsigned seed = 12345;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same keys 0 to 6 on
        // each run, about 142 atoms per key.
        seed = seed * 1103515245u + 12345u;
        keyOf[std::size_t(i)] = int((seed >> 16) % 7);   // few keys: many ties
        arr.atoms[i].type = keyOf[std::size_t(i)];
        // Multiples of 0.25 are exact in binary, so z ties exactly where type does and one
        // expected order serves both sorts.
        arr.atoms[i].z = 0.25 * keyOf[std::size_t(i)];
        arr.atoms[i].sourceIndex = i;
    }
    arr.atoms[3].shape = NewShape();
    const int shaped = 3;
    // The reference: the exchange sort on (key, id) pairs.
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < n; ++i)
        expected.emplace_back(keyOf[std::size_t(i)], i);
    // Equal keys are not exchanged, yet wide gaps can still carry one tied atom past another. The
    // result is not that of a stable sort, which therefore could not replace this one.
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i - gap; j >= 0 && expected[std::size_t(j)].first > expected[std::size_t(j + gap)].first; j -= gap)
                std::swap(expected[std::size_t(j)], expected[std::size_t(j + gap)]);

    // Each pass starts from the unsorted arr, since the order of ties depends on the starting
    // order. Assignment leaves the shape behind with arr for the check after the loop.
    for (const bool byZ : {false, true}) {
        TAtomArray copy(n);
        for (int i = 0; i < n; ++i)
            copy.atoms[i] = arr.atoms[i];
        if (byZ)
            SortAtomsByZ(copy.atoms, n);
        else
            SortAtomsByType(copy.atoms, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(copy.atoms[i].sourceIndex, expected[std::size_t(i)].second) << (byZ ? "z " : "type ") << i;
    }
    // A polyhedron travels with its atom and is never duplicated.
    SortAtomsByType(arr.atoms, n);
    int withShape = 0;
    for (int i = 0; i < n; ++i)
        if (arr.atoms[i].shape) {
            ++withShape;
            EXPECT_EQ(arr.atoms[i].sourceIndex, shaped);
        }
    EXPECT_EQ(withShape, 1);
}

TEST(StructureRecord, AssignAtomTypesByElementAndSinglePrecisionB)
{
    TAtomArray arr(4);
    const int z[] = {14, 14, 8, 14};
    const double b[] = {0.5, 0.5, 0.5, 0.3};
    for (int i = 0; i < 4; ++i) {
        arr.atoms[i].SetElement(z[i]);
        arr.atoms[i].b = b[i];
    }
    // Types are numbered by first appearance: Si with 0.5 is 1, O with 0.5 is 2, Si with 0.3 is 3.
    // The return value is the number of types.
    EXPECT_EQ(AssignAtomTypes(arr.atoms, 4), 3);
    EXPECT_EQ(arr.atoms[0].type, 1);
    EXPECT_EQ(arr.atoms[1].type, 1);
    EXPECT_EQ(arr.atoms[2].type, 2);
    EXPECT_EQ(arr.atoms[3].type, 3);

    arr.atoms[3].b = 0.5 + 1e-12;   // differs only beyond single precision
    arr.atoms[2].SetElement(14);
    EXPECT_EQ(AssignAtomTypes(arr.atoms, 4), 1);
}

TEST(StructureRecord, DefaultsAndOwnership)
{
    TStructureFileRecord rec(QByteArray(), 3);
    EXPECT_TRUE(rec.readOk);
    EXPECT_EQ(rec.spaceGroup, 1);
    EXPECT_FLOAT_EQ(rec.a, 4.0f);
    EXPECT_FLOAT_EQ(rec.gamma, 90.0f);
    ASSERT_NE(rec.atoms, nullptr);
    EXPECT_EQ(rec.atoms->count, 1);
    EXPECT_EQ(rec.zoneAxis[2], 1.0);
    EXPECT_STREQ(rec.microscopeName, "CM300");
    EXPECT_FLOAT_EQ(rec.voltage, 300.0f);
    EXPECT_STREQ(rec.operators[0], "x,y,z");
    EXPECT_EQ(rec.layers, nullptr);
    EXPECT_DOUBLE_EQ(rec.boundingMatrix[2][0], 0.6);
    EXPECT_DOUBLE_EQ(rec.boundingMatrix[3][3], 1.0);

    TStructureFileRecord layered(true);
    EXPECT_NE(layered.layers, nullptr);

    rec.AllocateBeams(2);
    rec.beamH[1] = 7;
    auto clone = rec.CloneSettings();
    // The clone gets beam arrays of its own but no atoms, so changing its beams leaves the first
    // record's alone.
    EXPECT_EQ(clone->atoms, nullptr);
    EXPECT_EQ(clone->numberOfAmplitudeBeams, 2);
    EXPECT_NE(clone->beamH, rec.beamH);
    EXPECT_EQ(clone->beamH[1], 7);

    // TakeAtoms passes ownership to the caller, so the unique_ptr has to free the array.
    std::unique_ptr<TAtomArray> taken(rec.TakeAtoms());
    EXPECT_EQ(rec.atoms, nullptr);   // the record frees nothing of it now
}

TEST(StructureRecord, SuffixSelectsTheReader)
{
    EXPECT_EQ(StructureFileTypeFromSuffix("at"), 0);
    EXPECT_EQ(StructureFileTypeFromSuffix("AT"), 0);
    EXPECT_EQ(StructureFileTypeFromSuffix("xyz"), 1);
    EXPECT_EQ(StructureFileTypeFromSuffix("cif"), 2);
    EXPECT_EQ(StructureFileTypeFromSuffix("ems"), 3);
    EXPECT_EQ(StructureFileTypeFromSuffix("png"), -1);
}

} // namespace
