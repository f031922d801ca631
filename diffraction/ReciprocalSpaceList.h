#pragma once
// The reflections of a simulation's crystal up to a largest |g|, with their
// d-spacing, |g|, kinematical structure-factor amplitude and extinction
// distance: the content of the "Reciprocal Space Info..." table. Built once from
// the crystal (cell, reciprocal cell, volume, unit-cell atoms) and the specimen
// (scattering factors); later edits of the simulation leave it as it is.
// Single precision throughout, as the table shows it. Any thread, one list per thread.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "diffraction/ReflectionComputations.h"

struct TReflectionEntry {
    int h = 0, k = 0, l = 0;
    float g = 0, d = 0, amplitude = 0, extinction = 0;
};

class TReciprocalSpaceList {
public:
    // The most index triples one table visits (about 2 s of work on a laptop).
    static constexpr long long kMaxIndexBox = 1LL << 24;
    // |h| <= hMax etc. hold every reflection with |g| <= gMax: h = g . a, so |h| <= gMax |a|.
    static void IndexLimits(const TCrystal& crystal, float gMax, int& hMax, int& kMax, int& lMax);
    // Number of triples of the box of IndexLimits, (2 hMax + 1)(2 kMax + 1)(2 lMax + 1).
    static long long IndexBoxCount(const TCrystal& crystal, float gMax);

    // Lists every reflection with |g| <= gMax and |F| > 0.001 (shell order, the
    // structure factors on all cores), then orders them by |g|. False with a
    // message for a g-max that is not positive, a cell without a reciprocal cell
    // or an index box over kMaxIndexBox; false without one when stop was set
    // (the list is then empty). permille, when given, follows the work done (0..1000)
    // and may be read from another thread.
    bool Build(const TCrystal& crystal, const TSpecimen& specimen, float kilovolts, float gMax, QString& error,
               const std::atomic<bool>* stop = nullptr, std::atomic<int>* permille = nullptr);
    // Re-sorts by key (1 |g|, 2 |F|, 3 xi; other keys sort nothing); false
    // when key <= 0 or the list is sorted by it already.
    bool ColumnSelected(int key);
    const std::vector<TReflectionEntry>& Entries() const { return fEntries; }
    int RowCount() const { return int(fEntries.size()); }
    int SortKey() const { return fSortKey; }
    static QStringList ColumnTitles();
    // "%3d" of the row number after a build, "%d" once re-sorted.
    QString RowTitle(int row) const;
    // "%3d%3d%3d", "%.2f" d, "%.2f" |g|, "%.2f" |F|, "%.0f" xi.
    QString CellText(int row, int column) const;
    QStringList RowTexts(int row) const;
    // "Reflection" and the titles, then one line per row (its title and texts)
    // in the order the rows are shown, tab-separated.
    QByteArray SaveText() const;

private:
    std::vector<TReflectionEntry> fEntries;
    int fSortKey = 0;
    bool fRenumbered = false;
};
