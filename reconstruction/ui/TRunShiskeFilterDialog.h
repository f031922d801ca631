#pragma once
// "Shiske Through Focus Potential Reconstruction": the series, the first
// focus, count, sampling, increment and step, the microscope, the pre-filters,
// the alignment and the post-filter of a Shiske-filter run. Reconstruct
// verifies the series and stores the form into the record; coma and
// astigmatism (which the form does not show) become 0. The program's default
// microscope takes the dialog's optics.
#include "reconstruction/ui/TFocalSeriesRunDialog.h"

class TRunShiskeFilterDialog : public TFocalSeriesRunDialog {
    Q_OBJECT
public:
    TRunShiskeFilterDialog(TIERecord* record, QWidget* parent);

public slots:
    void accept() override;

protected:
    void ShowRecordFields() override;
};
