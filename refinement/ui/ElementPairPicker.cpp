/*
 * Fills both lists in one pass over the structure's atom types, so a row number stands for the
 * same type in either list and matches the index into RefinementAtomTypes.
 */
#include "refinement/ui/ElementPairPicker.h"

#include <QListWidget>
#include <QPushButton>

#include "refinement/ui/RefinementAtomTypes.h"

TElementPairPicker MakeElementPairPicker(const StructureRefinement& engine)
{
    TElementPairPicker p;
    p.first = new QListWidget;
    p.first->setObjectName(QStringLiteral("firstAtom"));
    p.second = new QListWidget;
    p.second->setObjectName(QStringLiteral("secondAtom"));
    // Two types of one element give two rows with the same symbol, so the row and not its text
    // tells them apart.
    for (const TRefinementAtomType& type : RefinementAtomTypes(engine)) {
        p.first->addItem(RefinementElementSymbol(type.atomicNumber));
        p.second->addItem(RefinementElementSymbol(type.atomicNumber));
    }
    p.add = new QPushButton(QStringLiteral("Add"));
    p.add->setObjectName(QStringLiteral("addBond"));
    p.remove = new QPushButton(QStringLiteral("Delete"));
    p.remove->setObjectName(QStringLiteral("deleteBond"));
    p.modify = new QPushButton(QStringLiteral("Modify"));
    p.modify->setObjectName(QStringLiteral("modifyBond"));
    for (QPushButton* b : {p.add, p.remove, p.modify})
        b->setEnabled(false);
    return p;
}
