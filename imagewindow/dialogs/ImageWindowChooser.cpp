/*
 * Fills a combo box with the open image windows that a command accepts and maps the chosen entry
 * back to its window. The box and the window list are filled in step, so one index serves both.
 * The helpers below build the captions, boxes and number fields of the dialogs that use the
 * chooser.
 */
#include "imagewindow/dialogs/ImageWindowChooser.h"
#include <cmath>
#include <QLineEdit>
#include <QLabel>
#include <QBoxLayout>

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

// May be called again, since it drops the earlier entries first. A null box leaves the chooser
// empty.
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
        // The size before appending is the index this window is about to get. If the second of
        // three windows is filtered out and startAt is the third, start becomes 1. A startAt that
        // is filtered out leaves the first entry current.
        if (w == startAt)
            start = int(fWindows.size());
        fWindows.append(w);
        box->addItem(w->windowTitle());
    }
    if (!fWindows.isEmpty())
        box->setCurrentIndex(start);
}

// An empty box has index -1, hence the range check. The box is held by plain pointer and must
// outlive the calls made here.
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

QComboBox* AddImageChooserBox(QBoxLayout* layout, const QString& label, const char* objectName, const char* labelName)
{
    auto* caption = new QLabel(label);
    if (labelName)
        caption->setObjectName(QLatin1String(labelName));
    layout->addWidget(caption);
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(objectName));
    layout->addWidget(box);
    return box;
}

QLineEdit* NamedNumberField(const char* name, const char* text)
{
    auto* e = new QLineEdit(QString::fromLatin1(text));
    e->setObjectName(QLatin1String(name));
    return e;
}

float NumberFieldValue(const QLineEdit* field)
{
    bool ok = false;
    const float v = field ? field->text().trimmed().toFloat(&ok) : 0.0f;
    return ok && std::isfinite(v) ? v : 0.0f;
}
