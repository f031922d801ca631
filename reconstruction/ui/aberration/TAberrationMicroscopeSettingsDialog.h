#pragma once
// "Microscope Settings": the pixel size and the microscope (record units:
// kV, mm, A, mrad, 1/A) the aberration correction uses, edited in the
// program's reconstruction record on "Continue". A field that is no number
// stores 0, as the fields are read without checks; the correction window
// falls back to its defaults for a sampling or voltage that is no positive
// number.
#include <QDialog>

class QLineEdit;
class TImage;
struct TIERecord;

class TAberrationMicroscopeSettingsDialog : public QDialog {
    Q_OBJECT
public:
    TAberrationMicroscopeSettingsDialog(const TImage* image, TIERecord* record, QWidget* parent = nullptr);

    // The sampling shown for an image: its own calibration in A or nm,
    // the record's for an uncalibrated image, "0.2" for any other unit.
    static QString SamplingText(const TImage& image, float recordSampling);

public slots:
    void accept() override;

private:
    TIERecord* fRecord;
    QLineEdit *fSampling = nullptr, *fVoltage = nullptr, *fCs = nullptr, *fCs5 = nullptr, *fDelta = nullptr,
              *fDivergence = nullptr, *fAperture = nullptr;
};
