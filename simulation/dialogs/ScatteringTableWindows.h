#pragma once
// The windows of the scattering-factor fit parameters: table windows filled
// once from the parameters of a document's atom types (or of all elements)
// and not following later changes of the choice. One table of each class is
// reachable at a time (Current), from its construction until it is closed.
// Interface thread only.
#include "plots/TTable.h"

class TSimulationDocument;
struct TScatteringTable;

// Electron fit: a[1], b[1] ... a[4], b[4] per row.
class TElectronTable : public TTable {
    Q_OBJECT
public:
    // For the document's atom types, or the first 92 elements without one;
    // the caller shows it.
    explicit TElectronTable(const TSimulationDocument* doc);
    ~TElectronTable() override;
    static TElectronTable* Current();

private:
    explicit TElectronTable(const TScatteringTable& table);
};

// X-ray fit: five Gaussians and c (eleven columns), or four and c (nine) for
// a document that uses the four-Gaussian fit.
class TXRayTable : public TTable {
    Q_OBJECT
public:
    explicit TXRayTable(const TSimulationDocument* doc);
    ~TXRayTable() override;
    static TXRayTable* Current();

private:
    explicit TXRayTable(const TScatteringTable& table);
};
