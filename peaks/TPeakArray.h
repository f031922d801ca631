#pragma once
// The peaks of a list copied into parallel arrays for computation (fits,
// lattice fits, motifs, displacements). Entry i of every array belongs to
// the same peak and entries always move together. Positions are floats
// here, so a list -> array -> list round trip rounds them.
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/TObject.h"

class TImage;
class TLattice;
class TPeakList;

// The cell of the peak structure and ".smp" files: width and height and
// origin (left, top) in pixels, pixel size in Angstrom.
struct TPeakFileGeometry {
    double width = 512.0, height = 512.0;
    double left = 0.0, top = 0.0;
    double scale = 1.0;
    // The image's size and scale (nm scales / 10 ... Angstrom), or a
    // selection's rectangle in it; no image gives the defaults.
    static TPeakFileGeometry ForImage(const TImage* image, const TDoubleRect* selection);
};

class TPeakArray : public TObject {
public:
    static constexpr std::uint32_t kPeakArrayKind = 'pkar';

    // n entries, all zero.
    explicit TPeakArray(int n = 0);
    // The list's peaks from its head whose state is not 2 (excluded) and,
    // with rect, whose position lies inside it (edges included).
    TPeakArray(const TPeakList* list, const TIntRect* rect);
    // The source's entries, or those inside rect.
    TPeakArray(const TPeakArray& source, const TIntRect* rect);
    TPeakArray& operator=(const TPeakArray&) = delete;
    ~TPeakArray() override;

    int GetCount() const { return count; }
    void Resize(int n); // keeps the first entries, new ones zero

    // Keeps the entries at lattice points (within tolerance, a fraction of
    // a period) or exactly those not at one. Graph-window lattices are one
    // dimensional along x. Zero or parallel lattice vectors make no entry
    // count as at a lattice point and remove nothing.
    // Returns false (nothing removed) for such a lattice.
    bool KeepPeaksAtLattice(const TLattice* lattice, float tolerance);
    bool KeepPeaksNotAtLattice(const TLattice* lattice, float tolerance);
    // 0 ascending value, 1 descending; anything else does nothing.
    void SortByIntensity(int order);
    // One log line per entry.
    void PrintPeaks() const;

    // type 0 text "X\tY\tIntensity", 1 structure file of one Cu per peak,
    // 2 ".smp" float arrays. A suffix other than the type's gets the
    // type's appended. False with a message (and nothing created) for an
    // unknown type or a file that cannot be written.
    // The geometry of the structure and ".smp" files comes from geometry or,
    // without it, from the image (and selection) of the array's window.
    bool WritePeaks(const QString& path, int type, QString& error,
                    const TPeakFileGeometry* geometry = nullptr) const;
    TPeakFileGeometry FileGeometry() const;
    // The bytes WritePeaks writes for type 0, 1 or 2 (empty for others).
    QByteArray PeakFileBytes(int type, const TPeakFileGeometry& geometry) const;

    void Draw(QPainter* painter) override;
    bool Contains(QPoint point) override;
    // The array covers the window's rectangle; its drawing area stays.
    void SetWindow(TObjectHost* window) override;
    bool ContextMenu(QContextMenuEvent* event) override;
    TObject* Clone() override;

    std::int32_t minima = 0;
    std::int32_t count = 0;
    std::vector<float> x, y, aux1, aux2, value;
    std::vector<std::int32_t> h, k, third;

private:
    bool Filter(const TLattice* lattice, float tolerance, bool keepAtLattice);
    void MoveEntry(int from, int to);
    void SwapEntries(int a, int b);
};
