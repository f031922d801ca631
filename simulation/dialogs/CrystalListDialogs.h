#pragma once
// Read-only lists of a document's crystal: the basis (motif) atoms, the atoms of the
// unit cell and the symmetry operators, each titled after the document's file.
// Interface thread only.
class QWidget;
class QDialog;
class TCrystal;
class TSimulationDocument;

enum class TCrystalList { kBasisAtoms, kUnitCellAtoms, kSymmetryOperators };

// The list dialog (for tests; the Show functions run it).
QDialog* MakeCrystalListDialog(const TSimulationDocument& doc, TCrystalList list, QWidget* parent);

void ShowBasisAtoms(TSimulationDocument& doc, QWidget* parent);
void ShowSymmetryOperators(TSimulationDocument& doc, QWidget* parent);
