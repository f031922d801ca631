#pragma once
// The per-image focus values of a focal series: each image's focus can be
// typed and fixed, and "customizeFocus" says whether the run uses them
// instead of first focus + i x increment x step. OK stores them; a focus
// that is not a number is refused naming the image. Interface thread only.
#include <QDialog>

#include "simulation/stemcbed/ReconstructionSeries.h"

class QCheckBox;
class QTableWidget;

class TCustomizeExitWaveReconstructionDialog : public QDialog {
    Q_OBJECT
public:
    TCustomizeExitWaveReconstructionDialog(TReconstructionSeries& series, QWidget* parent);
public slots:
    void accept() override;

private:
    TReconstructionSeries& fSeries;
    QCheckBox* fCustomize = nullptr;
    QTableWidget* fTable = nullptr;
};
