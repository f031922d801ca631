/*
 * Shows one analysis result at a time and decides from the name of its image what a left press
 * means. On the spectrum a press in pick mode goes to PlaceReflection, which swaps in a new circle
 * and notifies the window; with the pointer the base class takes the press and the window is told
 * which object is current. mResult is borrowed, so painting and mouse handling check it first, and
 * the window clears it before its results are freed.
 */
#include "analysis/ui/gpa/TGPImageWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "analysis/gpa/SpotCenter.h"
#include "analysis/ui/gpa/TGSelectionCircle.h"
#include "analysis/ui/gpa/TGeometricPhaseAnalysisWindow.h"
#include "analysis/ui/gpa/TGeometricPhaseImage.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectList.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"

const char* const kGeometricPhaseSelectionAlert =
    "The Selection Tool should be used on a Phase Image in order to refine the G-Vector";

namespace gp_image_widget {

constexpr int kRectangleTool = 2, kPolygonTool = 4, kOvalTool = 11;

bool IsSelectionTool(int tool) { return tool == kRectangleTool || tool == kPolygonTool || tool == kOvalTool; }

bool IsPhaseImageName(const QString& name)
{
    return name == QStringLiteral("Phase Image 1") || name == QStringLiteral("Phase Image 2");
}

} // namespace gp_image_widget

TGPImageWidget::TGPImageWidget(QWidget* parent) : TImageWidget(parent) {}

TGPImageWidget::~TGPImageWidget()
{
    // The circles belong to the display list; the window must not hear from
    // them any more.
    mG1Circle = mG2Circle = nullptr;
}

void TGPImageWidget::SetResultImage(TGeometricPhaseImage* result)
{
    mResult = result;
    if (!result || !result->mImage)
        return;
    SetImage(result->mImage, false);
    // Get returns null past the last overlay, which ends the loop.
    for (int i = 0; TObject* o = result->mOverlays->Get(i); ++i)
        o->SetDrawingArea(this);
    FollowImageInControlWindow(result->mImage, true);
}

void TGPImageWidget::PlaceReflection(int reflection, QPoint pixel)
{
    TImage* spectrum = mResult ? mResult->mImage : nullptr;
    if (!spectrum)
        return;
    TGSelectionCircle*& circle = reflection == 0 ? mG1Circle : mG2Circle;
    TGSelectionCircle* other = reflection == 0 ? mG2Circle : mG1Circle;
    if (circle) {
        TGSelectionCircle* old = circle;
        // The member is emptied before the removal, so nothing called from RemoveDisplayObject can
        // reach the old circle through it.
        circle = nullptr;
        RemoveDisplayObject(old);
    }
    FPoint centre{double(pixel.x()), double(pixel.y())};
    FindSpotCenter(*spectrum, centre, 3, 3);
    AppendToLog(QString::asprintf("\nCenter of spot is %.2f,%.2f\n", centre.x, centre.y));
    const float gx = float(centre.x) - float(spectrum->Width() / 2);
    const float gy = float(centre.y) - float(spectrum->Height() / 2);
    // Without another circle the radius is half the distance from the centre. Example: in a 256 x
    // 256 spectrum a spot at (168, 98) gives g = (40, -30), length 50 and radius 25. A second
    // circle takes the radius of the first, so both start equal.
    const float radius = other ? other->Radius() : 0.5f * std::sqrt(gx * gx + gy * gy);
    const QColor colour = reflection == 0 ? QColor::fromRgbF(1, 0, 0, 1) : QColor::fromRgbF(0, 0, 1, 1);
    circle = new TGSelectionCircle(float(centre.x), float(centre.y), radius, colour, this);
    circle->CreateInfo(reflection == 0 ? "G1" : "G2");
    // Set before the notification below, because the window reads mG for its Gx and Gy fields.
    circle->mG = FPoint{gx, gy};
    AddDisplayObject(circle);
    circle->ReportInfo();
    if (other)
        other->SetSelected(false);
    // The cast matters because the circle has two base classes and the window reads the payload
    // back as a TObject.
    NotifyListeners(reflection == 0 ? kG1Placed : kG2Placed, static_cast<TObject*>(circle));
    update();
}

void TGPImageWidget::mousePressEvent(QMouseEvent* event)
{
    using namespace gp_image_widget;
    if (!mResult || !mResult->mImage || event->button() != Qt::LeftButton) {
        if (mResult)
            TImageWidget::mousePressEvent(event);
        return;
    }
    FollowImageInControlWindow(mResult->mImage, false);
    const QString name = mResult->mImage->GetName();
    const int tool = GetCurrentTool();
    const bool spectrum = name == QStringLiteral("PowerSpectrum");
    const int pick = spectrum && mWindow ? mWindow->mPickMode : 0;
    QPoint pixel = event->position().toPoint();
    ScreenToImagePixel(pixel);
    if (spectrum) {
        if (pick == 1 || pick == 2) {
            PlaceReflection(pick - 1, pixel);
            return;
        }
        if (pick != 0)
            return;
        if (IsSelectionTool(tool)) {
            ShowAlert(kGeometricPhaseSelectionAlert);
            return;
        }
        TImageWidget::mousePressEvent(event);
        // Whatever object is current is reported, not just a circle; the window compares it with
        // its two circles and ignores the rest.
        if (TObject* current = CurrentObject())
            NotifyListeners(TGSelectionCircle::kUpdateMessage, current);
        return;
    }
    if (IsSelectionTool(tool) && !IsPhaseImageName(name)) {
        ShowAlert(kGeometricPhaseSelectionAlert);
        return;
    }
    TImageWidget::mousePressEvent(event);
}

void TGPImageWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (mResult)
        TImageWidget::mouseDoubleClickEvent(event);
}

void TGPImageWidget::paintEvent(QPaintEvent* event)
{
    if (!mResult || !mResult->mImage) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        return;
    }
    const QString name = mResult->mImage->GetName();
    const bool spectrum = name == QStringLiteral("PowerSpectrum");
    for (TGSelectionCircle* c : {mG1Circle, mG2Circle})
        if (c)
            c->SetHidden(!spectrum);
    // The refinement area is drawn (and kept) on the phase images only.
    TObject* selection = fSelection;
    if (!gp_image_widget::IsPhaseImageName(name))
        fSelection = nullptr;
    TImageWidget::paintEvent(event);
    // Put back at once, so the selection outlives the display of other images and is there again
    // when a phase image returns.
    fSelection = selection;
    if (mResult->mOverlays->GetCount() > 0) {
        QPainter painter(this);
        painter.setClipRect(ImageRect());
        for (int i = 0; TObject* o = mResult->mOverlays->Get(i); ++i)
            o->Draw(&painter);
    }
}
