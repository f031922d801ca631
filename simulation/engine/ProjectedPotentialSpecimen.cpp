// The specimen's own potential operations: the model of its cell and the
// projected potential of its current atoms with the strongest-reflection table.
#include <cmath>
#include <cstring>

#include "core/Rounding.h"

#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/PotentialWorkers.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

// Gathers cell, atoms, scattering factors and voltage into one model. The atoms are copied, but
// the factors may be borrowed from the specimen, so the specimen must outlive the model and keep
// its factor set unchanged while the model is in use.
TPotentialModel MakePotentialModel(const TSpecimen& specimen, const TMicroscope* microscope)
{
    TPotentialModel model;
    model.a = specimen.a;
    model.b = specimen.b;
    model.c = specimen.c;
    model.alpha = specimen.alpha;
    model.beta = specimen.beta;
    model.gamma = specimen.gamma;
    model.volume = CellVolume(model.a, model.b, model.c, model.alpha, model.beta, model.gamma);
    // A negative atomCount converted to size_t would ask for an enormous reservation, hence the
    // lower bound of 0.
    model.atoms.reserve(static_cast<size_t>(std::max(0, specimen.atomCount)));
    for (int i = 0; specimen.atoms && i < specimen.atomCount; ++i) {
        const TAtom& a = specimen.atoms[i];
        model.atoms.push_back(TPotentialAtom{a.type, a.atomicNumber, a.x, a.y, a.z, a.b, a.occupancy});
    }
    if (specimen.HasScatteringFactors()) {
        model.factors = &specimen.scatteringParameters;
    } else {
        // The specimen has no factors loaded, so a set is built here from its atom type lists.
        // ownFactors keeps that set alive after this function returns, while factors is the plain
        // pointer the kernels read.
        auto own = std::make_shared<TScatteringFactorSet>();
        std::vector<int> numbers;
        std::vector<std::string> symbols;
        for (int t = 0; specimen.atomTypeNumbers && t < specimen.atomTypeCount; ++t) {
            numbers.push_back(specimen.atomTypeNumbers[t]);
            // A missing symbol table yields empty symbols, which keeps numbers and symbols equally
            // long.
            symbols.emplace_back(specimen.atomTypeSymbols ? specimen.atomTypeSymbols[t] : "");
        }
        own->Load(numbers, symbols, specimen.useElectronScatteringParameters, specimen.use5ParameterXRayFit);
        model.ownFactors = own;
        model.factors = own.get();
    }
    model.absorption = specimen.absorption;
    // Without a microscope the voltage of a default-constructed one is used.
    const float kilovolts = microscope ? microscope->voltage : TMicroscope().voltage;
    float sigma = 0.0f;
    // The microscope's voltage also for absorptive factors without the Lenz term: they
    // depend on the electron energy, so a fixed 300 kV would misstate them at any other.
    model.voltage = kilovolts;
    ElectronWavelengthAndSigma(kilovolts, &model.wavelength, &sigma);
    return model;
}

namespace ProjectedPotentialSpecimen {

// One text shared by the whole program and created at first use. Run replaces it whenever it ends,
// so it describes the last run to finish.
QString& LastError()
{
    static QString text;
    return text;
}

const TMicroscope* MicroscopeOf(const TSpecimen& specimen)
{
    return specimen.simulation ? specimen.simulation->mMicroscope : nullptr;
}

// Builds the model, runs the calculation and hands the reflection rows back to the specimen.
// Success clears the shared error text, failure fills it.
bool Run(TSpecimen& specimen, TArray* potential, int threads)
{
    if (!potential) {
        LastError() = QStringLiteral("No potential array");
        return false;
    }
    TPotentialModel model = MakePotentialModel(specimen, MicroscopeOf(specimen));
    TReflectionTable table;
    // The transform has to be in the table before the calculation receives it.
    std::memcpy(table.hklTransform, specimen.hklTransform, sizeof table.hklTransform);
    TPotentialRunControl control;
    control.threads = threads;
    control.stop = &SimulationStopFlag();
    QString error;
    const bool ok = CalculateProjectedPotential(model, *potential, control, error, &table);
    // The rows are taken over whether or not the run succeeded, so a failed run also replaces the
    // specimen's earlier table.
    specimen.reflectionTable = table.rows;
    LastError() = ok ? QString() : error;
    return ok;
}

} // namespace ProjectedPotentialSpecimen

const QString& LastSpecimenPotentialError()
{
    return ProjectedPotentialSpecimen::LastError();
}

bool TSpecimen::CalculateProjectedPotential(TArray* potential, bool /*verbose*/)
{
    // The flag is read once per call and chooses between a thread argument of 0 and 1; the
    // concurrent variant below passes 0 regardless.
    return ProjectedPotentialSpecimen::Run(*this, potential, gConcurrentSpecimenPotential.load() ? 0 : 1);
}

bool TSpecimen::CalculateConcurrent2DPotential(TArray* potential, bool /*verbose*/)
{
    return ProjectedPotentialSpecimen::Run(*this, potential, 0);
}

void TSpecimen::SortReflectionTable()
{
    // The free function works on a whole table, so the rows are wrapped in a temporary one and
    // copied back. Its leading :: is needed because this member hides the name.
    TReflectionTable table;
    table.rows = reflectionTable;
    ::SortReflectionTable(table);
    reflectionTable = table.rows;
}

void TSpecimen::DistributeAtomsIntoSlices()
{
    // At least one slice is made, so slicesPerCell = 0 puts all atoms into slice 0. assign also
    // drops the lists of an earlier call.
    const int S = std::max<int>(1, slicesPerCell);
    sliceAtoms.assign(S, {});
    for (int i = 0; atoms && i < atomCount; ++i) {
        // The atom is changed as a copy, so the specimen's own coordinates stay as they are. In
        // the slice list z holds the value SliceOfHeight returns through inside, no longer the
        // height in the cell.
        TAtom copy = atoms[i];
        copy.x = FractionalPart(copy.x);
        copy.y = FractionalPart(copy.y);
        double inside = 0.0;
        const int slice = SliceOfHeight(copy.z, c, S, &inside);
        copy.z = inside;
        sliceAtoms[slice].push_back(copy);
    }
}
