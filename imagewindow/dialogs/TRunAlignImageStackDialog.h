#pragma once
// "Align Image Stack": how the images of a stack are aligned to each other,
// by cross-correlation or by phase correlation with its cut-off, sampling
// and an optional focus step per image with the voltage. It edits the
// caller's record on OK and aligns nothing itself.
#include <QDialog>

struct TIERecord;

class TRunAlignImageStackDialog : public QDialog {
    Q_OBJECT
public:
    // The record is the caller's; it must outlive the dialog.
    TRunAlignImageStackDialog(TIERecord* record, QWidget* parent);

public slots:
    // Cross-correlation writes only the method; phase correlation also the
    // cut-off, sampling and focus-shift flag, and with the flag the focus
    // step and voltage. Text that is no number reads as 0.
    void accept() override;

private:
    TIERecord* fRecord;
};
