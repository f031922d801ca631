#pragma once
// The reflections of a simulation's crystal up to a largest |g|, with their
// d-spacing, |g|, kinematical structure-factor amplitude and extinction
// distance: the content of the "Reciprocal Space Info..." table. Built once from
// the crystal (cell, reciprocal cell, volume, unit-cell atoms) and the specimen
// (scattering factors); later edits of the simulation leave it as it is.
// Single precision throughout, as the table shows it. Any thread, one list per thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TCrystal;
class TSpecimen;

namespace reflections {

// Visits the reflections of shell n (largest index magnitude exactly n): h takes
// +a then -a for a = 0..n, inside it k the same, inside that l; magnitudes of
// h, k, l are stepped only below their limits. visit returns false to stop; the
// result is false when it did.
bool VisitShell(int n, int hLimit, int kLimit, int lLimit, const std::function<bool(int, int, int)>& visit);
// |F| (A): atoms in list order, f recomputed from the specimen when the atom type
// or B changes, sums rounded to single precision after each atom.
float StructureFactorAmplitude(const TCrystal& crystal, const TSpecimen& specimen, int h, int k, int l, float g);
// xi = sqrt(1 - lambda^2 g^2 / 4) (pi V / lambda) / |F|, A; 0 for g = 0. The caller
// folds the relativistic factor of |F| into piVolumeOverLambda.
float ExtinctionDistance(float g, float amplitude, float lambda, float piVolumeOverLambda);

} // namespace reflections

struct TReflectionEntry {
    int h = 0, k = 0, l = 0;
    float g = 0, d = 0, amplitude = 0, extinction = 0;
};

class TReciprocalSpaceList {
public:
    // Lists the reflections with |g| <= gMax and |F| > 0.001 in shell order, at most
    // hmax kmax lmax of them, then orders them by |g|.
    void Build(const TCrystal& crystal, const TSpecimen& specimen, float kilovolts, float gMax);
    // Re-sorts by column key (1 |g|, 2 |F|, 3 xi; other keys sort nothing); false
    // when key <= 0 or the list is sorted by it already.
    bool ColumnSelected(int key);
    const std::vector<TReflectionEntry>& Entries() const { return fEntries; }
    int SortKey() const { return fSortKey; }
    static QStringList ColumnTitles();
    // "%3d" of the row number after a build, "%d" once re-sorted.
    QString RowTitle(int row) const;
    // "%3d%3d%3d", "%.2f" d, "%.2f" |g|, "%.2f" |F|, "%.0f" xi.
    QStringList RowTexts(int row) const;
    // "Reflection" and the titles, then one line per row (its number and texts),
    // tab-separated; false with a message when the file cannot be written.
    bool SaveAsText(const QString& path, QString& error) const;

private:
    void SortBy(const std::function<bool(const TReflectionEntry&, const TReflectionEntry&)>& outOfOrder);
    std::vector<TReflectionEntry> fEntries;
    int fSortKey = 0;
    bool fRenumbered = false;
};
