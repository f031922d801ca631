// The installed lattice maker and the crystal's lattice view.
#include "crystal/model/ReciprocalLatticeFactory.h"

#include "crystal/model/TCrystal.h"

namespace reciprocal_lattice_factory {
TReciprocalLatticeFactory& Factory()
{
    // Built on the first call, so a factory can be installed even during static initialisation.
    static TReciprocalLatticeFactory factory;
    return factory;
}
} // namespace reciprocal_lattice_factory

void SetReciprocalLatticeFactory(TReciprocalLatticeFactory factory)
{
    reciprocal_lattice_factory::Factory() = std::move(factory);
}

const TReciprocalLatticeFactory& ReciprocalLatticeFactory() { return reciprocal_lattice_factory::Factory(); }

TObject* TCrystal::ReciprocalLattice()
{
    // Made on first demand and then kept: installing another factory later does not replace it.
    // While the result is null, each call tries again.
    if (!reciprocalLattice && ReciprocalLatticeFactory())
        reciprocalLattice = ReciprocalLatticeFactory()(*this);
    return reciprocalLattice;
}

bool TCrystal::SetLatticeView(int view)
{
    if (view < 0 || view > 2)
        return false;
    // Views 1 and 2 need a lattice; a refusal comes before displayMode changes, so the old view
    // stays.
    if (view != 0 && !ReciprocalLattice())
        return false;
    displayMode = view;
    ComputeProjectionExtent();
    return true;
}
