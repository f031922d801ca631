/*
 * Shows one z section of a volume by pointing the image's pixel array at the volume's own memory,
 * so paging changes an address and copies no pixels. ViewSection does that pointing, and the
 * paging keys ask the volume for another section before the display is rebuilt. Image and volume
 * hold pointers to each other, which is why the destructor lets go of the borrowed buffer and
 * clears the links before it deletes the volume. Both drawing paths finish with the volume's
 * peaks, so the marks lie on top of the section.
 */
#include "stack/TSectionImage.h"

#include <QPainter>
#include <QKeyEvent>
#include <cstdio>

#include "core/Rounding.h"
#include "core/TObjectInfo.h"
#include "image/ImageEventSeams.h"
#include "image/ImageSeams.h"
#include "stack/PagingKeys.h"
#include "stack/StackSeams.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"

#include <memory>

// The base gets a null data pointer; ViewSection attaches the volume's memory. Section index 0 is
// named "Image3D Section 1".
TSectionImage::TSectionImage(TImage3D* volume, int width, int height, PixelDataType type, float cellAngle)
    : TImage(width, height, type, nullptr, cellAngle), fVolume(volume)
{
    SetType(kSectionKind);
    SetCalibrationUnit(volume->UnitCode());
    SetScale(volume->SamplingX(), volume->SamplingY());
    UpdateUnitStrings();
    char name[64];
    std::snprintf(name, sizeof name, "Image3D Section %d", volume->CurrentSection() + 1);
    CreateInfo(name);
}

TSectionImage::~TSectionImage()
{
    // The storage is the volume's: never freed with the image.
    if (fArray)
        fArray->DetachExternalBuffer();
    // fVolume is cleared and the volume told to forget this image before the delete, so no link
    // between the two is left to follow while the volume is destroyed.
    if (TImage3D* volume = fVolume) {
        fVolume = nullptr;
        volume->ForgetSectionImage();
        delete volume;
    }
}

void TSectionImage::ViewSection(int z)
{
    if (!fVolume || !fArray)
        return;
    TArray3D* data = fVolume->GetData();
    // z is passed on unchecked, so callers must give a section the volume has.
    fArray->AttachExternalBuffer(data->Section(z), data->Nx(), data->Ny(), data->IsComplex());
    fArray->SetStorage(fVolume->IsRealSpace() ? 0 : 1);
    // The array object stays the same while its pixels change, so values cached for the previous
    // section must go.
    fArray->ResetCaches();
    SyncWithArray();
}

void TSectionImage::Display(TObjectHost* window, const TIntRect* rect)
{
    if (!fVolume)
        return;
    SetWindowTagStart(fVolume->WindowTag());
    fVolume->SetCurrentImage(fVolume->CurrentSection());
    TImage::Display(window, rect);
    // The window is known once the base class has displayed the image. The qualified call runs
    // TObject's version even if TImage3D overrides it.
    fVolume->TObject::SetWindow(GetWindow());
}

void TSectionImage::Draw(QPainter* painter)
{
    TImage::Draw(painter);
    DrawPeaks(painter);
}

void TSectionImage::DrawImage(QPainter* painter, const TIntRect* source, const TIntRect* target, bool fit)
{
    TImage::DrawImage(painter, source, target, fit);
    DrawPeaks(painter);
}

void TSectionImage::DrawPeaks(QPainter* painter)
{
    if (!fVolume || !fVolume->ShowsPeaks() || !fVolume->GetPeakList() || !painter)
        return;
    auto colour = [](const TRGBAColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue, 1.0f); };
    QPen pen(colour(fVolume->PeakColor()));
    pen.setWidth(2);
    painter->setPen(pen);
    TListArray<TPeak3D>* peaks = fVolume->GetPeakList();
    const int n = peaks->GetCount();
    for (int i = 0; i < n; ++i) {
        const TPeak3D* peak = peaks->GetItem(i);
        if (!peak)
            continue;
        // Peaks have fractional positions: one at z = 4.8 belongs to section index 5, which the
        // user sees as section 6.
        const int X = RoundToInt(peak->x), Y = RoundToInt(peak->y), Z = RoundToInt(peak->z);
        if (fVolume->CurrentSectionPeaksOnly() && Z != fVolume->CurrentSection())
            continue;
        QPointF p(X, Y);
        ObjectToScreen(p);
        // The arms are measured after the conversion to screen coordinates, so a cross keeps its
        // size at every zoom.
        painter->drawLine(QPointF(p.x() - 3, p.y()), QPointF(p.x() + 3, p.y()));
        painter->drawLine(QPointF(p.x(), p.y() - 3), QPointF(p.x(), p.y() + 3));
        if (peak->selected) {
            QPen frame(colour(fVolume->SelectedPeakColor()));
            frame.setWidth(3);
            painter->setPen(frame);
            painter->drawRect(QRect(int(p.x() - 6), int(p.y() - 6), 12, 12));
            // Back to the peak pen, or the crosses after a selected peak would take its frame
            // colour.
            painter->setPen(pen);
        }
    }
    QPen black(Qt::black);
    black.setWidth(1);
    painter->setPen(black);
}

void TSectionImage::GetDescription(char* text)
{
    // Kept in a variable because constData points into it during the formatting. The caller's
    // buffer must hold 256 bytes; longer text is cut.
    const QByteArray latin = GetName().toLatin1();
    std::snprintf(text, 256, "Image3D Section %d\n%s\nWidth=%d, Height=%d\nDepth=%d",
                  fVolume ? fVolume->CurrentSection() + 1 : 1, latin.constData(), Width(), Height(),
                  fVolume ? fVolume->Nz() : 1);
}

TObject* TSectionImage::Clone()
{
    auto* copy = new TImage(Width(), Height(), IsComplex() ? kPixelComplex32 : kPixelFloat32, GetData(),
                            CellAngle());
    copy->SetCalibrationUnit(GetCalibrationUnit());
    // Scale is length per pixel: 128 pixels spanning 64 units give 0.5.
    copy->SetScale(PhysicalWidth() / float(Width()), PhysicalHeight() / float(Height()));
    copy->UpdateUnitStrings();
    return copy;
}

TObjectInfo* TSectionImage::CreateInfo(const char* name)
{
    SetInfo(new TObjectInfo(name));
    return GetInfo();
}

bool TSectionImage::ContextMenu(QContextMenuEvent* event)
{
    if (fContextMenuCallback)
        return fContextMenuCallback(this, event);
    if (!fWindow)
        return false;
    const TStackMenuHandlers& h = StackMenuHandlers();
    return h.sectionImageMenu && h.sectionImageMenu(this, event);
}

bool TSectionImage::KeyDown(QKeyEvent* event)
{
    if (fKeyCallback)
        return fKeyCallback(this, event);
    if (HandleSelectionKey(*this, event))
        return true;
    const int step = PagingStep(event->key());
    if (step == 0 || !fVolume || fVolume->Nz() <= 0)
        return false;
    fVolume->SetCurrentImage(PagedIndex(fVolume->CurrentSection(), step, fVolume->Nz()));
    RebuildDisplay(true);
    if (StackMenuHandlers().showInfo)
        StackMenuHandlers().showInfo(this);
    if (ImageWindowHooks().updateControlWindow)
        ImageWindowHooks().updateControlWindow(this, true);
    return true;
}

bool TSectionImage::MouseDoubleClick(QMouseEvent*, int tool)
{
    constexpr int kPointerTool = 0;
    constexpr std::uint32_t kSimulationDisplayKind = 'dspl';
    const TImageEventHooks& h = ImageEventHooks();
    if (tool != kPointerTool || !fVolume || !fWindow || !h.windowKind || h.windowKind(fWindow) != kSimulationDisplayKind)
        return false;
    auto stack = std::make_unique<TImageStack>(fVolume);
    // An empty stack opens no window and is freed here.
    if (stack->GetCount() > 0) {
        stack->SetCurrentImage(0);
        ShowNewImageStack(std::move(stack), fVolume->GetName());
    }
    return false;
}
