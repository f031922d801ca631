/*
 * Holds the one opener function shared by the program; it is empty until set, so callers must test
 * it before calling.
 */
#include "crystal/ui/ReciprocalLatticeViewer.h"

namespace reciprocal_lattice_viewer {
TReciprocalLatticeViewer& Viewer()
{
    static TReciprocalLatticeViewer viewer;
    return viewer;
}
} // namespace reciprocal_lattice_viewer

void SetReciprocalLatticeViewer(TReciprocalLatticeViewer viewer) { reciprocal_lattice_viewer::Viewer() = std::move(viewer); }

const TReciprocalLatticeViewer& ReciprocalLatticeViewer() { return reciprocal_lattice_viewer::Viewer(); }
