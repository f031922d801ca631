#include "imagewindow/dialogs/ImageWindowChooser.h"

#include <QComboBox>

#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "stack/TStackImage.h"

bool IsTwoImageCandidate(const TImage& image)
{
    TImage& i = const_cast<TImage&>(image); // GetType is not const
    const std::uint32_t kind = i.GetType();
    return kind == TImage::kImageKind || kind == 'simg' || kind == TStackImage::kStackImageKind;
}

void TImageWindowChooser::Fill(QComboBox* box, const QWidget* startAt, bool (*accept)(const TImage&))
{
    fBox = box;
    fWindows.clear();
    if (!box)
        return;
    box->clear();
    if (!accept)
        accept = &IsTwoImageCandidate;
    int start = 0;
    for (TImageWindow* w : ImageWindowList()) {
        TImage* image = w ? w->Image() : nullptr;
        if (!image || !image->HasPixels() || !accept(*image))
            continue;
        if (w == startAt)
            start = int(fWindows.size());
        fWindows.append(w);
        box->addItem(w->windowTitle());
    }
    if (!fWindows.isEmpty())
        box->setCurrentIndex(start);
}

TImageWindow* TImageWindowChooser::ChosenWindow() const
{
    const int i = fBox ? fBox->currentIndex() : -1;
    if (i < 0 || i >= fWindows.size())
        return nullptr;
    return fWindows.at(i).data();
}

TImage* TImageWindowChooser::ChosenImage() const
{
    TImageWindow* w = ChosenWindow();
    return w ? w->Image() : nullptr;
}
