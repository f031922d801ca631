#pragma once
// The simulation window's "Symmetry Transform Calculator..." opens the crystal
// symmetry transform window of the analysis layer, which installs it here, for
// the crystal of a document (the window copies what it needs). Without it the
// item stays disabled.
#include <functional>

class TSimulationDocument;

using TSymmetryTransformOpener = std::function<void(const TSimulationDocument& document)>;
void SetSymmetryTransformOpener(TSymmetryTransformOpener opener);
bool HasSymmetryTransformOpener();
// Nothing without an opener.
void OpenSymmetryTransform(const TSimulationDocument& document);
