#pragma once
// "Transport of Intensity ExitWave Reconstruction": the series (three images
// one focus step apart), the focus step, count, increment, sampling and
// voltage, the pre-filters and the alignment. Reconstruct verifies the series
// and stores the form into the record.
#include "reconstruction/ui/TFocalSeriesRunDialog.h"

class TRunTIESeriesDialog : public TFocalSeriesRunDialog {
    Q_OBJECT
public:
    TRunTIESeriesDialog(TIERecord* record, QWidget* parent);

public slots:
    void accept() override;

protected:
    void ShowRecordFields() override;
};
