// The diffraction window: painting, mouse routing, background image and the
// window's own commands.
#include "diffraction/ui/TDiffractionWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/floating/ToolWindow.h"
#include "app/window/SaveScreenDialog.h"
#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/PopupMenuRunner.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "fileformats/ui/OpenImageFileDialog.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"

namespace {

// The window's own Edit-menu items for the background image.
struct TBackgroundItem {
    // Object name by which FindAction looks the item up, and which a newly made action receives.
    const char* name;
    const char* text;
    // Called when the item is triggered; SetupMenuCallBacks also compares it to find the load
    // item.
    void (TDiffractionWindow::*slot)();
    bool checkable;
};
// The order here is the order in the menu; the load item comes first because the separator is put
// before it.
const TBackgroundItem kBackgroundItems[] = {
    {"actionLoad_Background_Image", "Load Background Image...", &TDiffractionWindow::doCommandLoadBackgroundImage,
     false},
    {"actionRemove_Background_Image", "Remove Background Image",
     &TDiffractionWindow::doCommandRemoveBackgroundImage, false},
    {"actionScale_Background_Image", "Scale Background Image to Model",
     &TDiffractionWindow::doCommandScaleBackgroundImage, true},
};

} // namespace

TDiffractionWindow::TDiffractionWindow(TRecipLattice* pattern, QWidget* parent) : fPattern(pattern)
{
    // Qt::Window keeps this a top-level window although it has a parent; a plain setParent would
    // embed it as a child.
    if (parent)
        setParent(parent, Qt::Window);
    SetKind(kKind);
    const QPoint at = geometry().topLeft();
    setGeometry(at.x(), at.y(), 750, 620);
    if (fPattern) {
        fPattern->SetWindow(this);
        fPattern->SetParentWidget(this);
        fPattern->SetRect(QRect(0, 0, width(), height()));
        fPattern->SetSelected(false);
        // A placeholder outside the window, with its 8 by 8 handle starting 4 pixels up and left
        // of it, at -5. resizeEvent puts both in the middle of the window.
        fPattern->center = QPoint(-1, -1);
        fPattern->centerHandle = QRect(-5, -5, 8, 8);
    }
    statusBar()->showMessage(tr("Info:"));
    SetupMenuCallBacks();
    show();
}

TDiffractionWindow::~TDiffractionWindow()
{
    // Both objects were handed over to the window, so they end with it.
    delete fPattern;
    fPattern = nullptr;
    delete fBackgroundImage;
    fBackgroundImage = nullptr;
}

int TDiffractionWindow::CurrentTool() const { return GetCurrentTool(); }

// ---- menus

void TDiffractionWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    QMenu* edit = FindMenu("menuEdit");
    for (const TBackgroundItem& item : kBackgroundItems) {
        // An action that exists already is reused, and the connection is unique, so running this
        // setup again neither doubles the items nor makes one click call a slot twice.
        QAction* action = FindAction(item.name);
        if (!action && edit) {
            if (item.slot == &TDiffractionWindow::doCommandLoadBackgroundImage)
                edit->addSeparator();
            action = edit->addAction(QString::fromLatin1(item.text));
            action->setObjectName(QString::fromLatin1(item.name));
            action->setCheckable(item.checkable);
        }
        // The action is still null when it was not found and there is no Edit menu to add it to.
        if (action)
            connect(action, &QAction::triggered, this, item.slot, Qt::UniqueConnection);
    }
    if (QAction* save = AddSaveWindowItem(QStringLiteral("Save Screen As...")))
        save->setEnabled(true);
}

void TDiffractionWindow::on_actionEditMenuAboutToShow()
{
    // The base handler runs first, so the states set below are the ones that remain.
    TWindow::on_actionEditMenuAboutToShow();
    SetEnabled("actionCopy", fPattern != nullptr);
    SetEnabled("actionDuplicate", fPattern != nullptr);
    if (fPattern) {
        static const char* const kDuplicateTexts[] = {"Duplicate SAD Pattern", "Duplicate Ring Pattern",
                                                      "Duplicate Kinematical CBED Pattern"};
        // patternKind is the index into the three texts, so a value outside 0 to 2 must not reach
        // the array; the item then keeps its present text.
        if (fPattern->patternKind >= 0 && fPattern->patternKind <= 2)
            SetActionText("actionDuplicate", QLatin1String(kDuplicateTexts[fPattern->patternKind]));
    }
    if (QAction* duplicate = FindAction("actionDuplicate"))
        duplicate->setShortcut(QKeySequence(QCoreApplication::translate("TQuorelApplication", "Ctrl+D")));
    SetEnabled("actionLoad_Background_Image", true);
    SetEnabled("actionRemove_Background_Image", fBackgroundImage != nullptr);
    SetEnabled("actionScale_Background_Image", fBackgroundImage != nullptr);
    // The tick needs a background as well as the flag, so it is not shown while there is nothing
    // to scale.
    if (QAction* scale = FindAction("actionScale_Background_Image"))
        scale->setChecked(fBackgroundImage && fScaleToModel);
}

bool TDiffractionWindow::handleCommand(int code)
{
    // The cases are four-character integer codes; a code not listed here is left to the base
    // window.
    switch (code) {
    case 'copy': doCommandCopy(); return true;
    case 'past': doCommandPaste(); return true;
    case 'dupl': doCommandDuplicate(); return true;
    case 'svwn': doCommandSaveScreen(); return true;
    default: return TWindow::handleCommand(code);
    }
}

void TDiffractionWindow::ShowInfoMessage(const char* text)
{
    // A null text counts as empty. The log receives the bare line, while the status bar shows it
    // after "Info:".
    const QString line = QString::fromUtf8(text ? text : "");
    statusBar()->showMessage(tr("Info: %1").arg(line));
    AppendToLog(line + QLatin1Char('\n'));
}

// ---- painting and geometry

void TDiffractionWindow::PaintContents(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // The background is drawn first so that the pattern lies on top of it.
    if (fBackgroundImage)
        fBackgroundImage->Draw(painter);
    // There is no null check here: callers must make sure that a pattern exists, as paintEvent and
    // RenderScreen do.
    fPattern->Draw(painter);
    // Noted after drawing, to record which camera length the pattern's reciprocalPerPixel belongs
    // to. ScaleBackgroundImageToModel needs the pair to correct for a zoom that has not been
    // painted yet.
    fPaintedCameraLength = fPattern->cameraLength;
}

void TDiffractionWindow::paintEvent(QPaintEvent*)
{
    if (!fPattern)
        return;
    QPainter painter(this);
    PaintContents(&painter);
}

void TDiffractionWindow::resizeEvent(QResizeEvent* event)
{
    TWindow::resizeEvent(event);
    if (!fPattern)
        return;
    // The pattern always fills the window, and its origin returns to the middle at each resize,
    // even if it had been dragged elsewhere.
    fPattern->SetRect(QRect(0, 0, width(), height()));
    fPattern->center = QPoint(width() / 2, height() / 2);
    fPattern->centerHandle = QRect(fPattern->center.x() - 4, fPattern->center.y() - 4, 8, 8);
    fPattern->needsRedraw = true;
    // Only a background that follows the model is moved to the new centre and rescaled; otherwise
    // it keeps its rectangle.
    if (fBackgroundImage && fScaleToModel) {
        fBackgroundCenterX = fPattern->center.x();
        fBackgroundCenterY = fPattern->center.y();
        ScaleBackgroundImageToModel();
    }
}

// Both sides are divided by the larger of the two ratios, which keeps the proportions. An image of
// 1500 by 620 in a window of 750 by 620 has ratios 2 and 1, so it becomes 750 by 310, placed at
// left 0 and top 155.
QRect TDiffractionWindow::FitRect(QSize image, QSize window)
{
    int w = image.width(), h = image.height();
    // A window side of zero counts as ratio 1, which avoids a division by zero.
    const double rx = window.width() > 0 ? double(w) / window.width() : 1.0;
    const double ry = window.height() > 0 ? double(h) / window.height() : 1.0;
    // An image that fits both ways keeps its size; nothing is enlarged.
    if (rx > 1.0 || ry > 1.0) {
        const double r = std::max(rx, ry);
        w = int(w / r);
        h = int(h / r);
    }
    const int left = std::max(0, int((window.width() - w) * 0.5));
    const int top = std::max(0, int((window.height() - h) * 0.5));
    return QRect(left, top, w, h);
}

void TDiffractionWindow::SetBackgroundImage(TImage* image)
{
    // The old background is deleted before the new one is stored, so the caller must not pass the
    // image that is already the background. Null just removes it.
    DeleteBackgroundImage();
    fBackgroundImage = image;
    if (!image)
        return;
    image->SetWindow(this);
    image->SetParentWidget(this);
    image->SetSelected(false);
    const QRect r = FitRect(QSize(image->Width(), image->Height()), size());
    image->SetRect(r);
    fScaleToModel = false;
    // Later scaling works around this centre, so the image grows or shrinks in place. A fitted
    // rectangle of 750 by 310 at (0, 155) gives (375, 310).
    fBackgroundCenterX = r.left() + r.width() / 2;
    fBackgroundCenterY = r.top() + r.height() / 2;
}

void TDiffractionWindow::DeleteBackgroundImage()
{
    delete fBackgroundImage;
    fBackgroundImage = nullptr;
}

void TDiffractionWindow::ScaleBackgroundImageToModel()
{
    if (!fBackgroundImage || !fPattern)
        return;
    // k is the size of one image pixel in reciprocal angstroms. One reciprocal nanometre is a
    // tenth of a reciprocal angstrom, so 0.02 per nanometre becomes 0.002.
    double k = 0.0;
    switch (fBackgroundImage->GetCalibrationUnit()) {
    case kUnitReciprocalAngstrom: k = fBackgroundImage->XScale(); break;
    case kUnitReciprocalNanometre: k = fBackgroundImage->XScale() / 10.0; break;
    default: return;
    }
    // Before the first painting the pattern has no scale yet.
    double perPixel = fPattern->reciprocalPerPixel;
    // Written as "not greater than zero" so that a NaN is turned away along with zero and negative
    // scales.
    if (!(perPixel > 0.0) || !(k > 0.0))
        return;
    // The scale of the last painting, carried to the present camera length so the
    // background follows a zoom at once.
    if (fPaintedCameraLength > 0.0f && fPattern->cameraLength > 0.0f)
        perPixel *= fPaintedCameraLength / fPattern->cameraLength;
    // f is the number of screen pixels for one image pixel. With k at 0.002 and perPixel at 0.001
    // it is 2, so an image 512 wide is drawn 1024 wide. If the camera length has doubled since the
    // last painting, perPixel has just been halved and f becomes 4.
    const double f = k / perPixel;
    const double w = fBackgroundImage->Width(), h = fBackgroundImage->Height();
    // Rounded, not truncated: calibrations in float put 1.0 a hair above or below.
    const int left = int(std::lround(fBackgroundCenterX - w * f * 0.5));
    const int top = int(std::lround(fBackgroundCenterY - h * f * 0.5));
    fBackgroundImage->SetRect(QRect(left, top, int(std::lround(w * f)), int(std::lround(h * f))));
}

QImage TDiffractionWindow::RenderScreen()
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled before painting. Without a pattern this
    // plain fill is the whole result, background image or not.
    image.fill(palette().color(QPalette::Window));
    if (fPattern) {
        QPainter painter(&image);
        PaintContents(&painter);
    }
    return image;
}

bool TDiffractionWindow::SaveScreenTo(const QString& path, QString* error)
{
    // Unlike RenderScreen, this goes through QWidget::render, so child widgets such as the status
    // bar are in the picture too.
    QPixmap pixmap(size());
    pixmap.fill(palette().color(QPalette::Window));
    {
        // The inner block ends the painter before the pixmap is converted and written.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // The format the name's suffix promises (PNG for none that can be written).
    return WriteScreenPicture(pixmap.toImage(), path, error);
}

// ---- mouse and keys

void TDiffractionWindow::mousePressEvent(QMouseEvent* event)
{
    if (!fPattern) {
        TWindow::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // All three points start at the press; mouseMoveEvent compares with fLastPoint to skip events
    // without movement.
    fPressPoint = fLastPoint = fCurrentPoint = p;
    // Vector from the pattern's origin to the press, in window pixels.
    fPattern->lastDragVector[0] = p.x() - fPattern->center.x();
    fPattern->lastDragVector[1] = p.y() - fPattern->center.y();
    fPattern->pressPosition = p;
    // A rotate drag turns by the pointer's steps from here, not from where the last drag ended.
    fPattern->lastMousePosition = p;
    MakeFront();
    // The right button only sets its flag; selection and tools belong to the left button, and the
    // menu comes through contextMenuEvent.
    if (event->button() == Qt::RightButton) {
        fRightButton = true;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    fButtonDown = true;
    // At most one of the two is selected, and the pattern wins where they overlap. The background
    // can be picked only at a point that the pattern does not claim.
    if (fPattern->Contains(p)) {
        fPattern->SetSelected(true);
        if (fBackgroundImage)
            fBackgroundImage->SetSelected(false);
    } else {
        if (fBackgroundImage)
            fBackgroundImage->SetSelected(fBackgroundImage->Contains(p));
        fPattern->SetSelected(false);
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (CurrentTool()) {
    case 0:
        if (fPattern->IsSelected())
            fPattern->MouseDown(event, 0);
        else if (fBackgroundImage)
            fBackgroundImage->SetSelected(fBackgroundImage->Contains(p));
        break;
    case 1: {
        const bool alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
        // A plain click multiplies by 1.1 and Alt undoes that; Shift doubles and Shift with Alt
        // halves. From a camera length of 100 these give 110, about 90.9, 200 and 50.
        const float factor = shift ? (alt ? 0.5f : 2.0f) : (alt ? 1.0f / 1.1f : 1.1f);
        fPattern->cameraLength *= factor;
        fPattern->needsRedraw = true;
        break;
    }
    case 19: fPattern->MouseDown(event, 19); break;  // the hand takes the origin handle
    case 5: fPattern->ShowReflectionAt(p); break;
    case 14: fPattern->MeasureAngleAt(p); break;
    // Other tools do nothing on the press, though the selection above has already been changed.
    default: return;
    }
    update();
}

void TDiffractionWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!fPattern) {
        TWindow::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    // The window tracks the pointer: only a drag acts, never a hover after a click.
    if (p == fLastPoint || !(event->buttons() & Qt::LeftButton))
        return;
    const int tool = CurrentTool();
    // These two tools drag the pattern whether or not it is selected.
    if (tool == 9 || tool == 26) {
        fPattern->MouseMove(event, tool);
        update();
    } else if (tool == 0) {
        // With tool 0 the drag goes to whichever object the press selected.
        if (fBackgroundImage && fBackgroundImage->IsSelected()) {
            fBackgroundImage->MouseMove(event, tool);
            update();
        } else if (fPattern->IsSelected()) {
            // MouseMove reports whether the drag calls for the background to be scaled again; that
            // is done before the repaint so both move together.
            if (fPattern->MouseMove(event, tool) && fBackgroundImage && fScaleToModel)
                ScaleBackgroundImageToModel();
            update();
        } else {
            return;
        }
    } else if (tool == 19 && fPattern->draggingCenter) {
        // Tool 19 acts only while the pattern is dragging its centre, so a drag begun elsewhere
        // leaves the origin alone.
        fPattern->MouseMove(event, tool);
        update();
    }
    // Stored after the handlers have run, so the next event is compared with the last point dealt
    // with.
    fLastPoint = p;
}

void TDiffractionWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // Both flags are cleared whichever button was released.
    fButtonDown = false;
    fRightButton = false;
    if (fPattern)
        fPattern->MouseUp(event, CurrentTool());
}

void TDiffractionWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!fPattern)
        return;
    fDoubleClicked = true;
    // Alt opens the pattern's editor directly; otherwise the pattern decides by the current tool.
    if (event->modifiers() & Qt::AltModifier)
        fPattern->Edit();
    else
        fPattern->MouseDoubleClick(event, CurrentTool());
    update();
}

void TDiffractionWindow::wheelEvent(QWheelEvent* event)
{
    if (!fPattern)
        return;
    const int d = event->angleDelta().y();
    // Drops very small wheel steps, including purely horizontal scrolling, where the vertical
    // delta is 0.
    if (std::abs(d) < 6)
        return;
    // A usual wheel notch gives 120, so one notch multiplies by the square root of 1.2, about
    // 1.095, and two by 1.2. The exponent changes sign with the direction, so turning back by the
    // same amount restores the length up to rounding.
    fPattern->cameraLength = float(fPattern->cameraLength * std::pow(1.2, d / 240.0));
    fPattern->needsRedraw = true;
    // The new length has not been painted yet; the scaling allows for that through
    // fPaintedCameraLength.
    if (fBackgroundImage && fScaleToModel)
        ScaleBackgroundImageToModel();
    event->accept();
    update();
}

void TDiffractionWindow::keyPressEvent(QKeyEvent* event)
{
    SetModifierFlags(event->modifiers());
    // Selected display objects come before the background: while there are some, the keys below
    // act on them alone.
    const bool anySelected = HasSelectedObject();
    const bool backgroundSelected = fBackgroundImage && fBackgroundImage->IsSelected();
    // Moves the selection by one pixel, or does nothing when neither kind is selected. The arrow
    // keys are used up here in both cases and do not reach the base window.
    auto step = [&](int dx, int dy) {
        if (anySelected) {
            MoveSelectedObjects(dx, dy);
            update();
        } else if (backgroundSelected) {
            fBackgroundImage->Offset(dx, dy);
            update();
        }
    };
    switch (event->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (anySelected)
            DeleteSelectedObjects();
        else if (backgroundSelected)
            DeleteBackgroundImage();
        else
            return;
        update();
        return;
    case Qt::Key_Left: step(-1, 0); return;
    case Qt::Key_Up: step(0, -1); return;
    case Qt::Key_Right: step(1, 0); return;
    case Qt::Key_Down: step(0, 1); return;
    default: TWindow::keyPressEvent(event); return;
    }
}

void TDiffractionWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu menu(this);
    QAction* edit = menu.addAction(tr("Edit pattern..."));
    connect(edit, &QAction::triggered, this, &TDiffractionWindow::doCommandEditPattern);
    QMenu* options = menu.addMenu(tr("Image Options"));
    QAction* scale = options->addAction(tr("Scale to model"));
    scale->setCheckable(true);
    // Shows the flag as it stands; triggering the item flips that flag in
    // doCommandScaleBackgroundImage, so the two stay in step.
    scale->setChecked(fScaleToModel);
    connect(scale, &QAction::triggered, this, &TDiffractionWindow::doCommandScaleBackgroundImage);
    options->setEnabled(fBackgroundImage != nullptr);
    RunPopupMenu(&menu, event->globalPos());
}

void TDiffractionWindow::changeEvent(QEvent* event)
{
    TWindow::changeEvent(event);
    // Qt sends this event on losing activation as well as on gaining it; only gaining it refreshes
    // the tool icon.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ShowRotateToolIcon();
}

// ---- commands

void TDiffractionWindow::doCommandEditPattern()
{
    if (!fPattern)
        return;
    fPattern->Edit();
    update();
}

void TDiffractionWindow::doCommandScaleBackgroundImage()
{
    // Switching off leaves the background at its present size and place; it merely stops following
    // the pattern.
    fScaleToModel = !fScaleToModel;
    if (fScaleToModel) {
        ScaleBackgroundImageToModel();
        update();
    }
}

void TDiffractionWindow::doCommandLoadBackgroundImage()
{
    DeleteBackgroundImage();
    if (TImage* image = OpenImageFileWithDialog(0))
        SetBackgroundImage(image);
    // Repaints even when no image was opened, since the old background has already gone.
    update();
}

void TDiffractionWindow::doCommandRemoveBackgroundImage()
{
    if (fBackgroundImage) {
        DeleteBackgroundImage();
        update();
    }
    // Reset even without a background, so the next image does not start out following the model.
    fScaleToModel = false;
}

void TDiffractionWindow::doCommandCopy()
{
    if (!fPattern)
        return;
    // The scrap is emptied first, so FirstScrapObject later finds this pattern.
    ClearScrap();
    // The scrap gets its own copy, which later edits in this window do not touch. The system
    // clipboard receives a picture for other programs.
    PutOnScrap(new TRecipLattice(*fPattern));
    CopyImageToClipboard(RenderScreen());
    SetEnabled("actionPaste", true);
}

void TDiffractionWindow::doCommandPaste()
{
    TObject* object = FirstScrapObject();
    if (!object)
        return;
    // The type code chooses the action and dynamic_cast confirms the class before use. Images and
    // patterns are copied, so the scrap keeps its object and can be pasted again.
    switch (object->GetType()) {
    case 'imag':
    case 'simg':
        if (auto* image = dynamic_cast<TImage*>(object)) {
            SetBackgroundImage(new TImage(*image));
            update();
        }
        break;
    case 'crys': object->DisplayInObjectWindow(); break;  // shows a copy
    case 'diff':
        if (auto* lattice = dynamic_cast<TRecipLattice*>(object))
            ShowDiffractionWindow(new TRecipLattice(*lattice), lattice->patternTitle);
        break;
    default: break;
    }
}

void TDiffractionWindow::doCommandDuplicate()
{
    if (!fPattern)
        return;
    // The new window owns its pattern, so it must be given a copy; sharing fPattern would delete
    // it twice.
    ShowDiffractionWindow(new TRecipLattice(*fPattern), QStringLiteral("Duplicate of ") + windowTitle());
}

void TDiffractionWindow::doCommandSaveScreen()
{
    const QString path = AskSaveScreenPath(this, windowTitle());
    // An empty path means that no file was chosen, which is not an error and shows no message.
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveScreenTo(path, &error))
        ShowAlert(error);
}
