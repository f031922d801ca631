#pragma once
// Sharpening by unsharp masking with a live preview:
//   I(new) = I + k (I - I (x) G),  G a normalised Gaussian of width sigma
// applied by multiplication in Fourier space.
#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QRect;
class QSlider;
class TImage;
class TImageWidget;

class TUnsharpMaskDialog : public QDialog {
    Q_OBJECT
public:
    // Takes the source (a real image in real space with pixels).
    TUnsharpMaskDialog(TImage* source, QWidget* parent = nullptr);
    ~TUnsharpMaskDialog() override;

    void SetSigma(double sigma);
    void Blur();
    void SetK(double k);

    double Sigma() const { return fSigma; }
    double K() const { return fK; }
    TImage* Result() const { return fResult.get(); }
    TImage* Detail() const { return fDetail.get(); }
    QSlider* SigmaSlider() const { return fSigmaSlider; }
    QSlider* KSlider() const { return fKSlider; }
    QLabel* SigmaLabel() const { return fSigmaValue; }
    QLabel* KLabel() const { return fKValue; }

public slots:
    void sigmaSliderChanged(int value);
    void kValueSliderChanged(int value);

private:
    void ShowResult();

    std::unique_ptr<TImage> fSource;
    std::unique_ptr<TImage> fResult;
    std::unique_ptr<TImage> fKernel;
    std::unique_ptr<TImage> fDetail;
    double fSigma = 2.0;
    double fK = 0.5;
    float fBlack = 0.0f;
    float fWhite = 0.0f;
    TImageWidget* fPreview = nullptr;
    QLabel* fKValue = nullptr;
    QLabel* fSigmaValue = nullptr;
    QSlider* fSigmaSlider = nullptr;
    QSlider* fKSlider = nullptr;
};

// The image window's command: runs the dialog on a copy of the image (or of
// region, right and bottom exclusive) and on OK answers a new image named
// "Unsharp Mask Filtered <title>" with the image's black and white levels, a
// plain image also when the source is a frame of a stack.
// Null when cancelled or refused (with an alert: no pixels, or not a real
// image in real space).
std::unique_ptr<TImage> RunUnsharpMask(const TImage& image, const QRect* region, const QString& title,
                                       QWidget* parent = nullptr);
