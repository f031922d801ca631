/*
 * Opens windows that draw one iso-surface of a volume, each from a private copy handed to a
 * GL_Widget. The view works on the copy that fVolume owns, so the copy is made first and the
 * destructors delete the view first. Place decides between view and notice: without OpenGL the
 * view still exists but has no parent and is not shown. A null fView means that there was no
 * volume to draw, which a label then tells the user.
 */
#include "view3d/ThresholdSurfaceWindows.h"
#include "view3d/GraphPictures.h"
#include "view3d/IsoSurfaceViews.h"
#include "view3d/TSurfaceWindow.h"

#include "app/window/WindowRegistry.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "tomography/VolumeCopies.h"

#include <QLabel>

namespace threshold_windows {

// The view as central widget, or a notice where OpenGL is missing (the view,
// made without a parent there, is never shown: an OpenGL child, even hidden,
// makes the window composite through OpenGL).
QWidget* ViewParent(QWidget* window) { return CanShowSurfaceGraph() ? window : nullptr; }


// setCentralWidget gives the view to the window. In the notice case the view keeps no parent, so
// the window's destructor is what frees it.
void Place(TWindow* window, GL_Widget* view)
{
    if (CanShowSurfaceGraph()) {
        window->setCentralWidget(view);
        return;
    }
    auto* notice = new QLabel(QStringLiteral("The iso-surface view needs OpenGL, which this display does not offer."),
                              window);
    notice->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(notice);
}

} // namespace threshold_windows

using namespace threshold_windows;

T3DSurfaceWindow::T3DSurfaceWindow(TImage3D* volume, const QColor& colour)
{
    Construct(volume ? CopyVolume(*volume) : nullptr, volume ? volume->GetName() : QString(), colour);
}

T3DSurfaceWindow::T3DSurfaceWindow(TImageStack* stack, const QColor& colour)
{
    Construct(VolumeFromStack(stack), stack ? stack->GetName() : QString(), colour);
}

// Shared by both constructors and takes ownership of the volume passed in, which may be null. The
// window is shown from here, so callers get it already visible.
void T3DSurfaceWindow::Construct(TImage3D* volume, const QString& name, const QColor& colour)
{
    fVolume.reset(volume);
    SetKind(kKind);
    SetTitle(QStringLiteral("3D Surface of ") + name);
    if (fVolume) {
        fView = new GL_Widget(fVolume.get(), ViewParent(this), colour);
        Place(this, fView);
    } else {
        setCentralWidget(new QLabel(QStringLiteral("Unable to allocate the 3D volume."), this));
    }
    show();
    SetupMenuCallBacks();
    AddSaveWindowItem(QStringLiteral("Save Screen..."));
}

// The body runs before fVolume is destroyed, while child widgets would go only later, in the base
// destructor. Without this delete the view would outlive the volume it was given. Deleting a child
// also takes it out of its parent, so it is not freed twice.
T3DSurfaceWindow::~T3DSurfaceWindow()
{
    delete fView;
    fView = nullptr;
}

// If one signal reaches several of these windows, only the front one acts on it. The slots test
// fView as well, since it is null when there is no volume.
bool T3DSurfaceWindow::IsFront() const { return gFrontWindow == this; }

// Unlike the other switches, this one rebuilds the display list before it sets the type.
void T3DSurfaceWindow::PT1()
{
    if (!IsFront() || !fView)
        return;
    fView->BuildDisplayList();
    fView->Level_Set_Type(1);
}

void T3DSurfaceWindow::PR1()
{
    if (IsFront() && fView)
        fView->Partition_Mode(1);
}
void T3DSurfaceWindow::PR2()
{
    if (IsFront() && fView)
        fView->Partition_Mode(2);
}
void T3DSurfaceWindow::PG1()
{
    if (IsFront() && fView)
        fView->Polygon_Mode(1);
}
void T3DSurfaceWindow::PG2()
{
    if (IsFront() && fView)
        fView->Polygon_Mode(2);
}
void T3DSurfaceWindow::PJ1()
{
    if (IsFront() && fView)
        fView->Projection_Mode(1);
}
void T3DSurfaceWindow::PJ2()
{
    if (IsFront() && fView)
        fView->Projection_Mode(2);
}
void T3DSurfaceWindow::BL1()
{
    if (IsFront() && fView)
        fView->Blending_Mode(1);
}
void T3DSurfaceWindow::BL2()
{
    if (IsFront() && fView)
        fView->Blending_Mode(2);
}

void T3DSurfaceWindow::doCommandSaveScreen()
{
    // The second test covers the notice shown without OpenGL: fView is set then, but it is not on
    // screen and has no picture to grab.
    if (!fView || centralWidget() != fView)
        return;
    // The whole title names the file, ':' and all.
    TSaveScreenAsk ask;
    ask.name = windowTitle();
    SaveGraphPicture(this, [this] { return fView->grabFramebuffer(); }, TScreenPictureFormat::BySuffix, ask);
}

// Does not show itself; the opener does that. The title gives the value to six significant digits:
// 0.12345678 reads 0.123457 and 1500000 reads 1.5e+06.
TIsoSurfaceWindow::TIsoSurfaceWindow(TImage3D* volume, float isoValue, bool shaded, float opacity)
    : fVolume(volume ? CopyVolume(*volume) : nullptr)
{
    if (fVolume) {
        fView = new GL_Widget(fVolume.get(), isoValue, opacity, shaded, ViewParent(this));
        Place(this, fView);
    } else {
        setCentralWidget(new QLabel(QStringLiteral("Unable to allocate the 3D volume."), this));
    }
    UpdateAllMenus();
    MakeFront();
    SetTitle(QStringLiteral("Iso-Surface of ") + (volume ? volume->GetName() : QString())
             + QStringLiteral("  - Iso-Surface Value ") + QString::number(isoValue, 'g', 6));
    SetupMenuCallBacks();
}

// The view goes before the volume copy, as in T3DSurfaceWindow.
TIsoSurfaceWindow::~TIsoSurfaceWindow()
{
    delete fView;
    fView = nullptr;
}
