/*
 * Draws, zooms and tiles a simulated picture and rebuilds it from its own live simulation. A
 * recalculation goes through fLive, then RebuildFromLive swaps the pixels and replays scale and
 * tiling; microscope and thickness changes end in Rename, tilt changes do not. PrepareLive has to
 * succeed first, as fLive is null until then. fDisplayRect holds fRect as edges, so methods here
 * that change fRect call TakeDisplayRect afterwards. The callbacks to the window layer sit in one
 * static record shared by all pictures.
 */
#include "simulation/engine/TSImage.h"

#include <cmath>
#include <cstdio>

#include <QColor>
#include <QPainter>

#include "core/Rounding.h"
#include "image/ImageSeams.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace TSImageHelpers {

TSImageSeams& Seams()
{
    // Built on the first call, so the record is usable whatever the order in which static objects
    // of other source files are set up.
    static TSImageSeams seams;
    return seams;
}

// Half away from zero, as the display rectangle is rounded.
int RoundAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace TSImageHelpers

void SetSImageSeams(const TSImageSeams& seams) { TSImageHelpers::Seams() = seams; }
const TSImageSeams& SImageSeams() { return TSImageHelpers::Seams(); }

TSImage::TSImage(const TArray& array, float cellAngle) : TImage(array, cellAngle)
{
    SetType(kSImageKind);
    SetUnitTexts(QStringLiteral("Angstrom"), QStringLiteral("Angstrom"));
    SetCalibrationUnit(kUnitAngstrom);
    SetSurveyMode(kEntireImage);
    TakeDisplayRect();
    ComputeAspect();
}

TSImage::TSImage(const TSImage& source, const QRect* region)
    : TImage(source, region), fTileX(source.fTileX), fTileY(source.fTileY), fScaleFactor(source.fScaleFactor),
      fDisplayRect(source.fDisplayRect), fOverlay(source.fOverlay)
{
    // A copy never shares the source's live simulation or overlay specimen.
    SetType(kSImageKind);
    SetSurveyMode(kEntireImage);
    ComputeAspect();
}

TSImage::~TSImage()
{
    // The callback runs while fLive still exists, so its receiver can still reach Live() and
    // LiveMicroscope() to let go of them. A picture without a live copy goes unannounced.
    if (fLive && SImageSeams().imageGoing)
        SImageSeams().imageGoing(this);
    fLive.reset();
}

void TSImage::TakeDisplayRect()
{
    // The far edges come from left plus width because QRect::right() and bottom() name the last
    // pixel inside: left 10 and width 100 give 110 here, where right() gives 109.
    fDisplayRect.left = fRect.left();
    fDisplayRect.top = fRect.top();
    fDisplayRect.right = fRect.left() + fRect.width();
    fDisplayRect.bottom = fRect.top() + fRect.height();
}

void TSImage::ComputeAspect()
{
    fAspectRatio = fPhysicalWidth > 0 ? fPhysicalHeight / fPhysicalWidth : 1.0f;
}

void TSImage::Draw(QPainter* painter)
{
    TImage::Draw(painter);
    if (fOverlay)
        DrawAtomOverlay(painter);
}

void TSImage::Offset(int dx, int dy)
{
    TImage::Offset(dx, dy);
    TakeDisplayRect();
}

bool TSImage::MouseDoubleClick(QMouseEvent* event, int tool)
{
    // An installed callback takes over completely, and its answer is passed on unchanged.
    // Otherwise a double click with tool 0 opens a duplicate, which has no live simulation.
    if (fDoubleClickCallback)
        return fDoubleClickCallback(this, event, tool);
    if (tool != 0)
        return true;
    if (auto* copy = dynamic_cast<TSImage*>(Clone())) {
        copy->SetName(GetName());
        copy->Display(nullptr, nullptr);
    }
    return false;
}

// Scales about the centre. The new height comes from the new width and the aspect ratio, not from
// the old height, so repeated zooms do not add up rounding errors in the proportions. A 100 by 50
// rectangle at 0,0 with aspect 0.5 and factor 2 has its centre at 50,25 and becomes 200 by 100 at
// -50,-25.
void TSImage::Zoom(float factor)
{
    ComputeAspect();
    TakeDisplayRect();
    fZoom *= factor;
    const double cx = (fDisplayRect.left + fDisplayRect.right) / 2.0;
    const double cy = (fDisplayRect.top + fDisplayRect.bottom) / 2.0;
    const double w = (fDisplayRect.right - fDisplayRect.left) * factor;
    const double h = w * fAspectRatio;
    using TSImageHelpers::RoundAway;
    const int left = RoundAway(cx - w / 2), right = RoundAway(cx + w / 2);
    const int top = RoundAway(cy - h / 2), bottom = RoundAway(cy + h / 2);
    fRect = QRect(left, top, right - left, bottom - top);
    TakeDisplayRect();
}

void TSImage::GetDescription(char* text)
{
    if (!fInfo) {
        text[0] = 0;
        return;
    }
    // The limit matches the 256 bytes the caller must supply; a longer name is cut and the text
    // still ends in a zero.
    std::snprintf(text, 256, "%s:\nWidth=%d\nHeight=%d", fInfo->GetName(), fWidth, fHeight);
}

TObject* TSImage::Clone()
{
    return new TSImage(*this);
}

void TSImage::RebuildDisplay(bool updateRange)
{
    TImage::RebuildDisplay(updateRange);
    TakeDisplayRect();
}

bool TSImage::ScaleBy(float factor)
{
    const bool ok = TImage::ScaleBy(factor);
    // Recorded on success alone, because RebuildFromLive replays this factor, like the tile counts
    // below, on freshly computed pixels.
    if (ok)
        fScaleFactor = factor;
    return ok;
}

bool TSImage::Tile(int nx, int ny)
{
    const bool ok = TImage::Tile(nx, ny);
    if (ok) {
        fTileX = nx;
        fTileY = ny;
    }
    return ok;
}

void TSImage::DrawImage(QPainter* painter, const TIntRect* source, const TIntRect* target, bool overlay)
{
    TImage::DrawImage(painter, source, target, overlay);
    if (overlay)
        DrawAtomOverlay(painter);
}

void TSImage::DrawImage(QPainter* painter, const TIntRect* target, bool overlay)
{
    TImage::DrawImage(painter, target, false);
    if (target) {
        fDisplayRect.left = target->left;
        fDisplayRect.top = target->top;
        fDisplayRect.right = target->right;
        fDisplayRect.bottom = target->bottom;
    }
    if (overlay)
        DrawAtomOverlay(painter);
}

void TSImage::ReplacePixels(const TArray& array, float cellAngle)
{
    // Has to come first: the rectangle and the physical size below are taken from the new fWidth
    // and fHeight.
    AdoptPixelArray(new TArray(array));
    fCellAngle = cellAngle;
    fRect = QRect(0, 0, fWidth, fHeight);
    TakeDisplayRect();
    ReleaseDisplayArray();
    fFixedLevels = false;
    fRealSpace = true;
    fFourier = false;
    fXScale = fYScale = 1.0f;
    // One unit per pixel until the caller knows better; RebuildFromLive puts the live simulation's
    // physical size in its place.
    fPhysicalWidth = float(fWidth);
    fPhysicalHeight = float(fHeight);
    ComputeAspect();
    fScaleFactor = 1.0f;
}

void TSImage::DrawAtomOverlay(QPainter* painter)
{
    if (!painter)
        return;
    const TSImageSeams& seams = SImageSeams();
    // A tile count of zero asks the palette for the number of unit cells; if it declines, both
    // counts stay as they are.
    if (fTileX == 0 && seams.paletteUnitCells) {
        int nx = 1, ny = 1;
        if (seams.paletteUnitCells(nx, ny)) {
            fTileX = nx;
            fTileY = ny;
        }
    }
    if (!fOverlaySpecimen && seams.currentSimulation) {
        if (TSimulation* sim = seams.currentSimulation())
            fOverlaySpecimen = sim->mSpecimen;
    }
    const TSpecimen* s = fOverlaySpecimen;
    if (!s || !s->atoms || fPhysicalWidth <= 0 || fPhysicalHeight <= 0)
        return;
    const int left = fRect.left(), top = fRect.top();
    const int width = fRect.width(), height = fRect.height();
    // Pixels per physical unit: 400 pixels across a width of 20 give 20.
    const double sx = width / double(fPhysicalWidth), sy = height / double(fPhysicalHeight);
    const float gammaDeg = float(s->gamma * 180.0 / 3.14159265358979323846);
    // In an oblique cell the slanting axis leaves part of the picture uncovered, so one more cell
    // is drawn in both directions. The loops also include their upper bound, which repeats atoms
    // at coordinate 0 on the far edge: 2 tiles run over 0 to 2 at 90 degrees and 0 to 3 at 120.
    // The range tests drop what falls outside.
    const int extra = std::fabs(gammaDeg - 90.0f) > 0.1f ? 1 : 0;
    const TVector& A1 = s->cellVectorA;
    const TVector& A2 = s->cellVectorB;
    const TVector& A3 = s->cellVectorC;
    painter->save();
    QPen pen = painter->pen();
    for (int i = 0; i <= fTileX + extra; ++i) {
        for (int j = 0; j <= fTileY + extra; ++j) {
            for (int n = 0; n < s->atomCount; ++n) {
                const TAtom& atom = s->atoms[n];
                // Written as a negation so that a NaN occupancy is skipped too.
                if (!(atom.occupancy > 0))
                    continue;
                const double X = (i + atom.x) * A1.x + (j + atom.y) * A2.x + atom.z * A3.x;
                const double Y = (i + atom.x) * A1.y + (j + atom.y) * A2.y + atom.z * A3.y;
                if (X > fPhysicalWidth || Y > fPhysicalHeight)
                    continue;
                int px = TSImageHelpers::RoundAway(X * sx);
                // An oblique axis can carry an atom past the left edge; the picture repeats, so it
                // reappears one width to the right, -30 becoming 370 at width 400.
                if (px < 0)
                    px += width;
                px += left;
                // Specimen Y grows upwards and screen y downwards, so Y = 0 lands on the bottom
                // edge.
                const int py = top + height - TSImageHelpers::RoundAway(Y * sy);
                if (px < left || px > left + width || py < top || py > top + height)
                    continue;
                // Atoms are drawn at half their radius: 1.5 at 20 pixels per unit gives r = 15, a
                // circle 30 pixels across.
                const int r = int(atom.radius * 0.5 * sx);
                pen.setColor(QColor::fromRgbF(atom.color.red / 65535.0f, atom.color.green / 65535.0f,
                                              atom.color.blue / 65535.0f, 1.0f));
                painter->setPen(pen);
                painter->drawEllipse(QRect(px - r, py - r, 2 * r, 2 * r));
            }
        }
    }
    painter->restore();
}

bool TSImage::PrepareLive(const TSimulation& simulation, QString& error)
{
    TLiveSource source;
    source.kind = fInfo ? fInfo->GetKind() : kRecordPlain;
    const QString name = fInfo ? QString::fromUtf8(fInfo->GetName()) : QString();
    if (auto* image = dynamic_cast<TImageInfo*>(fInfo)) {
        source.index = image->index;
        source.mode = LiveModeForThicknessChange(kRecordImage, name);
    } else if (auto* wave = dynamic_cast<TExitWaveInfo*>(fInfo)) {
        source.index = wave->index;
        source.thickness = wave->thickness;
        source.mode = LiveModeForThicknessChange(kRecordExitWave, name);
    } else {
        source.mode = 0;  // nothing this picture shows can be recomputed
    }
    source.name = name;
    auto live = std::make_unique<TLiveImage>();
    // Prepared in a local object, so a failure leaves an earlier live copy and its microscope
    // pointer in place.
    if (!live->Prepare(simulation, source, error))
        return false;
    fLive = std::move(live);
    // This pointer belongs to the live copy and has to be taken anew whenever fLive is replaced.
    fLiveMicroscope = fLive->Microscope();
    ComputeAspect();
    return true;
}

void TSImage::RebuildFromLive()
{
    const TArray& result = fLive->Result();
    // Only a result of the simulation's own size replaces the pixels.
    const TSimulation* sim = fLive->Simulation();
    if (!sim || result.Width() != sim->mSamplingWidth || result.Height() != sim->mSamplingHeight)
        return;
    // Saved up front because ReplacePixels resets the rectangle and the scale factor.
    const QRect kept = fRect;
    const float factor = fScaleFactor;
    const int nx = fTileX, ny = fTileY;
    ReplacePixels(result, fLive->CellAngle());
    fPhysicalWidth = float(fLive->PhysicalWidth());
    fPhysicalHeight = float(fLive->PhysicalHeight());
    SetScale(fPhysicalWidth / float(fWidth), fPhysicalHeight / float(fHeight));
    const bool tile = nx > 0 && ny > 0 && (nx != 1 || ny != 1);
    const bool scale = factor > 0 && factor != 1.0f;
    // Shrinking goes before tiling to keep the intermediate picture small: 512 pixels at 0.5 with
    // 4 cells pass through 256 to 1024, where tiling first would pass through 2048. In the other
    // cases tiling comes first.
    if (scale && factor < 1.0f) {
        ScaleBy(factor);
        if (tile)
            Tile(nx, ny);
    } else {
        if (tile)
            Tile(nx, ny);
        if (scale)
            ScaleBy(factor);
    }
    AdjustAngle();
    AdjustSampling();
    FlipVertical();
    // The picture keeps its place and size on screen instead of the rectangle at 0,0 that
    // ReplacePixels set.
    fRect = kept;
    TakeDisplayRect();
    ComputeAspect();
    TImage::RebuildDisplay(true);
    if (fWindow)
        Redraw();
}

void TSImage::Rename()
{
    // Called after a successful recalculation, so fLive is set. The record's values are brought up
    // to date together with the name; an exit wave takes a thickness but no focus.
    const QString name = fLive->Name();
    if (auto* image = dynamic_cast<TImageInfo*>(fInfo)) {
        image->focus = fLive->Focus();
        image->thickness = fLive->Thickness();
    } else if (auto* wave = dynamic_cast<TExitWaveInfo*>(fInfo)) {
        wave->thickness = fLive->Thickness();
    }
    if (fInfo) {
        fInfo->SetName(name.toUtf8().constData());
        SetInfo(fInfo);  // the information window shows the new name
    }
    SetName(name);
}

bool TSImage::RecalculateForMicroscope(QString& error)
{
    if (!fLive) {
        error = QStringLiteral("The image has no live simulation");
        return false;
    }
    if (!fLive->RecalculateForMicroscope(error))
        return false;
    RebuildFromLive();
    Rename();
    return true;
}

bool TSImage::RecalculateForThickness(float thickness, QString& error)
{
    if (!fLive) {
        error = QStringLiteral("The image has no live simulation");
        return false;
    }
    if (!fLive->RecalculateForThickness(thickness, error))
        return false;
    RebuildFromLive();
    Rename();
    return true;
}

bool TSImage::RecalculateForTilt(const double tilt[4], QString& error)
{
    if (!fLive) {
        error = QStringLiteral("The image has no live simulation");
        return false;
    }
    if (!fLive->RecalculateForTilt(tilt[0], tilt[1], tilt[2], tilt[3], error))
        return false;
    RebuildFromLive();
    return true;
}

bool ShowLiveMicroscopeControlWindow(TImage* image, QString& error)
{
    auto* simage = dynamic_cast<TSImage*>(image);
    if (!simage)
        return false;
    const TSImageSeams& seams = SImageSeams();
    // An existing live copy is reused, with the changes already made in it. Of the ways to return
    // false, PrepareLive's failure is the one that can fill in the message.
    if (!simage->Live()) {
        TSimulation* current = seams.currentSimulation ? seams.currentSimulation() : nullptr;
        if (!current)
            return false;
        if (!simage->PrepareLive(*current, error))
            return false;
    }
    if (seams.showLiveControl)
        seams.showLiveControl(simage);
    return true;
}
