#pragma once
// One CBED calculation on its own copy of a simulation: the Bloch-wave
// pattern from the specimen's source crystal, or the multislice pattern from
// the simulation cell's slices. The pattern and the log wait in `result`.
#include <QString>
#include <memory>
#include <vector>

#include "simulation/engine/TSimulation.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "simulation/stemcbed/TCBEDParameters.h"

struct TCBEDResult {
    TCBEDPattern pattern;
    QString name;
};

class TCBEDSimulation : public TSimulation {
public:
    // A copy of source with its settings (a new record from the simulation's
    // zone axis and voltage when source has none) and an empty beam list.
    explicit TCBEDSimulation(const TSimulation& source);
    ~TCBEDSimulation() override;

    std::vector<TCBEDBeam> selectedBeams; // the reflections picked in the dialog
    std::shared_ptr<TCBEDResult> result;

    bool CalculateBlochWaveCBED(QString& error);
    bool CalculateMultisliceCBED(QString& error);

private:
    void Log(const QString& text) const;
};

// The settings a first 'cbed' starts from: the defaults with the
// simulation's zone axis (also as the surface normal) and voltage.
TCBEDParameters NewCBEDParameters(const TSimulation& simulation);

// The crystal the Bloch-wave calculation reads: cell and unit-cell atoms.
bool CBEDCrystalOf(const TSimulation& simulation, TCBEDCrystal& crystal, QString& error);
