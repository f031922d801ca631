#pragma once
// The run dialogs of focal-series reconstruction (Gerchberg-Saxton and the
// Shiske filter): the series, its count, increment and focus, and the
// microscope. OK verifies the series (counts refused before anything is
// allocated, the first and last files present) and hands the run its own
// microscope; the program's default microscope changes only when "Make
// these the default microscope" is ticked. The reconstructions themselves
// are not part of the program yet, so no menu item opens these dialogs.
// Interface thread only.
#include <QDialog>

#include "microscope/TMicroscope.h"
#include "simulation/stemcbed/ReconstructionSeries.h"

class QLineEdit;

struct TReconstructionRun {
    TReconstructionSeries series;
    TMicroscope microscope; // the run's own optics
    float sampling = 1.0f;  // A/pixel
};

class TReconstructionRunDialog : public QDialog {
    Q_OBJECT
public:
    // gerchbergSaxton: that form (the shifts go when the count changes);
    // else the Shiske filter's. defaultMicroscope may be null.
    TReconstructionRunDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, bool gerchbergSaxton,
                             QWidget* parent);
    // The series whose first image is this file (what "Select Series..." picks).
    void SetSeriesFirstFile(const QString& path);
public slots:
    void accept() override;

private:
    QLineEdit* Field(const char* name) const;
    void ShowOptics(const TMicroscope& m);
    TReconstructionRun& fRun;
    TMicroscope* fDefault;
    bool fGerchbergSaxton;
};

// True when accepted, with the run filled.
bool RunGSReconstructionDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent);
bool RunShiskeFilterDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent);
