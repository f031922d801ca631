#pragma once
// 'eMic' of the display window: the microscope parameters dialog on a working
// copy of the document's microscope. OK with a change puts the copy in place and
// lowers the calculation state as far as the change requires: a new voltage (a new
// wavelength and interaction constant) invalidates the exit waves, any other lens
// value the images only. Cancel leaves the document as it was.
// Interface thread only.
class QWidget;
class TSimulationDocument;

// True when the document's microscope changed.
bool RunDocumentMicroscopeDialog(TSimulationDocument& doc, QWidget* parent);
