#pragma once
// Asked by Copy on an image of a stack held in memory or on a volume
// section: copy the whole stack or volume, or only the displayed image.
#include <QDialog>

class QRadioButton;

class TCopyImageStackOptionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCopyImageStackOptionDialog(QWidget* parent = nullptr);
    // After OK: true unless "Copy Displayed Image" is checked.
    bool CopyWholeStack() const;

private:
    QRadioButton* fCopyImageStack = nullptr;
    QRadioButton* fCopyImage = nullptr;
};
