#pragma once
// Asks the padded size of an image and the value the new pixels get.
#include <QDialog>
#include <cstdint>

class QLineEdit;
class QRadioButton;

// Shared between the pad command and its dialog.
struct TPaddedImageRecord {
    std::int32_t newWidth = 0;
    std::int32_t newHeight = 0;
    float padValue = 0.0f;
    bool padWithMean = false;
};

class TNewPaddedImageDialog : public QDialog {
    Q_OBJECT
public:
    // The record stays the caller's; accept() fills it.
    TNewPaddedImageDialog(TPaddedImageRecord* record, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    TPaddedImageRecord* fRecord;
    QLineEdit* fWidth = nullptr;
    QLineEdit* fHeight = nullptr;
    QLineEdit* fValue = nullptr;
    QRadioButton* fPadWithValue = nullptr;
    QRadioButton* fPadWithMean = nullptr;
};
