#pragma once
// Align Image Series: a numbered series (or the frames of one file) chosen
// in the series dialog, read, calibrated and aligned image by image, the
// shifts written when asked, and the aligned images shown in a
// TAlignedImagesWindow.
#include <QWidget>

struct TIERecord;
class TAlignedImagesWindow;

// The body of the command once the dialog has filled the record: null when
// nothing was aligned (a file could not be read, the stop flag, no images;
// each said where it happened).
TAlignedImagesWindow* RunImageSeriesAlignment(TIERecord* record);

// The dialog that fills the record for the command; true when accepted.
using TImageSeriesDialogRunner = bool (*)(TIERecord& record, QWidget* parent);
// The series dialog of the alignment layer replaces the one used until it
// is there (null puts that one back).
void SetImageSeriesDialogRunner(TImageSeriesDialogRunner runner);

// The menu command: a fresh record, the dialog, then the alignment.
void DoAlignImageSeries();
