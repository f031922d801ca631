#pragma once
// Making a crystal's reciprocal lattice. The lattice's code sits above the
// crystal model, so the program installs the maker at start; without it the
// crystal stays in its real-lattice view.
#include <functional>

class TCrystal;
class TObject;

// A new lattice drawn over the crystal (which keeps it and deletes it), or none.
using TReciprocalLatticeFactory = std::function<TObject*(TCrystal& crystal)>;

void SetReciprocalLatticeFactory(TReciprocalLatticeFactory factory);
const TReciprocalLatticeFactory& ReciprocalLatticeFactory();
