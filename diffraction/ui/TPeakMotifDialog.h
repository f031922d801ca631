#pragma once
// "Adjustable Parameters": the expert settings of the spot measurement. OK writes
// the fields into the options record (text that is not a number stores 0);
// Cancel leaves the record as it was.
#include <QDialog>

struct TSpotMeasurementOptions;

class TPeakMotifDialog : public QDialog {
    Q_OBJECT
public:
    TPeakMotifDialog(TSpotMeasurementOptions* options, QWidget* parent = nullptr);
    void accept() override;

private:
    TSpotMeasurementOptions* fOptions;
};
