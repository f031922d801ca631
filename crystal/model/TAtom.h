#pragma once
// Atom records shared by every part of the crystal model, and the element tables
// they refer to.
#include "core/ValueTypes.h"
#include "crystal/model/AtomTypes.h"

#include <cstddef>
#include <cstdint>
#include <new>

class TCrystal;
class TCoordinationShape;

// Element tables, entry Z - 1 for atomic number Z: the tables of the element code
// under the names the atom records use. Symbols cover H..Cf (98); radii (Angstrom)
// and colours cover H..U (92). An atom's `element` points at an entry of
// ElementSymbolTable, so pointer equality means "same element".
constexpr int kElementTableCount = kElementTableSize;
inline const char* const (&ElementSymbolTable)[kElementSymbolCount] = ElementSymbols;
inline float (&ElementRadiusTable)[kElementTableSize] = ElementRadii;
inline TRGB16Color (&ElementColorTable)[kElementTableSize] = ElementColors;

// The shared symbol entry of Z (1..98), or null.
const char* ElementSymbolFor(int atomicNumber);
// Z for a name such as "Cu1" or "cu" (cut at the first character outside 'A'..'z',
// compared without case against all 98 symbols); -1 when there is none.
int AtomicNumberFromElementName(const char* text);
// Splits a name into its leading run of 'A'..'z' (symbol) and the rest (label).
// Both outputs are cut to their buffer sizes (NUL included).
void SplitElementName(const char* name, char* symbol, int symbolSize, char* label, int labelSize);

// The coordination polyhedron belongs to the crystal editing code, which installs how
// an atom destroys and copies one. Without hooks atoms never carry a shape.
using TShapeDestroyHook = void (*)(TCoordinationShape*);
using TShapeCopyHook = TCoordinationShape* (*)(const TCoordinationShape*);
void SetCoordinationShapeHooks(TShapeDestroyHook destroy, TShapeCopyHook copy);
TCoordinationShape* CopyCoordinationShape(const TCoordinationShape* shape);
void DestroyCoordinationShape(TCoordinationShape* shape);

struct TAtom {
    static constexpr int kLabelSize = 6;   // up to 5 characters and NUL
    static constexpr int kNeighbourSlots = 12;

    const char* element;
    char label[kLabelSize];
    std::int16_t atomicNumber;
    std::int32_t type;
    double x, y, z;
    double b;
    double occupancy;
    double radius;
    TCoordinationShape* shape;
    TRGB16Color color;
    std::int32_t state;
    float inclusion;
    std::int32_t sourceIndex;
    std::int32_t refinementGroup;
    std::int32_t neighbours[kNeighbourSlots];
    std::uint8_t refineFlags;

    TAtom();
    TAtom(const TAtom& other);
    TAtom& operator=(const TAtom& other);
    ~TAtom();

    // Gives the atom the element Z (1..98): symbol entry and atomic number only.
    void SetElement(int atomicNumber);
    // Radius and colour of Z from the element tables (Z 1..92; others unchanged).
    void ApplyElementTables();
    // Radius and colour from the covalent-radius list; unknown elements stay unchanged.
    void SetElementStyle();
    // Copies at most 5 characters into the label.
    void SetLabel(const char* text);

    // Tables of atoms (a unit cell of a million) on huge pages where large.
    static void* operator new[](std::size_t bytes);
    static void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete[](void* p) noexcept;
    static void operator delete[](void* p, const std::nothrow_t&) noexcept;
};

struct TProjectedAtom {
    TAtom atom;
    double screenX, screenY, depth;
    double viewX, viewY, viewZ;
    std::int32_t screenRadius;
    std::int32_t group;
    std::int32_t index;
    TCrystal* crystal;
    std::int32_t state;

    TProjectedAtom();
    TProjectedAtom(const TProjectedAtom& other);
    TProjectedAtom& operator=(const TProjectedAtom& other);
    ~TProjectedAtom() = default;   // the atom destroys its own shape

    // Sets the state here, on the copied atom and on the crystal's unit-cell atom.
    void SetState(std::int32_t value);

    // As TAtom's: the drawn atoms of a large cell on huge pages.
    static void* operator new[](std::size_t bytes);
    static void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete[](void* p) noexcept;
    static void operator delete[](void* p, const std::nothrow_t&) noexcept;
};

// A counted, owned block of atoms.
struct TAtomArray {
    std::int32_t count = 0;
    TAtom* atoms = nullptr;

    explicit TAtomArray(std::int32_t n);
    ~TAtomArray();
    TAtomArray(const TAtomArray&) = delete;
    TAtomArray& operator=(const TAtomArray&) = delete;
};

// Shell sorts (gaps n/2, n/4, ... 1) by type or z; ties keep the order the
// exchange of whole records gave. Polyhedra travel with their atoms.
void SortAtomsByType(TAtom* atoms, int count);
void SortAtomsByZ(TAtom* atoms, int count);
// Rearranges atoms so that slot i holds the atom that was at order[i] (order a
// permutation of 0..count-1); each record moves once, with its polyhedron.
void ReorderAtoms(TAtom* atoms, int count, const int* order);
