#pragma once
// Read-only lists of a document's crystal: the basis (motif) atoms, the atoms of the
// unit cell and the symmetry operators, each titled "... for " + a name (the
// display window's title, or the document's base name inside the parameter dialog).
// Interface thread only.
class QWidget;
class QDialog;
class QString;
class TCrystal;
class TSimulationDocument;

enum class TCrystalList { kBasisAtoms, kUnitCellAtoms, kSymmetryOperators };

// The list dialog (for tests; the Show functions run it).
QDialog* MakeCrystalListDialog(const TSimulationDocument& doc, TCrystalList list, const QString& name,
                               QWidget* parent);

// Titled after the document's base name.
void ShowBasisAtoms(TSimulationDocument& doc, QWidget* parent);
void ShowSymmetryOperators(TSimulationDocument& doc, QWidget* parent);
