#pragma once
// The display window's structure-file exports of the specimen: one file per
// slab of the cell ('slic', Commands > Slice Unit Cell...) and the whole cell.
// Interface thread only; names are asked through the save dialog.
class QWidget;
class TSimulationDocument;
class TSpecimen;

// Slicing options, base name, then the files; alerts name every failure.
void RunSliceUnitCellCommand(TSimulationDocument& doc, QWidget* parent);
// Asks "Save structure file as:" and writes the cell of `specimen` (the
// document's simulation supplies the microscope). False when nothing was written.
bool ExportSpecimenUnitCell(const TSimulationDocument& doc, const TSpecimen& specimen);
