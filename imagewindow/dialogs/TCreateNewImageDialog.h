#pragma once
// "Create New Image": size, real or complex, and the content of a synthetic
// image (constant, centred Gaussian, discrete grid, random). It edits the
// one process-wide record that New Image and the calculator's New share, so
// each use starts from the last accepted answers. Sizes, sigma and grid
// spacings that CreateNewImage cannot use are refused on OK with
// "Improper Value for <field>" and the dialog stays open.
#include <QDialog>
#include <memory>

class QLineEdit;
class QRadioButton;
class TImage;
struct TNewImageRecord;

class TCreateNewImageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCreateNewImageDialog(TNewImageRecord* record, QWidget* parent = nullptr);

public slots:
    void imageTypeChanged();
    void accept() override;

private:
    TNewImageRecord* fRecord = nullptr;
    QLineEdit *fWidth = nullptr, *fHeight = nullptr, *fReal = nullptr, *fImaginary = nullptr;
    QLineEdit *fAmplitude = nullptr, *fSigma = nullptr, *fGridX = nullptr, *fGridY = nullptr;
    QRadioButton *fRealData = nullptr, *fComplexData = nullptr;
    QRadioButton *fConstant = nullptr, *fGaussian = nullptr, *fGrid = nullptr, *fRandom = nullptr;
};

// The answers of the last accepted dialog (512 x 512, real, constant 1,
// amplitude 1, sigma 5, grid 10 x 10 at program start).
TNewImageRecord& NewImageRecord();
// Runs the dialog over the shared record; the new image, or null when
// cancelled or when it cannot be made.
std::unique_ptr<TImage> AskNewImage(QWidget* parent);
// File > New Image: asks, then shows the image in a new window.
void RunNewImageCommand();
