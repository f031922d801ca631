#pragma once
// Asks the range and the number of bins of a histogram of peak values before
// it is drawn. The caller owns the record; OK writes it, Cancel leaves it.
// The fields are not checked here: the histogram itself refuses a range or a
// bin count it cannot use.
#include <QDialog>
#include <cstdint>

class QLineEdit;

struct TPeakHistogramRecord {
    float minimum = 0.0f;
    float maximum = 100.0f;
    std::int32_t numberOfBins = 100;
};

class TCreatePeaksHistogramDialog : public QDialog {
    Q_OBJECT
public:
    TCreatePeaksHistogramDialog(TPeakHistogramRecord* record, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    TPeakHistogramRecord* fRecord;
    QLineEdit* fMinValue = nullptr;
    QLineEdit* fMaxValue = nullptr;
    QLineEdit* fNumBins = nullptr;
};
