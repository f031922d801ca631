#pragma once
#include <QDialog>

class QRadioButton;

// "MRC File Open Options": writes true into the flag for "Image Stack" and
// false for "3D Image Volume" on OK; Cancel leaves it.
class TOpenMRCFileDialog : public QDialog {
    Q_OBJECT
public:
    TOpenMRCFileDialog(bool* openAsStack, QWidget* parent = nullptr);
    QRadioButton* StackButton() const { return fStack; }
    QRadioButton* VolumeButton() const { return fVolume; }

public slots:
    void accept() override;

private:
    bool* fFlag;
    QRadioButton* fStack;
    QRadioButton* fVolume;
};
