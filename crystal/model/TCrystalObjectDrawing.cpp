// Painting of atoms and bonds for every crystal class. Placeholder bodies
// until the atom and bond drawing lands; they paint nothing.
#include "crystal/model/TCrystalObject.h"

void TCrystalObject::DrawAtoms(QPainter*) {}
void TCrystalObject::DrawAtomShaded(QPainter*, TProjectedAtom&) {}
void TCrystalObject::DrawDisc(QPainter*, int, int, int, TRGBAColor) {}
void TCrystalObject::DrawAtomFlat(QPainter*, TProjectedAtom&) {}
void TCrystalObject::DrawBonds(QPainter*, short, int) {}
void TCrystalObject::DrawCellEdges(QPainter*, int) {}
