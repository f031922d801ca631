/*
 * Draws quantified reflections and their symmetry mates over the transform and lets the user pick
 * them. The window supplies peak lists, from which the view builds its own, indexed by table row,
 * so a pick in the image and a click in the table refer to the same number. A pick also marks the
 * related reflections, using the window's selected setting and lattice. fPicked points into
 * fReflections, so it must be cleared whenever that list is replaced or dropped.
 */
#include "analysis/ui/symmetry/TFourierImageWidget.h"

#include <QFontMetricsF>
#include <QModelIndex>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryRelations.h"
#include "analysis/ui/symmetry/TCrystallographicFourierAnalysisWindow.h"
#include "core/Alerts.h"
#include "core/DrawingHelpers.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

namespace fourier_image_widget {

// Gives null for a null source, which is how a caller clears a list. The order is reversed on the
// way: a source holding rows 2, 1, 0 from its head becomes 0, 1, 2.
std::unique_ptr<TPeakList> ViewCopy(const TPeakList* source, TObjectHost* view, TRGBAColor colour)
{
    if (!source)
        return nullptr;
    // The window's lists hold the last table row first; the view's copy is
    // indexed by table row, so it is built up from the list's head.
    auto copy = std::make_unique<TPeakList>();
    copy->minima = source->minima;
    copy->snapToExtremum = source->snapToExtremum;
    for (int i = 0; i < source->GetCount(); ++i)
        copy->AddPeak(source->GetPeak(i));
    copy->SetDrawingArea(view);
    copy->markerShape = 2;
    copy->markerHalfSize = 3;
    copy->colour = colour;
    return copy;
}

void Deselect(TPeakList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i)
        list->GetPeak(i)->selected = false;
}

} // namespace fourier_image_widget

using namespace fourier_image_widget;

TFourierImageWidget::TFourierImageWidget(QWidget* parent)
    : TLatticeDefineImageWidget(parent)
{
    showLattice = true;
    logEverySpotCentre = true;
    frameColour = Qt::white;
}

TFourierImageWidget::~TFourierImageWidget() = default;

void TFourierImageWidget::SetReflectionPeaks(const TPeakList* peaks)
{
    // The pointer refers to a peak of the list about to be replaced, so it is cleared first.
    fPicked = nullptr;
    fReflections = ViewCopy(peaks, this, TRGBAColor{1, 1, 0, 1});
    fSelectedReflection = -1;
    update();
}

void TFourierImageWidget::SetSymmetryMatePeaks(const TPeakList* peaks)
{
    fMates = ViewCopy(peaks, this, TRGBAColor{0, 1, 1, 1});
    update();
}

// Clears the marks in both lists but leaves fSelectedReflection alone; a caller must set that
// index itself.
void TFourierImageWidget::DeselectReflections()
{
    Deselect(fReflections.get());
    Deselect(fMates.get());
    fPicked = nullptr;
}

void TFourierImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (!Host() || !Image())
        return;
    // A press picks a reflection only with tool 0, without Alt and once reflections exist.
    // Otherwise it belongs to the lattice tools of the base class.
    if (Host()->LatticeTool() != 0 || (event->modifiers() & Qt::AltModifier) || !fReflections) {
        TLatticeDefineImageWidget::mousePressEvent(event);
        return;
    }
    // Picking a reflection shows the transform in the image-control window,
    // as every other press on it does.
    FollowImageInControlWindow(Image(), false);
    QPointF at = event->position();
    ScreenToImage(at);
    // The conversion drops the fraction, so 12.7 becomes 12.
    const int p[2] = {int(at.x()), int(at.y())};
    TPeak* hit = fReflections->FindPeakNear(p);
    // A press beside the reflections ends the current selection and is then handled as an ordinary
    // press on the image.
    if (!hit) {
        if (fSelectedReflection >= 0) {
            DeselectReflections();
            update();
        }
        fSelectedReflection = -1;
        TLatticeDefineImageWidget::mousePressEvent(event);
        return;
    }
    int i = 0;
    // Finds the index of the hit by comparing pointers; that index is also its table row.
    while (i < fReflections->GetCount() && fReflections->GetPeak(i) != hit)
        ++i;
    AppendToLog(QString::asprintf("Peak Position # %d h,k = [%d,%d] at %.2f, %.2f  Value = %.0f\n", i, hit->h, hit->k,
                                  hit->x, hit->y, double(hit->value)));
    // A repeated press on the same reflection is logged again but changes nothing else.
    if (i == fSelectedReflection)
        return;
    if (fSelectedReflection >= 0)
        DeselectReflections();
    hit->selected = true;
    fSelectedReflection = i;
    fPicked = hit;
    // Works from fPicked, so it has to follow the assignment above.
    ShowSymmetryRelatedPeaks();
    update();
    if (fWindow)
        fWindow->SelectTableRow(i);
}

// Reports the picked reflection in the window and marks those related to it under the selected
// setting. It does nothing without a pick, a window, a lattice or a symbol.
void TFourierImageWidget::ShowSymmetryRelatedPeaks()
{
    if (!fPicked || !fWindow)
        return;
    // The reflections' own lattice, which outlives Delete Lattice.
    const TLattice* lattice = fWindow->ReflectionLattice() ? fWindow->ReflectionLattice() : Lattice();
    if (!lattice)
        return;
    const char* symbol = PlaneGroupSymbol(fWindow->SelectedPlaneGroup());
    if (!symbol)
        return;
    int hs[kMaxRelatedReflections], ks[kMaxRelatedReflections], codes[kMaxRelatedReflections], n = 0;
    const int h = fPicked->h, k = fPicked->k;
    GetSymmetryRelatedReflections(hs, ks, codes, h, k, &n, symbol);
    const TLattice& l = *lattice;
    const double g = l.VectorLength(h, k);
    // Both tables are indexed by the calibration code, and each d unit is the reciprocal of the g
    // unit. Code 4 with g = 0.25 reads 0.250 1/Ang and d = 4.000 Ang. A code outside 0 to 5 leaves
    // the units blank.
    static const char* const gUnits[6] = {"pixel", "Ang", "nm", "1/pixel", "1/Ang", "1/nm"};
    static const char* const dUnits[6] = {"1/pixel", "1/Ang", "1/nm", "pixel", "Ang", "nm"};
    const int code = l.calibrationUnit;
    const char* gu = code >= 0 && code < 6 ? gUnits[code] : "";
    const char* du = code >= 0 && code < 6 ? dUnits[code] : "";
    const QString text = QString::asprintf("[%d,%d] g = %.3f %s , d = %.3f %s : number of symmetry related peaks = %d",
                                           h, k, g, gu, g > 0.0 ? 1.0 / g : 0.0, du, n);
    fWindow->ShowInfoMessage(text.toLatin1().constData());
    for (int i = 0; i < n; ++i) {
        if (codes[i] == kRelationAbsent)
            continue;
        // The table's reflections are searched first, then the mates, and a new mate is made only
        // if neither list has these indices.
        if (TPeak* p = fReflections->FindPeakByIndices(hs[i], ks[i])) {
            p->selected = true;
        } else if (fMates) {
            if (TPeak* m = fMates->FindPeakByIndices(hs[i], ks[i])) {
                m->selected = true;
            } else {
                // The position is origin + h u + k v: with origin (256, 256), u = (10, 0), v = (0,
                // 12) and indices [2,-1] it is (276, 244).
                auto* added = new TPeak(hs[i] * l.u.x + l.origin.x + ks[i] * l.v.x,
                                        hs[i] * l.u.y + l.origin.y + ks[i] * l.v.y, 0.0f);
                added->h = hs[i];
                added->k = ks[i];
                added->selected = true;
                // The added peak stays in the mates after it is deselected, so a later pick finds
                // it by its indices and does not add it twice.
                fMates->AdoptPeak(added);
                added->selected = true;
            }
        }
    }
}

// Handles a click in the table. The row is used directly as an index into fReflections, so it is
// checked against the count; a click on the selected row does nothing.
void TFourierImageWidget::selectPeak(const QModelIndex& index)
{
    const int r = index.row();
    if (!fReflections || r < 0 || r >= fReflections->GetCount() || r == fSelectedReflection)
        return;
    if (fSelectedReflection >= 0)
        if (TPeak* old = fReflections->GetPeak(fSelectedReflection))
            old->selected = false;
    fReflections->GetPeak(r)->selected = true;
    fSelectedReflection = r;
    update();
    if (fWindow)
        fWindow->SelectTableRow(r);
}

void TFourierImageWidget::MarksReset()
{
    removeAnnotations();
    // The lists go together with the pointer and the index that refer to them, so no stale
    // selection is left for the next press.
    fReflections.reset();
    fMates.reset();
    fPicked = nullptr;
    fSelectedReflection = -1;
    SetObjectsShown(true);
}

// Mates are drawn over the reflections and the index labels last. Labels need the peaks to be
// shown as well.
void TFourierImageWidget::PaintOver(QPainter& painter)
{
    if (!fShowPeaks || !fReflections)
        return;
    fReflections->Draw(&painter);
    if (fMates)
        fMates->Draw(&painter);
    if (!fShowIndices)
        return;
    painter.setFont(IndexLabelFont());
    painter.setPen(QColor::fromRgbF(1, 0.5, 0, 1));
    for (const TIndexLabel& label : IndexLabels())
        painter.drawText(label.at, label.text);
}

// Places labels in table order and leaves out one that would overlap a label already accepted, so
// the earlier row wins.
std::vector<TFourierImageWidget::TIndexLabel> TFourierImageWidget::IndexLabels() const
{
    std::vector<TIndexLabel> labels;
    if (!fReflections)
        return labels;
    const double screenHalf = float(fReflections->markerHalfSize) * Zoom();
    const QFontMetricsF metrics(IndexLabelFont());
    const QRectF shown(rect());
    for (int i = 0; i < fReflections->GetCount(); ++i) {
        const TPeak* p = fReflections->GetPeak(i);
        QPointF at(p->x, p->y);
        ImageToScreen(at);
        // Moves the text clear of the marker: a half size of 3 at zoom 1.5 gives 4.5, cut to 4,
        // plus 2, so 6 to the right.
        at.rx() += int(screenHalf) + 2;
        // Only the starting point of the text is tested, so a label may run past the edge.
        if (!shown.contains(at))
            continue;
        TIndexLabel label{i, QString::asprintf("[%d,%d]", p->h, p->k), at, {}};
        label.box = metrics.tightBoundingRect(label.text).translated(at);
        if (std::none_of(labels.begin(), labels.end(), [&](const TIndexLabel& l) { return l.box.intersects(label.box); }))
            labels.push_back(std::move(label));
    }
    return labels;
}

// Starts from a size of 4 points times the zoom, so zoom 3 asks for 12, and reduces it until the
// widest label fits between neighbours. Sizes of 6 or less, or a lattice that gives no spacing,
// are used as they are.
QFont TFourierImageWidget::IndexLabelFont() const
{
    constexpr int kLeast = 6;
    QFont label = font();
    const int zoomed = std::max(1, RoundToInt(4.0 * Zoom()));
    label.setPointSize(zoomed);
    const TLattice* lattice = Lattice();
    if (!fReflections || fReflections->GetCount() == 0 || !lattice || !lattice->HasIndependentVectors() ||
        zoomed <= kLeast)
        return label;
    // The shortest step between reflections on screen, less the label's
    // offset from its reflection and a small gap.
    double step = std::numeric_limits<double>::infinity();
    // The diagonals count because one can be shorter than either vector: u = (10, 0) and v = (-8,
    // 6) are both 10 long, but their sum (2, 6) is about 6.3.
    for (const auto& [i, j] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, -1}})
        step = std::min(step, std::hypot(i * lattice->u.x + j * lattice->v.x, i * lattice->u.y + j * lattice->v.y));
    // With a step of 20, zoom 2 and a marker half size of 3 the room is 40 - (6 + 2) - 2 = 30.
    const double room = step * Zoom() - (int(fReflections->markerHalfSize * Zoom()) + 2) - 2;
    QString widest;
    const QFontMetricsF zoomedMetrics(label);
    for (int i = 0; i < fReflections->GetCount(); ++i) {
        const TPeak* p = fReflections->GetPeak(i);
        const QString text = QString::asprintf("[%d,%d]", p->h, p->k);
        if (zoomedMetrics.horizontalAdvance(text) > zoomedMetrics.horizontalAdvance(widest))
            widest = text;
    }
    for (int size = zoomed; size > kLeast; --size) {
        label.setPointSize(size);
        if (QFontMetricsF(label).horizontalAdvance(widest) <= room)
            return label;
    }
    // The least size is used even if the text does not fit; IndexLabels then leaves out labels
    // that collide.
    label.setPointSize(kLeast);
    return label;
}

void TFourierImageWidget::setGrayScale()
{
    if (Image()) {
        Image()->SetGrayScalePalette();
        update();
    }
}

void TFourierImageWidget::setBlackbody()
{
    if (Image()) {
        Image()->SetBlackBodyPalette();
        update();
    }
}

// Acts on the display objects, among them the refinement crosses; the reflection markers have
// their own switch in setPeaksDisplay.
void TFourierImageWidget::setAnnotationDisplay(bool on)
{
    SetObjectsShown(on);
    update();
}

void TFourierImageWidget::setPeaksDisplay(bool on)
{
    fShowPeaks = on;
    update();
}

void TFourierImageWidget::setLatticeDisplay(bool on)
{
    showLattice = on;
    update();
}

void TFourierImageWidget::showIndicies(bool on)
{
    fShowIndices = on;
    update();
}
