/*
 * Sharpens an image and previews the result while two sliders are moved. The work is a chain whose
 * order matters: SetSigma() builds the transformed kernel, Blur() uses it to leave source minus
 * blurred image in fDetail, and SetK() adds k times that detail to the source in fResult. A new
 * sigma reruns the whole chain, a new k only its last step. RunUnsharpMask() checks and copies the
 * input, runs the dialog on the copy and hands back a copy of the result.
 */
#include "imagewindow/dialogs/TUnsharpMaskDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"

namespace {

QLabel* AddLabel(QWidget* parent, const char* text, int x, int y, int w, const char* name = nullptr)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, w, 20);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QString Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

} // namespace

// Takes ownership of source, which must not be null: its levels and size are read here. The caller
// must not delete it afterwards.
TUnsharpMaskDialog::TUnsharpMaskDialog(TImage* source, QWidget* parent) : QDialog(parent), fSource(source)
{
    setObjectName(QStringLiteral("TUnsharpMaskDialog"));
    // Named by its command: a window titled "Dialog" would not say what it is.
    setWindowTitle(QStringLiteral("Unsharp Mask"));
    setFixedSize(1060, 850);

    auto* group = new QGroupBox(QStringLiteral("Unsharp Mask Parameters"), this);
    group->setGeometry(10, 20, 250, 400);
    AddLabel(group, "Gaussian Blur Sigma = ", 10, 30, 160);
    fSigmaValue = AddLabel(group, "", 170, 30, 60, "sigmaValue");
    fSigmaSlider = new QSlider(Qt::Horizontal, group);
    fSigmaSlider->setObjectName(QStringLiteral("sigmaSlider"));
    fSigmaSlider->setGeometry(10, 55, 230, 22);
    AddLabel(group, "Highpass Filter Constant k = ", 10, 95, 180);
    fKValue = AddLabel(group, "", 190, 95, 50, "kValue");
    fKSlider = new QSlider(Qt::Horizontal, group);
    fKSlider->setObjectName(QStringLiteral("multiplicationFactorSlider"));
    fKSlider->setGeometry(10, 120, 230, 22);
    AddLabel(group, "I (new) = ", 10, 170, 230);
    // The formula is wider than the column: it takes two lines.
    QLabel* formula = AddLabel(group, "I (original) + k*(I (original) - I (blurred)) ", 10, 190, 230);
    formula->setWordWrap(true);
    formula->setGeometry(10, 190, 230, 36);
    AddLabel(group, "I (blurred) = ", 10, 232, 230);
    AddLabel(group, "I (original) ^ 1/A*exp(-r**2/sigma**2)", 10, 252, 230);
    AddLabel(group, "A = SUM(exp(-r**2/sigma**2))", 10, 282, 230);
    AddLabel(group, "^  = convolution", 10, 312, 230);

    fPreview = new TImageWidget(this);
    fPreview->setObjectName(QStringLiteral("imageWidget"));
    fPreview->setGeometry(272, 20, 768, 768);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(694, 810, 341, 32);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Kept so that SetK() can give every recomputed result the source's contrast.
    fBlack = fSource->BlackLevel();
    fWhite = fSource->WhiteLevel();
    // Each call needs what the one before it made: the kernel, then the detail, then the result
    // that the preview is given below.
    SetSigma(2.0);
    Blur();
    SetK(0.5);

    fPreview->SetViewOption(TImageWidget::kFitToView, true);
    fPreview->SetViewOption(TImageWidget::kCentreInView, true);
    fPreview->SetViewOption(TImageWidget::kSmoothScaling, true);
    fPreview->SetImage(fResult.get(), false);

    // Images smaller than 20 pixels still get a one-step slider.
    const int maximum = std::max(1, std::min(fSource->Width(), fSource->Height()) / 10);
    // One tenth of the shorter side: 512 pixels allow a sigma of up to 51.
    fSigmaSlider->setRange(1, maximum);
    fSigmaSlider->setValue(int(fSigma));
    fKSlider->setRange(0, 100);
    // The slider counts tenths, so k = 0.5 sits at 5 and the range 0 to 100 covers k from 0 to 10.
    fKSlider->setValue(int(std::lround(10.0 * fK)));
    fSigmaValue->setText(QString::number(int(fSigma)));
    fKValue->setText(Format("%.1f", fK));
    // Connected only after the sliders have their start values; otherwise setting them up could
    // already run the filter again.
    connect(fSigmaSlider, &QSlider::valueChanged, this, &TUnsharpMaskDialog::sigmaSliderChanged);
    connect(fKSlider, &QSlider::valueChanged, this, &TUnsharpMaskDialog::kValueSliderChanged);
}

// The preview is a child widget, deleted by the base class only after the unique_ptr members have
// freed their images.
TUnsharpMaskDialog::~TUnsharpMaskDialog()
{
    // The preview forgets the result before the images go.
    fPreview->SetImage(nullptr, false);
}

// Samples exp(-r^2 / sigma^2) around the middle pixel, divides by the sum so that blurring keeps
// the mean level, and leaves the kernel in Fourier space for Blur().
void TUnsharpMaskDialog::SetSigma(double sigma)
{
    fSigma = sigma;
    const int w = fSource->Width(), h = fSource->Height();
    // The same size as the source, because Blur() multiplies the two transforms point by point.
    fKernel = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    float* d = fKernel->GetData();
    if (!d)
        return;
    // Samples at 3 sigma or more from the centre are set to 0; exp(-9) is only about 0.0001. For
    // sigma 2 the limit is 36, a radius of 6 pixels.
    const double limit = 9.0 * sigma * sigma;
    double sum = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = x - w / 2, dy = y - h / 2;
            const double r2 = dx * dx + dy * dy;
            const double v = r2 < limit ? std::exp(-r2 / (sigma * sigma)) : 0.0;
            d[std::size_t(y) * std::size_t(w) + std::size_t(x)] = float(v);
            sum += v;
        }
    }
    *fKernel->GetArray() /= float(sum);
    // The pixels were changed directly, so values cached from the earlier content must not
    // survive.
    fKernel->GetArray()->ResetCaches();
    // The peak was built in the middle but belongs at the origin before the transform; a centred
    // kernel would displace the blurred image by half its size.
    fKernel->Shift(float(w / 2), float(h / 2));
    fKernel->FFT();
}

// Leaves I - I (x) G in fDetail. The product of the transforms is a periodic convolution, so
// pixels near one edge are blurred with those of the opposite edge.
void TUnsharpMaskDialog::Blur()
{
    if (fDetail)
        *fDetail = *fSource;
    else
        fDetail = std::make_unique<TImage>(*fSource);
    // Transformed in place, hence a copy: fSource must stay in real space for later calls.
    TImage blurred(*fSource);
    blurred.FFT();
    blurred *= *fKernel;
    blurred.IFFT(false);
    *fDetail -= blurred;
}

// Starts again from the source each time, so successive values of k do not add up. A pixel of 100
// with a blurred value of 80 has a detail of 20 and becomes 110 at k = 0.5.
void TUnsharpMaskDialog::SetK(double k)
{
    fK = k;
    // Assigning into the existing object keeps the pointer given to the preview valid.
    if (fResult)
        *fResult = *fSource;
    else
        fResult = std::make_unique<TImage>(*fSource);
    // Scaled as a copy, since fDetail must stay unscaled for the next k.
    TImage scaled(*fDetail);
    *scaled.GetArray() *= float(k);
    scaled.GetArray()->ResetCaches();
    *fResult += scaled;
    fResult->SetBlackWhite(fBlack, fWhite);
}

// The result's pixels were replaced in place, so its display is rebuilt before the repaint is
// requested.
void TUnsharpMaskDialog::ShowResult()
{
    fResult->RebuildDisplay(true);
    fPreview->update();
}

void TUnsharpMaskDialog::sigmaSliderChanged(int value)
{
    fSigma = value;
    fSigmaValue->setText(QString::number(value));
    SetSigma(fSigma);
    Blur();
    SetK(fK);
    ShowResult();
}

// The detail does not depend on k, so no Fourier transform is needed and this slider responds
// faster than the one for sigma.
void TUnsharpMaskDialog::kValueSliderChanged(int value)
{
    fK = value / 10.0;
    fKValue->setText(Format("%.1f", fK));
    SetK(fK);
    ShowResult();
}

std::unique_ptr<TImage> RunUnsharpMask(const TImage& image, const QRect* region, const QString& title,
                                       QWidget* parent)
{
    if (!image.HasPixels()) {
        ShowAlert("The image has no pixels to sharpen");
        return nullptr;
    }
    if (image.IsComplex() || !image.IsRealSpace()) {
        ShowAlert("Images need to be real");
        return nullptr;
    }
    // A bare pointer until the dialog takes it over; only the early return below has to delete it.
    // That return gives null without an alert.
    auto* copy = new TImage(image, region);
    if (!copy->HasPixels()) {
        delete copy;
        return nullptr;
    }
    // A copy of a stack frame or a section is an image of its own, and so
    // is the result made from it.
    copy->SetType(TImage::kImageKind);
    TUnsharpMaskDialog dialog(copy, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return nullptr;
    // The dialog owns its result and is destroyed on return, so the caller needs a copy.
    auto result = std::make_unique<TImage>(*dialog.Result());
    result->SetName(QStringLiteral("Unsharp Mask Filtered ") + title);
    result->SetBlackWhite(image.BlackLevel(), image.WhiteLevel());
    return result;
}
