#pragma once
// The display window's structure-file exports of the specimen: one file per
// slab of the cell ('slic', Commands > Slice Unit Cell...) and the CIF file.
// Interface thread only; names are asked through the save dialog.
#include <QString>
#include <QStringList>

class QWidget;
class TSimulationDocument;

// Slicing options, base name, then the files (and, when asked for, the
// projected potential of each); alerts name every failure.
void RunSliceUnitCellCommand(TSimulationDocument& doc, QWidget* parent);
// 'sCIF': asks for a file name ("Save As CIF File:") and writes the crystal the
// specimen was cut from as a CIF file; failures are shown as alerts.
void RunExportCIFCommand(TSimulationDocument& doc);
// Opens each slice file and writes its projected potentials beside it
// (".pout"), leaving the file itself alone, off the interface thread with a
// progress window (files done) and Stop. Stops at the first failure, false
// with a message naming the file.
bool CalculateSlicePotentials(const QStringList& slicePaths, QString& error, QWidget* parent = nullptr);
