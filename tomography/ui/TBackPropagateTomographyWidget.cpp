/*
 * Handles the mouse and the painting of the tomography window's central view and of its depth
 * cross-sections. The peaks belong to the volume's list; the central view keeps only a pointer to
 * the selected one and a copy of its position, so that pointer has to be dropped before or
 * together with the peak. A press chooses, adds or deletes a peak, peakClicked chooses one from a
 * given position, and both announce the result through selectedPeak. The cross-section view only
 * reads the window's volume to place its marker line.
 */
#include "tomography/ui/TBackPropagateTomographyWidget.h"
#include "tomography/ui/TBackPropagateTomographyWindow.h"

#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/TMessage.h"
#include "core/Rounding.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "tomography/BackPropagation.h"
#include "tomography/VolumeCopies.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

TBackPropagateTomographyWidget::TBackPropagateTomographyWidget(TBackPropagateTomographyWindow* window)
    : TImageWidget(window), fWindow(window)
{
}

// The pointer is cleared even without a volume, as it would otherwise refer to a peak that is
// gone.
void TBackPropagateTomographyWidget::ClearPeakList()
{
    if (TImage3D* volume = Volume())
        volume->DeletePeakList();
    fSelectedPeak = nullptr;
}

void TBackPropagateTomographyWidget::paintEvent(QPaintEvent* event)
{
    TImage3D* volume = Volume();
    if (volume) {
        // The peak colours follow the palette: crosses that stand out from it.
        const TRGBAColor red{1, 0, 0, 1}, green{0, 1, 0, 1}, white{1, 1, 1, 1};
        switch (fWindow ? fWindow->CheckedPalette() : 0) {
        case kTomoGrayPalette: volume->SetPeakColors(red, green); break;
        case kTomoRainbowPalette: volume->SetPeakColors(red, red); break;
        case kTomoTemperaturePalette: volume->SetPeakColors(white, green); break;
        default: break;
        }
        // Without a window both switches are off, so no peaks are shown.
        volume->SetShowPeaks(fWindow && fWindow->IsChecked(kTomoShowPeaks));
        volume->SetCurrentSectionPeaksOnly(fWindow && fWindow->ShowPeaksAtCurrentDepth());
    }
    // The section image draws the volume's peaks over itself.
    TImageWidget::paintEvent(event);
}

QPointF TBackPropagateTomographyWidget::DrawnPeakPoint(const TPeak3D& peak) const
{
    QPointF p(RoundToInt(peak.x), RoundToInt(peak.y));
    ImageToScreen(p);
    return p;
}

void TBackPropagateTomographyWidget::mousePressEvent(QMouseEvent* event)
{
    TImageWidget::mousePressEvent(event);
    // Peaks react only to tool 0; with another tool the press ends with what the base class did.
    if (GetCurrentTool() != 0)
        return;
    if (ShownImage() && ImageWindowHooks().updateControlWindow)
        ImageWindowHooks().updateControlWindow(ShownImage(), true);
    TImage3D* volume = Volume();
    TListArray<TPeak3D>* peaks = volume ? volume->GetPeakList() : nullptr;
    if (!peaks || !fWindow || !fWindow->IsChecked(kTomoShowPeaks))
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const QPointF click = event->position();
    // This must be tested before Alt alone, which deletes the peak under the click.
    if ((mods & Qt::AltModifier) && (mods & Qt::ShiftModifier)) {
        // A new peak at the strongest voxel near the click, through four sections each way.
        QPointF p = click;
        ScreenToImage(p);
        fSelectedPeak = nullptr;
        TPeak3D* added = fWindow->Model()->AddPeakNear(p.x(), p.y(), volume->CurrentSection());
        if (added) {
            fSelectedPeak = added;
            fSelectedPosition = {added->x, added->y, added->z};
            emit selectedPeak(added);
        }
        update();
        return;
    }
    bool chosenNow = false;
    int number = 0;
    TPeak3D* hit = nullptr;
    for (int i = 0; i < peaks->GetCount() && !hit; ++i) {
        TPeak3D* peak = peaks->GetItem(i);
        // The count includes entries skipped below, so number - 1 is the peak's index in the list,
        // as the deletion needs.
        ++number;
        if (!peak || (volume->CurrentSectionPeaksOnly() && RoundToInt(peak->z) != volume->CurrentSection()))
            continue;
        const QPointF at = DrawnPeakPoint(*peak);
        // The first peak in list order within 6 pixels on both axes wins: for a click at x = 100,
        // a cross at 106.4 rounds to 106 and is hit, one at 106.5 rounds to 107 and is missed.
        if (std::fabs(click.x() - std::round(at.x())) <= 6 && std::fabs(click.y() - std::round(at.y())) <= 6)
            hit = peak;
    }
    if (hit) {
        if (mods & Qt::AltModifier) {
            // The selection is dropped before the list deletes the peak; hit itself is not used
            // after the deletion.
            if (hit == fSelectedPeak)
                fSelectedPeak = nullptr;
            const int index = number - 1;
            TMessage remove('dlte', const_cast<int*>(&index));
            peaks->HandleMessage(&remove);
            update();
        } else if (!hit->selected) {
            if (fSelectedPeak)
                fSelectedPeak->selected = false;
            hit->selected = true;
            fSelectedPeak = hit;
            chosenNow = true;
            // Choosing a peak moves it to whole voxel coordinates in the volume's own list, not
            // just in the log line.
            hit->x = RoundToInt(hit->x);
            hit->y = RoundToInt(hit->y);
            hit->z = RoundToInt(hit->z);
            AppendToLog(QString::asprintf("Peak # %d at (%.2f,%.2f,%.2f) Value = %.2f\n", number, hit->x, hit->y, hit->z,
                                          hit->value));
        } else {
            hit->selected = false;
            fSelectedPeak = nullptr;
        }
    }
    // Only a peak chosen by this very click survives here. A click on empty space, or the deletion
    // of another peak, ends the earlier selection, and listeners then receive null.
    if (fSelectedPeak && chosenNow) {
        fSelectedPosition = {fSelectedPeak->x, fSelectedPeak->y, fSelectedPeak->z};
    } else if (fSelectedPeak) {
        fSelectedPeak->selected = false;
        fSelectedPeak = nullptr;
    }
    emit selectedPeak(fSelectedPeak);
    update();
}

// Opens a separate copy of the volume under its own name, so the new window does not share this
// view's volume. If no copy can be made, the double click does nothing.
void TBackPropagateTomographyWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    TImage3D* volume = Volume();
    if (!volume) {
        TImageWidget::mouseDoubleClickEvent(event);
        return;
    }
    TImage3D* copy = CopyVolume(*volume);
    if (!copy)
        return;
    copy->SetName(QStringLiteral("BackProagatedExitWave"));
    if (copy->GetSectionImage())
        copy->GetSectionImage()->SetName(QStringLiteral("BackProagatedExitWave"));
    copy->Display();
}

void TBackPropagateTomographyWidget::peakClicked(FPoint3D position)
{
    TImage3D* volume = Volume();
    TListArray<TPeak3D>* peaks = volume ? volume->GetPeakList() : nullptr;
    if (!peaks) {
        ShowAlert("There are no peaks in the peaklist");
        return;
    }
    // Both points are compared on the screen, so the tolerance in x and y is in screen pixels,
    // while z is compared in sections, where a distance of exactly 5 already fails.
    QPointF at(position.x, position.y);
    ImageToScreen(at);
    TPeak3D* found = nullptr;
    peaks->ForEach([&](TPeak3D* peak) {
        // The loop visits the remaining peaks regardless, so this test is what keeps the first
        // match.
        if (found)
            return;
        QPointF p(peak->x, peak->y);
        ImageToScreen(p);
        if (std::fabs(p.x() - at.x()) <= 4 && std::fabs(p.y() - at.y()) <= 4 && std::fabs(peak->z - position.z) < 5)
            found = peak;
    });
    if (!found)
        return;
    found->x = RoundToInt(found->x);
    found->y = RoundToInt(found->y);
    found->z = RoundToInt(found->z);
    fSelectedPeak = found;
    fSelectedPosition = {found->x, found->y, found->z};
    emit selectedPeak(found);
    update();
}

int TCrossSectionImageWidget::MarkerRow() const
{
    const TImage* image = ShownImage();
    const TImage3D* volume = fWindow && fWindow->Model() ? fWindow->Model()->Volume() : nullptr;
    if (!image || !volume || volume->Nz() < 1)
        return -1;
    // A marked depth of -1 stands for no mark, and the current index is used instead. With an
    // image 200 rows high and 50 sections, depth 10 lies 40 rows below the top.
    const int d = fMarked.z != -1.0 ? RoundToInt(fMarked.z) : fCurrentIndex;
    const QRect r = ImageRect();
    return r.top() + RoundFloatToInt(float(d) * (float(r.height()) / float(volume->Nz())));
}

void TCrossSectionImageWidget::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the line lies over the image.
    TImageWidget::paintEvent(event);
    const int y = MarkerRow();
    if (y < 0)
        return;
    QPainter painter(this);
    QPen pen(QColor::fromRgbF(1, 0, 0, 1));
    pen.setWidth(2);
    painter.setPen(pen);
    const QRect r = ImageRect();
    painter.drawLine(r.left(), y, r.right(), y);
}
