#pragma once
// The phase-plate list of the simulation parameter dialogs (item 0 reads
// "None" without a plate and "Defined" with one; "Inactive", "Active") and
// its "Set/Edit..." button. Both dialogs work on their own copy of the
// microscope's plate and store it on OK. Interface thread only.
#include <memory>

class QComboBox;
class QWidget;
class TMicroscope;
class TSpecimen;
struct TPhasePlate;

// Shows the plate in the list without emitting its signals.
void ShowPhasePlateChoice(QComboBox* list, const TPhasePlate* plate);
// The choice of the list applied to the plate (active exactly at index 2);
// true when it changed the plate. Without a plate nothing happens.
bool ChoosePhasePlateState(TPhasePlate* plate, int index);
// Runs the installed microscope dialog on a copy of microscope holding plate;
// on OK plate becomes the copy's plate (possibly none). False when cancelled
// or when no microscope dialog is installed.
// specimen: its zone-axis cell places the editor's spot overlay (may be null).
bool EditPhasePlateCopy(const TMicroscope& microscope, const TSpecimen* specimen, std::unique_ptr<TPhasePlate>& plate,
                        QWidget* parent);
