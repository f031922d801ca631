#pragma once
// Writing a specimen's simulation cell as a structure file of its own (the
// bounds dialog's "Export Unit Cell..."). Interface thread only; the name is
// asked through the save dialog.
class TSimulationDocument;
class TSpecimen;

// Asks "Save structure file as:" and writes the cell of `specimen` (the
// document's simulation supplies the microscope). False when nothing was
// written; a failed write is shown as an alert.
bool ExportSpecimenUnitCell(const TSimulationDocument& doc, const TSpecimen& specimen);
