#pragma once
// The peaks of one image (or plot) as a display object: index 0 is the most
// recently added peak, so the order is the reverse of the order of addition.
// The list owns its peaks. It answers the messages
//   'dlPk' n  delete peak n (selection cleared);
//   'slPk' n  select peak n, or toggle it off; -1 clears;
//   'sRow' r  the same for one-based table row r;
// whose data points to an int32. Drawing, hit tests, mouse and pop-up menu
// go through the peak display hooks (peaks/PeakDisplayHooks.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "core/TCommander.h"
#include "core/TListener.h"
#include "core/TObject.h"
#include "peaks/TPeak.h"

class TLattice;
class TPeakArray;

class TPeakList : public TObject, public TListener, public TCommander {
public:
    static constexpr std::uint32_t kPeakListKind = 'pkLs';
    // Broadcast when the user edits the peaks (added, deleted, kept or removed
    // by a command): windows holding results for them read them again.
    static constexpr TCommandCode kPeaksEditedCode = 'EPks';

    TPeakList();
    // Display settings copied; the peaks in reverse order, none selected.
    TPeakList(const TPeakList& other);
    // Default display settings; entry i of the array is added when its
    // indices are not (0, 0) or keepUnindexed is set.
    TPeakList(const TPeakArray* array, bool keepUnindexed);
    TPeakList& operator=(const TPeakList&) = delete;
    ~TPeakList() override;

    // A copy of peak (never selected) pushed at the head; widens the range.
    void AddPeak(const TPeak* peak);
    // As AddPeak, but the list takes peak itself.
    void AdoptPeak(TPeak* peak);
    // Null outside [0, count).
    TPeak* GetPeak(int index) const;
    int GetCount() const { return int(fPeaks.size()); }
    // First peak from the head within 5 (index) or 4 (peak) on both axes.
    int FindPeakIndexNear(const int point[2]) const;
    TPeak* FindPeakNear(const int point[2]) const;
    TPeak* FindPeakByIndices(int h, int k) const;

    void RemoveAllPeaks();
    void DeletePeakAt(int index); // selectedIndex unchanged
    // The point test of a selection at a peak's (x, y).
    using TPointTest = std::function<bool(double x, double y)>;
    void KeepPeaksInSelection(const TPointTest& inside);
    void KeepPeaksNotInSelection(const TPointTest& inside);

    // The list becomes the array's entries (reverse order), settings kept.
    void SetFromArray(const TPeakArray* array);
    // False (list unchanged) for a lattice with zero or parallel vectors.
    // In a plot the peaks are judged along x only.
    bool KeepPeaksAtLattice(const TLattice* lattice, float tolerance);
    bool KeepPeaksNotAtLattice(const TLattice* lattice, float tolerance);

    // Logs the values of the complex image under the list (its image
    // window's or image widget's) at each peak: radius -1 the amplitude and
    // phase of the peak's pixel, else the mean real and imaginary parts of
    // the disc of that radius (pixels outside the image left out). Nothing
    // for a real image or without one.
    void PrintPeakValues(int radius) const;

    // Peak files: the array of the list (excluded peaks left out) written
    // as type 0 text, 1 structure file, 2 ".smp". False with a message when
    // the type is unknown or the file cannot be written.
    bool SavePeaks(const QString& path, int type, QString& error) const;

    // Selection as the messages change it.
    void SelectPeak(int index); // -1 clears; the selected index toggles off

    bool HandleMessage(TMessage* message) override;
    void Draw(QPainter* painter) override;
    bool Contains(QPoint point) override;
    // The list moves to the window: its drawing area is dropped and it
    // covers the window's rectangle.
    void SetWindow(TObjectHost* window) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool ContextMenu(QContextMenuEvent* event) override;
    TObject* Clone() override;
    bool IsDataObject() override { return true; }

    std::int32_t minima = 0; // 0 maxima, else minima
    float minValue = 0.0f;   // only widened by additions
    float maxValue = 0.0f;
    std::int32_t markerShape = 1; // 0 square, 1 cross, else circle
    std::int32_t markerHalfSize = 3;
    TRGBAColor colour = kPeakRed;
    bool snapToExtremum = true;
    std::int32_t selectedIndex = -1;

private:
    bool FilterByLattice(const TLattice* lattice, float tolerance, bool keepAtLattice);
    void PushPeak(TPeak* peak);
    // Storage order is oldest first; index i counts from the newest.
    std::size_t Slot(int index) const { return fPeaks.size() - 1 - std::size_t(index); }
    std::vector<std::unique_ptr<TPeak>> fPeaks;
};
