#pragma once
// Asks the new size of an image in pixels or percent; with the aspect kept,
// editing one field brings the other three into step.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class TImage;

class TScaleImageDialog : public QDialog {
    Q_OBJECT
public:
    TScaleImageDialog(const TImage* image, QWidget* parent = nullptr);

    // The percent fields as floats (text that is not a number: 0).
    float GetWidthPercent() const;
    float GetHeightPercent() const;

public slots:
    void widthInPixelsChanged(const QString& text);
    void heightInPixelsChanged(const QString& text);
    void widthInPercentChanged(const QString& text);
    void heighthInPercentChanged(const QString& text);
    void keepAspectRatioToggled(bool on);

private:
    bool fKeepAspect = true;
    int fWidth = 0;
    int fHeight = 0;
    float fAspect = 1.0f; // height / width
    QLineEdit* fWidthPixels = nullptr;
    QLineEdit* fHeightPixels = nullptr;
    QLineEdit* fWidthPercent = nullptr;
    QLineEdit* fHeightPercent = nullptr;
    QCheckBox* fKeepAspectBox = nullptr;
};
