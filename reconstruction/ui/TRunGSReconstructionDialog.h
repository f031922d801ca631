#pragma once
// "Gerchberg-Saxton Through Focus Reconstruction": the series, the number of
// images and their focus, the microscope, the iteration limits, alignment,
// filtering before and after, what is shown and saved, and optionally an exit
// wave to start from. Run verifies the series and stores every control into
// the record the dialog was opened on; Cancel leaves that record as it was.
// The program's default microscope takes the dialog's on Run unless "Make
// these the default microscope" is cleared (it starts ticked).
#include "reconstruction/ui/TFocalSeriesRunDialog.h"

class TRunGSReconstructionDialog : public TFocalSeriesRunDialog {
    Q_OBJECT
public:
    TRunGSReconstructionDialog(TIERecord* record, QWidget* parent);
    // The start exit wave from an image file (complex, the series' size).
    bool SetStartExitWave(const QString& path);

public slots:
    void selectExitWave();
    void accept() override;

protected:
    void ShowRecordFields() override;
};
