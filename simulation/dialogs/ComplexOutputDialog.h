#pragma once
// "Complex Output Options": how a complex exit wave becomes a shown image (the wave,
// its intensity, amplitude or phase), the phase range and an optional band limit.
// The code is handed back through Code(); the range and limit are the process-wide
// settings of ExitWaveOutputSettings.h, written on OK only. Interface thread only.
#include <cstdint>

#include <QDialog>

class TComplexOutputDialog : public QDialog {
    Q_OBJECT
public:
    // specimenGMax: the starting limit (1/A) when no band limit is set.
    TComplexOutputDialog(std::int16_t code, float specimenGMax, QWidget* parent);
    std::int16_t Code() const { return fCode; }
    // Where the dialog would open by itself: the opener places it from there.
    using QDialog::adjustPosition;
public slots:
    void accept() override;
private:
    std::int16_t fCode;
    float fStartLimit;
};
