/*
 * Keeps one opener callback for the whole program, empty until it is installed; opening a
 * document's symmetry transform simply forwards to that callback.
 */
#include "simulation/engine/SymmetryTransformSeam.h"

namespace symmetry_transform_seam {
TSymmetryTransformOpener gOpener;
}

void SetSymmetryTransformOpener(TSymmetryTransformOpener opener) { symmetry_transform_seam::gOpener = std::move(opener); }
bool HasSymmetryTransformOpener() { return bool(symmetry_transform_seam::gOpener); }

void OpenSymmetryTransform(const TSimulationDocument& document)
{
    if (symmetry_transform_seam::gOpener)
        symmetry_transform_seam::gOpener(document);
}
