/*
 * Draws a volume as an 8-bit indexed texture in a 3D scatter graph and as three slice pictures,
 * both coloured through the table in fWorking. The texture levels live in fLevels; the timer
 * finishes the finer ones step by step and enables their buttons as they arrive. New black and
 * white levels reach the graph only with the next refill, such as UpdateVolume, while brightness,
 * contrast and colour changes just rebuild fWorking. Buffers and tables must be renewed before
 * RenderSlices, which reads both. Code that touches the volume item tests fItem first, as it stays
 * null without a graph or on OpenGL ES.
 */
#include "view3d/TImage3DVolumeDisplay.h"
#include "view3d/TImage3DVolumeDisplayWindow.h"

#include "app/floating/widgets/TColorTableDisplayFrame.h"
#include "stack/TImage3D.h"
#include "view3d/LeftDragRotation.h"

#include <QAbstractButton>
#include <QLabel>
#include <QOpenGLContext>
#include <QPixmap>
#include <QSlider>
#include <QTimer>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DInputHandler>
#include <QtDataVisualization/Q3DScatter>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QCustom3DLabel>
#include <QtDataVisualization/QCustom3DVolume>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>

// The volume is borrowed and must outlive this object; the window becomes its parent. The window's
// form, percents and output scale have to be ready beforehand, because this constructor calls back
// SetMaximumValue and SetMinimumValue and the first UpdateTableAlpha reads the output scale. While
// it runs, the window's own pointer to the renderer is not yet set.
TImage3DVolumeDisplay::TImage3DVolumeDisplay(Q3DScatter* graph, TImage3D* volume, TImage3DVolumeDisplayWindow* window)
    : QObject(window), fVolume(volume), fWindow(window), fGraph(graph),
      fLevels(std::make_unique<TVolumeTextureLevels>(*volume))
{
    fTimer = new QTimer(this);
    // With an interval of 0 the timer fires whenever the event loop has nothing else to do, so the
    // finer levels are built while the window stays responsive.
    fTimer->setInterval(0);
    for (int axis = 0; axis < 3; ++axis) {
        const int n = axis == 0 ? volume->Nx() : axis == 1 ? volume->Ny() : volume->Nz();
        fSliceIndex[axis] = n / 4;
    }
    ComputeLevelMap(fBrightness, fContrast, fMap);
    const TVolumeRange range = fLevels->DataRange();
    if (fWindow) {
        fWindow->SetMaximumValue(range.maximum);
        fWindow->SetMinimumValue(range.minimum);
    }
    BuildVolumeColorTables(fTable[0], fTable[1], fTable[2]);
    // fWorking needs colours already, since SetupGraph hands it to the volume item before
    // UpdateTableAlpha has put the real table together.
    fWorking = fTable[0];
    // The coarsest level there is, at once; the finer ones come with the timer.
    const int coarse = fLevels->CoarsestLevel();
    if (coarse >= 0)
        fLevels->FillWhole(coarse);
    SetupGraph();
    UpdateTableAlpha();
    connect(fTimer, &QTimer::timeout, this, &TImage3DVolumeDisplay::handleTimeout);
    fTimer->start();
}

TImage3DVolumeDisplay::~TImage3DVolumeDisplay()
{
    // The graph is its container's; only the timer ends here.
    fTimer->stop();
}

void TImage3DVolumeDisplay::SetupGraph()
{
    if (!fGraph)
        return;
    fGraph->activeTheme()->setType(Q3DTheme::ThemeQt);
    fGraph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
    fGraph->scene()->activeCamera()->setCameraPreset(Q3DCamera::CameraPresetFront);
    // Straight from the front the depth axis points at the viewer and all its
    // tick labels fall on one spot: the view starts turned a little to the
    // side and from above, so that they stand apart while x and y still read
    // as from the front.
    fGraph->scene()->activeCamera()->setCameraPosition(kStartTurnDegrees, kStartTiltDegrees);
    fGraph->setOrthoProjection(true);
    fGraph->activeTheme()->setBackgroundEnabled(false);
    fGraph->activeTheme()->setLabelBorderEnabled(false);
    // Turned by a left drag, as the iso-surface view is.
    auto* input = new TLeftDragRotation(fGraph);
    input->setZoomAtTargetEnabled(false);
    fGraph->addInputHandler(input);
    fGraph->setActiveInputHandler(input);
    fGraph->scene()->activeCamera()->setMaxZoomLevel(300.0f);
    const int n[3] = {fVolume->Nx(), fVolume->Ny(), fVolume->Nz()};
    QValue3DAxis* axes[3] = {fGraph->axisX(), fGraph->axisY(), fGraph->axisZ()};
    // One axis unit is one voxel, so the volume item below can be sized and placed in voxel
    // counts.
    for (int a = 0; a < 3; ++a) {
        axes[a]->setRange(0.0f, float(n[a]));
        axes[a]->setSegmentCount(5);
        // The tick labels turn to face the viewer: seen from the front, those
        // lying along x and z would otherwise be seen edge-on, squashed flat.
        axes[a]->setLabelAutoRotation(90.0f);
    }
    // With no current context desktop OpenGL is assumed; only a context known to be ES gets the
    // text label, and then fItem stays null.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context && context->isOpenGLES()) {
        auto* label = new QCustom3DLabel();
        label->setText(QStringLiteral("QCustom3DVolume is not supported with OpenGL ES2"));
        label->setPosition(QVector3D(0.0f, 0.5f, 0.0f));
        label->setPositionAbsolute(true);
        label->setScaling(QVector3D(1.5f, 1.5f, 0.0f));
        label->setFacingCamera(true);
        fGraph->addCustomItem(label);
        return;
    }
    fItem = new QCustom3DVolume();
    // The position is the item's centre and, with absolute scaling off, its size is in axis units:
    // for Nx = 200 a scaling of 200 at position 100 fills the x axis from 0 to 200.
    fItem->setScaling(QVector3D(float(n[0]), float(n[1]), float(n[2])));
    fItem->setPosition(QVector3D(float(n[0]) / 2, float(n[1]) / 2, float(n[2]) / 2));
    fItem->setScalingAbsolute(false);
    const int coarse = fLevels->CoarsestLevel();
    if (coarse >= 0)
        GiveTexture(coarse);
    fItem->setColorTable(fWorking);
    fItem->setSliceFrameGaps(QVector3D(0.01f, 0.01f, 0.01f));
    fItem->setSliceFrameThicknesses(QVector3D(0.0025f, 0.0025f, 0.0025f));
    fItem->setSliceFrameWidths(QVector3D(0.0025f, 0.0025f, 0.0025f));
    fItem->setDrawSliceFrames(false);
    UpdateSliceDisplay();
    fItem->setUseHighDefShader(true);
    fGraph->addCustomItem(fItem);
}

// The item takes ownership of the list passed to setTextureData, hence the plain new. It is a
// copy, so fLevels keeps its own buffer for the slice pictures and for later refills.
void TImage3DVolumeDisplay::GiveTexture(int level)
{
    if (!fItem || !fLevels->HasBuffer(level))
        return;
    const TVolumeLevelSize s = fLevels->Size(level);
    const std::vector<std::uint8_t>& b = fLevels->Buffer(level);
    auto* data = new QList<uchar>(b.begin(), b.end());
    fItem->setTextureDimensions(s.width, s.height, s.depth);
    fItem->setTextureFormat(QImage::Format_Indexed8);
    fItem->setTextureData(data);
}

// The radio buttons are the record of the chosen level. Low has no button here: it is what remains
// when neither finer one is checked. A result below 0 means there is no level to draw, and callers
// must test for it before they use Size or Buffer.
int TImage3DVolumeDisplay::CurrentLevel() const
{
    if (fMediumButton && fMediumButton->isChecked())
        return kVolumeMedium;
    if (fHighButton && fHighButton->isChecked())
        return kVolumeHigh;
    return fLevels->HasBuffer(kVolumeLow) ? kVolumeLow : fLevels->CoarsestLevel();
}

bool TImage3DVolumeDisplay::TimerActive() const { return fTimer->isActive(); }

void TImage3DVolumeDisplay::SetSliceLabels(QLabel* x, QLabel* y, QLabel* z)
{
    fSliceLabels[0] = x;
    fSliceLabels[1] = y;
    fSliceLabels[2] = z;
    RenderSlices();
}

// Set the sliders before the labels: SetSliceLabels draws its pictures at once, and a slider not
// yet set counts as 0. An axis of 100 voxels starts at 50.
void TImage3DVolumeDisplay::setSliceSliders(QSlider* sliderX, QSlider* sliderY, QSlider* sliderZ)
{
    fSliders[0] = sliderX;
    fSliders[1] = sliderY;
    fSliders[2] = sliderZ;
    const int n[3] = {fVolume->Nx(), fVolume->Ny(), fVolume->Nz()};
    for (int a = 0; a < 3; ++a)
        if (fSliders[a])
            fSliders[a]->setValue(n[a] / 2);
}

void TImage3DVolumeDisplay::SetBlackLevel(double value) { fLevels->SetBlackLevel(value); }
void TImage3DVolumeDisplay::SetWhiteLevel(double value) { fLevels->SetWhiteLevel(value); }

// Tables are numbered from 1 by the callers and from 0 in fTable, so table 3 becomes index 2.
void TImage3DVolumeDisplay::SelectColorTable(int table, bool enabled)
{
    if (!enabled)
        return;
    fCurrentBase = std::clamp(table, 1, 3) - 1;
    UpdateTableAlpha();
    RenderSlices();
}

void TImage3DVolumeDisplay::UpdateVolume()
{
    RebuildCurrentTexture();
    RenderSlices();
}

// An enabled button doubles as the mark that its level is finished, and that is what Tick is told.
// Medium leaves the timer running so that high can follow; high is the last and stops it. Without
// a medium button the mark could not be set, so the timer ends there.
void TImage3DVolumeDisplay::handleTimeout()
{
    const bool mediumShown = fMediumButton && fMediumButton->isEnabled();
    const bool highShown = fHighButton && fHighButton->isEnabled();
    switch (fLevels->Tick(mediumShown, highShown)) {
    case TVolumeTextureLevels::TickResult::Filled: break;
    case TVolumeTextureLevels::TickResult::MediumReady: {
        const TVolumeLevelSize s = fLevels->Size(kVolumeMedium);
        if (fMediumButton) {
            fMediumButton->setEnabled(true);
            fMediumButton->setText(QStringLiteral("Medium (%1x%2x%3)").arg(s.width).arg(s.height).arg(s.depth));
        } else {
            fTimer->stop();
        }
        break;
    }
    case TVolumeTextureLevels::TickResult::HighReady: {
        const TVolumeLevelSize s = fLevels->Size(kVolumeHigh);
        if (fHighButton) {
            fHighButton->setEnabled(true);
            fHighButton->setText(QStringLiteral("High (%1x%2x%3)").arg(s.width).arg(s.height).arg(s.depth));
        }
        fTimer->stop();
        break;
    }
    case TVolumeTextureLevels::TickResult::Stop: fTimer->stop(); break;
    }
}

// Switching radio buttons reports off for the old one and on for the new, and only the second
// counts. The new button is already checked when it reports, so CurrentLevel finds it. The slices
// follow because the same slider value falls on another texel in a texture of another size.
void TImage3DVolumeDisplay::ShowLevel(int level, bool enabled)
{
    if (!enabled || !fLevels->HasBuffer(level))
        return;
    if (fItem) {
        const TVolumeLevelSize s = fLevels->Size(level);
        fItem->setTextureDimensions(s.width, s.height, s.depth);
    }
    RebuildCurrentTexture();
    UpdateTableAlpha();
    RenderSlices();
}

void TImage3DVolumeDisplay::RebuildCurrentTexture()
{
    const int level = CurrentLevel();
    if (level < 0)
        return;
    fLevels->FillWhole(level);
    GiveTexture(level);
}

void TImage3DVolumeDisplay::setPreserveOpacity(bool enabled)
{
    if (!fItem)
        return;
    fItem->setPreserveOpacity(enabled);
    RenderSlices();
}

void TImage3DVolumeDisplay::adjustAlphaMultiplier(int value)
{
    if (!fItem)
        return;
    // Up to 100 the curve rises slowly to 1, then in steps of a half: 50 gives 50 / 300 = 0.17,
    // 100 gives 100 / 100 = 1, 101 gives 1 and 103 gives 2. The divisor is at least 100, as 125 -
    // value does not fall below 25 in this branch.
    const float multiplier = value <= 100 ? float(value) / float(4 * (125 - value)) : float(value - 99) * 0.5f;
    fItem->setAlphaMultiplier(multiplier);
    RenderSlices();
}

void TImage3DVolumeDisplay::setDrawSliceFrames(int enabled)
{
    if (fItem)
        fItem->setDrawSliceFrames(enabled != 0);
}

void TImage3DVolumeDisplay::setBrightnessValue(int value)
{
    fBrightness = value / 100.0;
    // The map comes before UpdateTableAlpha, which builds fWorking from it.
    ComputeLevelMap(fBrightness, fContrast, fMap);
    UpdateTableAlpha();
    RenderSlices();
}

void TImage3DVolumeDisplay::setContrastValue(int value)
{
    // After invertLUT the contrast in force may be negative, so it is passed along with the slider
    // value.
    fContrast = ContrastFromSlider(value, fContrast);
    ComputeLevelMap(fBrightness, fContrast, fMap);
    UpdateTableAlpha();
    RenderSlices();
}

// The slice pictures are not redrawn here: a click on the box also presses the window's Update
// button, which refills the texture and draws them.
void TImage3DVolumeDisplay::toggleTransparentBlackWhiteLevels(bool enabled)
{
    fTransparent = enabled;
    UpdateTableAlpha();
}

void TImage3DVolumeDisplay::setComplexDisplayMode(int mode)
{
    // Choosing the mode already in force would refill the whole texture for nothing.
    if (mode == fLevels->ComplexMode())
        return;
    fLevels->SetComplexMode(mode);
    RebuildCurrentTexture();
    UpdateTableAlpha();
    RenderSlices();
}

void TImage3DVolumeDisplay::invertLUT()
{
    fContrast = -fContrast;
    ComputeLevelMap(fBrightness, fContrast, fMap);
    UpdateTableAlpha();
    RenderSlices();
}

void TImage3DVolumeDisplay::resetLUT()
{
    // The map follows at the next brightness, contrast or invert change.
    fBrightness = 0.5;
    fContrast = 1.0;
}

void TImage3DVolumeDisplay::toggleShowGrid(int enabled)
{
    if (!fGraph)
        return;
    Q3DTheme* theme = fGraph->activeTheme();
    theme->setGridEnabled(enabled != 0);
    QColor c = theme->labelTextColor();
    // The axis numbers go with the grid by their alpha alone, so their colour survives until the
    // grid returns.
    c.setAlpha(enabled != 0 ? 255 : 0);
    theme->setLabelTextColor(c);
}

void TImage3DVolumeDisplay::outputColorTableChanged()
{
    ApplyColorTable();
    RenderSlices();
}

// The first base table stands in when there is no window, no scale, or a scale with fewer than 256
// colours.
const QList<QRgb>& TImage3DVolumeDisplay::OutputColours() const
{
    const TColorTableDisplayFrame* scale = fWindow ? fWindow->OutputScale() : nullptr;
    return scale && scale->ShownColors().size() >= 256 ? scale->ShownColors() : fTable[0];
}

void TImage3DVolumeDisplay::UpdateTableAlpha()
{
    SetTableAlpha(fTable[fCurrentBase], fTransparent);
    ApplyColorTable();
}

void TImage3DVolumeDisplay::ApplyColorTable()
{
    ApplyVolumeColorTable(fTable[fCurrentBase], OutputColours(), fMap, fWorking);
    if (fItem)
        fItem->setColorTable(fWorking);
}

void TImage3DVolumeDisplay::SetSlicing(int axis, bool on)
{
    fSliceOn[axis] = on;
    UpdateSliceDisplay();
}

void TImage3DVolumeDisplay::UpdateSliceDisplay()
{
    if (!fItem)
        return;
    // An index of -1 hides the plane of that axis. With only Y on, X and Z get -1 and Y its own
    // index; with none on, slice drawing is off and the whole volume shows.
    const bool any = fSliceOn[0] || fSliceOn[1] || fSliceOn[2];
    fItem->setDrawSlices(any);
    fItem->setSliceIndexX(any && !fSliceOn[0] ? -1 : fSliceIndex[0]);
    fItem->setSliceIndexY(any && !fSliceOn[1] ? -1 : fSliceIndex[1]);
    fItem->setSliceIndexZ(any && !fSliceOn[2] ? -1 : fSliceIndex[2]);
}

// Turns a slider value in voxels into a texel index of the current level, remembers it and redraws
// that axis's picture. A plane hidden by -1 stays hidden; the index kept in fSliceIndex is used
// when UpdateSliceDisplay shows it again.
void TImage3DVolumeDisplay::AdjustSlice(int axis, int value)
{
    const int level = CurrentLevel();
    if (level < 0)
        return;
    const TVolumeLevelSize s = fLevels->Size(level);
    const int n = axis == 0 ? fVolume->Nx() : axis == 1 ? fVolume->Ny() : fVolume->Nz();
    const int texture = axis == 0 ? s.width : axis == 1 ? s.height : s.depth;
    const int index = SliceTextureIndex(value, n, texture);
    if (index < 0)
        return;
    fSliceIndex[axis] = index;
    if (fItem) {
        if (axis == 0 && fItem->sliceIndexX() != -1)
            fItem->setSliceIndexX(index);
        if (axis == 1 && fItem->sliceIndexY() != -1)
            fItem->setSliceIndexY(index);
        if (axis == 2 && fItem->sliceIndexZ() != -1)
            fItem->setSliceIndexZ(index);
    }
    if (fSliceLabels[axis]) {
        const QImage picture = RenderVolumeSlice(fLevels->Buffer(level), s, axis, index, fWorking);
        fSliceLabels[axis]->setPixmap(QPixmap::fromImage(picture));
    }
}

void TImage3DVolumeDisplay::RenderSlices()
{
    for (int axis = 0; axis < 3; ++axis)
        AdjustSlice(axis, fSliders[axis] ? fSliders[axis]->value() : 0);
}
