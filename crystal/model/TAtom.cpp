/*
 * Implements the atom records, their element lookups and the arrays and sorting that work on them.
 * A TAtom owns its coordination shape, which is created and freed through hooks installed from
 * outside; ordinary copies leave the shape behind, and only MoveAtomInto hands it on. Sorting
 * first orders small key and index pairs, then ReorderAtoms moves the records themselves. A
 * TProjectedAtom holds its own copy of an atom plus a link back to the crystal, and SetState keeps
 * the two in step.
 */
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystal.h"
#include "image/ArrayMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Until SetCoordinationShapeHooks is called, copying a shape yields nullptr and destroying one
// does nothing, so the hooks must be in place before an atom is given a shape.
TShapeDestroyHook gShapeDestroy = nullptr;
TShapeCopyHook gShapeCopy = nullptr;

bool IsSymbolChar(char c) { return c >= 'A' && c <= 'z'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

} // namespace

const char* ElementSymbolFor(int atomicNumber)
{
    if (atomicNumber < 1 || atomicNumber > kElementSymbolCount)
        return nullptr;
    return ElementSymbolTable[atomicNumber - 1];
}

int AtomicNumberFromElementName(const char* text)
{
    if (!text)
        return -1;
    int n = 0;
    while (n < 8 && IsSymbolChar(text[n]))
        ++n;
    // Up to eight symbol characters are accepted; a ninth means the text is no element name.
    // Anything else ends the symbol, so "Fe3+" is looked up as "Fe".
    if (n == 0 || IsSymbolChar(text[n]))
        return -1;
    for (int z = 0; z < kElementSymbolCount; ++z) {
        const char* s = ElementSymbolTable[z];
        int k = 0;
        while (k < n && s[k] && Lower(s[k]) == Lower(text[k]))
            ++k;
        // Both strings must end together, otherwise "C" would match the first symbol that merely
        // begins with C. Case is ignored, and the table position plus one is the atomic number.
        if (k == n && s[k] == 0)
            return z + 1;
    }
    return -1;
}

// "Fe12" gives the symbol "Fe" and the label "12". The label starts after the full run of symbol
// characters, so those that do not fit in symbol are dropped and not moved into label. A size of 0
// skips that output, and name must not be null.
void SplitElementName(const char* name, char* symbol, int symbolSize, char* label, int labelSize)
{
    int n = 0;
    while (name[n] && IsSymbolChar(name[n]))
        ++n;
    if (symbolSize > 0) {
        const int ns = n < symbolSize - 1 ? n : symbolSize - 1;
        std::memcpy(symbol, name, size_t(ns));
        symbol[ns] = 0;
    }
    if (labelSize > 0) {
        const char* rest = name + n;
        const int len = int(std::strlen(rest));
        const int nl = len < labelSize - 1 ? len : labelSize - 1;
        std::memcpy(label, rest, size_t(nl));
        label[nl] = 0;
    }
}

void SetCoordinationShapeHooks(TShapeDestroyHook destroy, TShapeCopyHook copy)
{
    gShapeDestroy = destroy;
    gShapeCopy = copy;
}

TCoordinationShape* CopyCoordinationShape(const TCoordinationShape* shape)
{
    return (shape && gShapeCopy) ? gShapeCopy(shape) : nullptr;
}

void DestroyCoordinationShape(TCoordinationShape* shape)
{
    if (shape && gShapeDestroy)
        gShapeDestroy(shape);
}

// Starts as copper: the tables begin with atomic number 1, so element 29 is at position 28.
TAtom::TAtom()
    : element(ElementSymbolTable[28]), atomicNumber(29), type(1), x(0), y(0), z(0), b(0.5),
      occupancy(1.0), radius(ElementRadiusTable[28]), shape(nullptr), color(ElementColorTable[28]),
      state(0), inclusion(1.0f), sourceIndex(-1), refinementGroup(-1), refineFlags(7)
{
    label[0] = 0;
    for (auto& n : neighbours)
        n = -1;
}

// shape must be null before the assignment, because operator= destroys whatever shape the
// destination holds.
TAtom::TAtom(const TAtom& other) : shape(nullptr) { *this = other; }

// Copies all fields but the shape, and the destination ends up without one. Code that needs the
// shape in the copy has to call CopyCoordinationShape itself.
TAtom& TAtom::operator=(const TAtom& other)
{
    if (this == &other)
        return *this;
    element = other.element;
    std::memcpy(label, other.label, sizeof label);
    label[kLabelSize - 1] = 0;
    type = other.type;
    atomicNumber = other.atomicNumber;
    x = other.x;
    y = other.y;
    z = other.z;
    b = other.b;
    occupancy = other.occupancy;
    radius = other.radius;
    color = other.color;
    state = other.state;
    inclusion = other.inclusion;
    refinementGroup = other.refinementGroup;
    sourceIndex = other.sourceIndex;
    refineFlags = other.refineFlags;
    std::memcpy(neighbours, other.neighbours, sizeof neighbours);
    // A shape is never shared: the destination gives up its own.
    DestroyCoordinationShape(shape);
    shape = nullptr;
    return *this;
}

TAtom::~TAtom()
{
    DestroyCoordinationShape(shape);
    shape = nullptr;
    // The symbol belongs to the element table and is not freed here.
    element = nullptr;
}

// An atomic number outside the symbol table changes nothing. Radius and colour keep their old
// values until ApplyElementTables or SetElementStyle is called.
void TAtom::SetElement(int z)
{
    if (const char* s = ElementSymbolFor(z)) {
        element = s;
        atomicNumber = std::int16_t(z);
    }
}

void TAtom::ApplyElementTables()
{
    if (atomicNumber >= 1 && atomicNumber <= kElementTableCount) {
        radius = ElementRadiusTable[atomicNumber - 1];
        color = ElementColorTable[atomicNumber - 1];
    }
}

void TAtom::SetElementStyle()
{
    // The covalent-radius list read at start-up; an element it lacks stays unchanged.
    if (const ElementStyle* style = element ? FindElementStyle(element) : nullptr) {
        radius = style->radius;
        color = TRGB16Color{style->red, style->green, style->blue};
    }
}

void TAtom::SetLabel(const char* text)
{
    int n = 0;
    // A null text gives an empty label, and a longer one is cut so that the terminator still fits.
    while (text && text[n] && n < kLabelSize - 1) {
        label[n] = text[n];
        ++n;
    }
    label[n] = 0;
}

TProjectedAtom::TProjectedAtom()
    : screenX(0), screenY(0), depth(0), viewX(0), viewY(0), viewZ(0), screenRadius(0), group(-1),
      index(0), crystal(nullptr), state(0)
{
}

TProjectedAtom::TProjectedAtom(const TProjectedAtom& other) : TProjectedAtom() { *this = other; }

// The atom member is assigned through TAtom::operator=, so a projected copy does not take over the
// shape.
TProjectedAtom& TProjectedAtom::operator=(const TProjectedAtom& other)
{
    if (this == &other)
        return *this;
    atom = other.atom;
    screenX = other.screenX;
    screenY = other.screenY;
    depth = other.depth;
    viewX = other.viewX;
    viewY = other.viewY;
    viewZ = other.viewZ;
    screenRadius = other.screenRadius;
    group = other.group;
    index = other.index;
    crystal = other.crystal;
    state = other.state;
    return *this;
}

namespace {

// The plain new[] must throw on failure, since the language does not check its result for null
// before running the constructors. The nothrow forms return null instead.
void* AtomTableOrThrow(std::size_t bytes)
{
    if (void* p = AllocateFilledLargeTable(bytes))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* TAtom::operator new[](std::size_t bytes) { return AtomTableOrThrow(bytes); }
void* TAtom::operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return AllocateFilledLargeTable(bytes);
}
// Matches the operator new[] above: AllocateFilledLargeTable has to return memory that std::free
// accepts, so the two must be changed together.
void TAtom::operator delete[](void* p) noexcept { std::free(p); }
void TAtom::operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

void* TProjectedAtom::operator new[](std::size_t bytes) { return AtomTableOrThrow(bytes); }
void* TProjectedAtom::operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return AllocateFilledLargeTable(bytes);
}
void TProjectedAtom::operator delete[](void* p) noexcept { std::free(p); }
void TProjectedAtom::operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TAtomArray::TAtomArray(std::int32_t n) : count(n < 0 ? 0 : n)
{
    // A negative or zero size leaves atoms null, which delete[] in the destructor accepts.
    atoms = count > 0 ? new TAtom[size_t(count)] : nullptr;
}

TAtomArray::~TAtomArray()
{
    count = 0;
    delete[] atoms;
    atoms = nullptr;
}

namespace {

// Moves src's record into dst; the polyhedron goes with it.
void MoveAtomInto(TAtom& dst, TAtom& src)
{
    // The assignment frees dst's old shape and clears the pointer; only then is src's shape taken
    // over, and src is cleared so that one owner remains. dst and src must be different records,
    // or the shape would be lost.
    dst = src;
    dst.shape = src.shape;
    src.shape = nullptr;
}

// Shell sort (gaps n/2, n/4, ... 1) of an index by the atoms' keys, then each
// atom moved once to its place: the order of the whole-record exchanges it
// replaces (ties included), without moving ~150-byte records at every step.
template <typename Key>
void ShellSortAtoms(TAtom* atoms, int count, Key key)
{
    if (!atoms || count < 2)
        return;
    // Key and index side by side: the exchanges touch one small array.
    using K = decltype(key(atoms[0]));
    struct TKeyed {
        K value;
        int index;
    };
    std::vector<TKeyed> keyed(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        keyed[std::size_t(i)] = TKeyed{key(atoms[i]), i};
    TKeyed* e = keyed.data();
    // For 10 atoms the gaps are 5, 2 and 1. Only a strictly greater key is exchanged, but the wide
    // gaps can still change the order of atoms with equal keys.
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = gap; i < count; ++i)
            for (int j = i - gap; j >= 0 && e[j].value > e[j + gap].value; j -= gap)
                std::swap(e[j], e[j + gap]);
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] = e[i].index;
    ReorderAtoms(atoms, count, order.data());
}

} // namespace

// order[k] is the old position of the atom that belongs at k, and order must hold each of
// 0..count-1 exactly once, because a walk ends only on returning to its start. With {2,0,1}, atom
// 0 goes to the spare, atom 2 to place 0, atom 1 to place 2 and the spare to place 1. Positions
// stored elsewhere, such as TProjectedAtom::index, are not updated.
void ReorderAtoms(TAtom* atoms, int count, const int* order)
{
    if (!atoms || !order || count < 2)
        return;
    // Follow each cycle of the permutation with one spare record.
    std::vector<char> placed(static_cast<std::size_t>(count), 0);
    TAtom spare;
    for (int start = 0; start < count; ++start) {
        if (placed[std::size_t(start)] || order[start] == start)
            continue;
        MoveAtomInto(spare, atoms[start]);
        int slot = start;
        for (;;) {
            placed[std::size_t(slot)] = 1;
            const int from = order[slot];
            if (from == start) {
                MoveAtomInto(atoms[slot], spare);
                break;
            }
            MoveAtomInto(atoms[slot], atoms[from]);
            slot = from;
        }
    }
}

void SortAtomsByType(TAtom* atoms, int count)
{
    ShellSortAtoms(atoms, count, [](const TAtom& a) { return a.type; });
}

void SortAtomsByZ(TAtom* atoms, int count)
{
    ShellSortAtoms(atoms, count, [](const TAtom& a) { return a.z; });
}

// The atom member is a copy, so the crystal's own record has to be written as well. If there is no
// crystal or index lies outside its atoms, only the two local values change.
void TProjectedAtom::SetState(std::int32_t value)
{
    state = value;
    atom.state = value;
    if (crystal && index >= 0 && index < crystal->atomCount && crystal->atoms)
        crystal->atoms[index].state = value;
}
