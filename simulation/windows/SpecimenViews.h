#pragma once
// New views of a document's structure for the display window ('ucel'): the
// crystal unit cell, an extended cross-section or the specimen cell, seen along
// a chosen direction. Interface thread only.
class TObject;
class TSimulationDocument;
struct TViewingOptions;

// The object the options describe, named as the window shows it; null when the
// document lacks the crystal or specimen it needs. rect is the drawing rectangle
// the view is fitted into.
class QRect;
TObject* MakeSpecimenView(const TSimulationDocument& doc, const TViewingOptions& options, const QRect& rect);

// Asks for the options ("Specimen Viewing Options -  " + the file's base name) and
// places the new view in the front display window. False when cancelled.
bool ShowSpecimenViewingOptions(const TSimulationDocument& doc, class QWidget* parent);
