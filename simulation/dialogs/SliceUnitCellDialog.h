#pragma once
// "Slice Unit Cell Options": the zone along which a document's specimen is cut into
// slabs of equal thickness for one structure file per slab, their number, and whether
// each slab's projected potential is computed too. The dialog changes nothing but
// the caller's options record, and that only on OK. Interface thread only.
#include <QDialog>

#include "core/ValueTypes.h"

class QLabel;
class QSpinBox;
class TSpecimen;

struct TSliceUnitCellOptions {
    TVector zoneAxis{0, 0, 1, 0};  // u, v, w; the fourth value is carried through
    int numSlices = 1;             // the largest count on entry, the chosen one after OK
    bool calculatePotential = false;
};

// The proposed number of equal slabs along c of the specimen's cell: one slab
// per largest gap between successive atom heights, so some slabs may hold no
// atom (1 with fewer than two atom heights).
int SliceUnitCellCount(const TSpecimen& specimen);

class TSliceUnitCellDialog : public QDialog {
    Q_OBJECT
public:
    TSliceUnitCellDialog(const TSpecimen& specimen, const TSliceUnitCellOptions& options, QWidget* parent);
    const TSliceUnitCellOptions& Result() const { return fOptions; }
public slots:
    void zoneAxisEdited(const QString& text);
    void numSlicesChanged(int count);
    void accept() override;
private:
    const TSpecimen& fSpecimen;
    TSliceUnitCellOptions fOptions;
    TVector fZone;
    float fC = 0;
    QSpinBox* fSlices = nullptr;
    QLabel* fThickness = nullptr;
};
