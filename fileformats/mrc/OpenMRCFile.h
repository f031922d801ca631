#pragma once
// The MRC opener: one section becomes an image; several become a stack or a
// volume as the user chooses (files of half the physical memory or more
// always a stack).
#include <QDialog>
#include <QString>

class QRadioButton;
class TImage;

#include "stack/TMRCHeader.h" // GetMRCSectionCount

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
