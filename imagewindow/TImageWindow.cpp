#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/PlotPadAskerInstall.h"
#include "imagewindow/StackImageMenus.h"

#include "app/window/MenuBarWidth.h"
#include "imagewindow/calculator/TImageCalculator.h"
#include "stack/TStackImage.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "imagewindow/ImageEventHooks.h"
#include "imagewindow/ImageOverlayCommands.h"

#include "app/services/AppGlobals.h"
#include "app/window/WindowRegistry.h"
#include "app/window/WindowsMenus.h"
#include "app/floating/InfoWindow.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/ImageFromFile.h"
#include "imagewindow/ImageWindowFit.h"
#include "imagewindow/TImageWidget.h"
#include "app/floating/ZoomCursor.h"
#include "app/floating/ToolWindow.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/selections/TSelection.h"
#include "peaks/PeakDisplayHooks.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "peaks/ui/InstallPeakWindows.h"
#include "peaks/ui/PeakOwnerImage.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {
QList<TImageWindow*> gImageWindows;
TImageWindow* gFrontImageWindow = nullptr;
// Numbers of the windows titled "untitled" (the first keeps a bare title).
std::array<bool, 100> gUntitledTaken{};

int RoundHalfAway(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

QRect AvailableScreen()
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

// Width and height of the image's display extent (the sheared picture).
bool DisplayExtent(const TImage* image, double& dw, double& dh)
{
    if (!image || image->Width() <= 0 || image->Height() <= 0)
        return false;
    const TIntRect r = image->DisplayRect();
    dw = double(r.right - r.left);
    dh = double(r.bottom - r.top);
    return dw > 0.0 && dh > 0.0;
}
} // namespace

const QList<TImageWindow*>& ImageWindowList() { return gImageWindows; }
TImageWindow* FrontImageWindow() { return gFrontImageWindow; }
void SetFrontImageWindow(TImageWindow* window) { gFrontImageWindow = window; }

// ---- construction

TImageWindow::TImageWindow(const TIntRect& rect, const QString& title, TImage* image) : fImage(image)
{
    fLastClientWidth = rect.right - rect.left;
    fLastClientHeight = rect.bottom - rect.top;
    InitialiseCommon(&rect);
    RetitleWithName(title);
    NumberUntitled();
    WindowActivated(nullptr);
    show();
    MakeFront();
    raise();
    // Shortcuts reach only enabled items: the rules apply before any menu
    // opens or the window manager activates the window.
    UpdateAllMenus();
}

TImageWindow::TImageWindow(TImage* image) : fImage(image)
{
    if (fImage) {
        fLastClientWidth = fImage->Width();
        fLastClientHeight = fImage->Height();
    }
    InitialiseCommon(nullptr);
    RetitleWithName(fImage ? fImage->GetName() : QString());
    NumberUntitled();
    WindowActivated(nullptr);
    show();
    MakeFront();
    raise();
    UpdateAllMenus();
}

void TImageWindow::InitialiseCommon(const TIntRect* rect)
{
    SetKind(kKind);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    // The calculator's selector offers the new window.
    ImageCalculatorWindowsChanged();
    SetupMenuCallBacks();
    // Every menu title stays in the bar, however small the image.
    KeepMenuTitlesInView(*this);
    setMouseTracking(true);
    fZoom = 1.0;
    if (fImage) {
        fImage->SetWindow(this);
        if (fImage->InitialZoom() > 0.0f)
            fZoom = fImage->InitialZoom();
        fModified = fImage->IsModified();
    }
    fOriginX = fOriginY = 0.0;
    const QPoint asked = fImage ? fImage->WindowPosition() : QPoint(-1, -1);
    // A window placed by the image keeps the size the image asks for (its
    // zoom) unless that does not fit on the screen.
    QSizeF size = asked != QPoint(-1, -1) ? StoredPositionSize(rect) : QSizeF();
    const QRect screen = AvailableScreen();
    if (size.isEmpty() || size.width() > screen.width() - 100 || size.height() > screen.height() - 100)
        size = ComputeInitialSize();
    else
        fImageRect = QRect(0, 0, int(size.width()), int(size.height()));
    fOpeningSize = size;
    fOpeningZoom = fZoom;
    ResizeContent(int(size.width()), int(size.height()));
    // The frame is not known before the window is shown: allow for a title
    // bar and a border.
    const QSize frame = QWidget::size() + QSize(8, gTitleBarHeight + 8);
    if (asked != QPoint(-1, -1)) {
        // A place the image asks for (DisplayAt) is kept, only brought onto the screen.
        move(KeepOnScreen(asked, frame, AvailableScreen()));
    } else {
        QList<QPoint> taken;
        for (const TImageWindow* other : gImageWindows)
            taken << other->pos();
        const QPoint at = KeepOnScreen(TakeCascadePosition(), frame, AvailableScreen());
        move(AvoidTakenCorners(at, frame, AvailableScreen(), taken));
    }
    AssignWindowTag(fImage ? fImage->WindowTagStart() : -1);
    gImageWindows.append(this);
    gFrontImageWindow = this;
}

TImageWindow::~TImageWindow()
{
    if (fSecondaryNumber >= 0 && fSecondaryNumber < int(gUntitledTaken.size()))
        gUntitledTaken[std::size_t(fSecondaryNumber)] = false;
    gImageWindows.removeAll(this);
    if (gFrontImageWindow == this)
        gFrontImageWindow = gImageWindows.isEmpty() ? nullptr : gImageWindows.last();
    if (TImage* image = fImage) {
        fImage = nullptr;
        image->SetWindow(nullptr);
        // The window of a stack's frame owns the whole stack (its frames
        // included); copies of a frame belong to no stack.
        if (TImageStack* stack = image->GetOwningStack(); stack && image->GetType() == TStackImage::kStackImageKind)
            delete stack;
        else
            delete image;
    }
}

void TImageWindow::ShowStackFrame(TImage* frame)
{
    if (!frame || !fImage)
        return;
    // Only frames of the stack this window shows, or the renewed section of
    // the volume it shows: anything else keeps its own window.
    const bool sameStack = fImage->GetType() == TStackImage::kStackImageKind && fImage->GetOwningStack()
                           && frame->GetOwningStack() == fImage->GetOwningStack();
    auto* shownSection = dynamic_cast<TSectionImage*>(fImage);
    auto* newSection = dynamic_cast<TSectionImage*>(frame);
    // (A section its volume has just let go of no longer names the volume.)
    const bool sameVolume = shownSection && newSection && newSection->GetVolume()
                            && (!shownSection->GetVolume() || newSection->GetVolume() == shownSection->GetVolume());
    if (!sameStack && !sameVolume)
        return;
    // A stack read from its file shows every frame in one image.
    if (frame != fImage) {
        const bool resized = frame->Width() != fImage->Width() || frame->Height() != fImage->Height();
        fImage->SetWindow(nullptr);
        fImage = frame;
        fImage->SetWindow(this);
        // A rotated volume's section can have another shape.
        if (resized)
            SizeWindowToImage();
        else
            PlaceImageRect(fImageRect.width(), fImageRect.height());
    }
    StackFrameChanged();
}

void TImageWindow::StackFrameChanged()
{
    FollowImageInLineTraces();
    TMessage changed(kImageChangedCode, fImage);
    BroadcastMessage(changed);
    SendFrameTransform();
    update();
}

void TImageWindow::SectionPlaneChanged()
{
    FollowImageInLineTraces();
    if (HasListenerFor(kImageChangedCode))
        MarkListenedCode(kImageChangedCode);
}

void TImageWindow::FollowImageInLineTraces()
{
    if (!fDisplayObjects || !fImage)
        return;
    for (TObject* o : DisplayObjectsOfKind(TLineTrace::kTraceKind)) {
        auto* trace = dynamic_cast<TLineTrace*>(o);
        if (!trace)
            continue;
        if (trace->GetOwnerImageObject() && trace->GetOwnerImageObject() != fImage)
            trace->SetOwnerImage(fImage);
        // It follows the image it is drawn on from now on.
        if (trace->SourceImage() != fImage)
            trace->ListenForCode(fImage, kImageChangedCode);
        trace->ImageChanged(fImage);
    }
}

void TImageWindow::NumberUntitled()
{
    if (!windowTitle().contains(QLatin1String("untitled")))
        return;
    const auto free = std::find(gUntitledTaken.begin(), gUntitledTaken.end(), false);
    if (free == gUntitledTaken.end())
        return;
    *free = true;
    fSecondaryNumber = int(free - gUntitledTaken.begin());
    if (fSecondaryNumber > 0)
        SetTitle(windowTitle() + QStringLiteral(" %1").arg(fSecondaryNumber));
}

TImage* TImageWindow::ReleaseImage()
{
    TImage* image = fImage;
    fImage = nullptr;
    if (image)
        image->SetWindow(nullptr);
    return image;
}

void TImageWindow::AssignWindowTag(int start)
{
    AssignImageWindowTag(start);
    if (fImage && TagNumber() >= 0)
        fImage->SetWindowTagStart(TagNumber());
}

void TImageWindow::SetWindowTag(int number)
{
    if (!SetImageWindowTagNumber(number) || !fImage) {
        SetTitle(QString::fromLatin1(ShortName()) + QStringLiteral(" : untitled"));
        return;
    }
    fImage->SetWindowTagStart(TagNumber());
    RetitleWithName(fImage->GetName());
}

void TImageWindow::WindowActivated(QMouseEvent*)
{
    setFocus();
    gFrontWindow = this;
    gFrontImageWindow = this;
    UpdateWindowsMenus(this);
    if (fImage && fImage->Height() > 1)
        FollowImageInControlWindow(fImage, false);
    fSelectedObject = fDisplayObjects ? fDisplayObjects->FindSelected() : nullptr;
    ShowObjectInfo(DescribedObject());
}

void TImageWindow::AddDisplayObject(TObject* object)
{
    TObject* selected = fSelectedObject;
    TWindow::AddDisplayObject(object);
    fSelectedObject = selected;
}

void TImageWindow::RetitleWithName(const QString& name, bool emptyAsUntitled)
{
    const QString text = name.isEmpty() && emptyAsUntitled ? QStringLiteral("untitled") : name.left(255);
    SetTitle(QString::fromLatin1(ShortName()) + QStringLiteral(" : ") + text);
}

// ---- sizes

QPoint TImageWindow::ContentOffset() const
{
    if (QWidget* c = centralWidget())
        return c->geometry().topLeft();
    return QPoint(0, 0);
}

QSize TImageWindow::ContentSize() const
{
    if (QWidget* c = centralWidget())
        return c->size();
    return size();
}

void TImageWindow::ResizeContent(int width, int height)
{
    // The menu bar wraps onto more lines in a narrow window.
    int bar = 0;
    if (QMenuBar* m = menuBar(); m && !m->isHidden())
        bar = std::max(m->sizeHint().height(), m->heightForWidth(std::max(1, width)));
    resize(std::max(1, width), std::max(1, height) + bar);
}

QSizeF TImageWindow::StoredPositionSize(const TIntRect* rect) const
{
    if (rect)
        return QSizeF(rect->right - rect->left, rect->bottom - rect->top);
    if (!fImage || fImage->Width() <= 0 || fImage->Height() <= 0)
        return QSizeF();
    double gamma = fImage->CellAngle();
    if (gamma > 90.0)
        gamma = 180.0 - gamma;
    double c = std::cos(gamma * std::numbers::pi / 180.0), s = std::sin(gamma * std::numbers::pi / 180.0);
    if (std::abs(gamma - 90.0) < 0.01) {
        c = 0.0;
        s = 1.0;
    }
    int W = RoundHalfAway((fImage->Width() + fImage->Height() * c) * fZoom);
    int H = RoundHalfAway(fImage->Height() * s * fZoom);
    if (W <= 0 || H <= 0)
        return QSizeF();
    // Small pictures are enlarged by a whole factor; the zoom stays.
    if (std::min(W, H) < 64 && std::max(W, H) < 256) {
        const int k = int(64.0f / float(std::min(W, H)));
        W *= k;
        H *= k;
    }
    return QSizeF(W, H);
}

QSizeF TImageWindow::ComputeInitialSize()
{
    double dw = 0.0, dh = 0.0;
    if (!DisplayExtent(fImage, dw, dh)) {
        fImageRect = QRect(0, 0, 256, 256);
        return QSizeF(256.0, 256.0);
    }
    const QRect screen = AvailableScreen();
    const double sw = screen.width(), sh = screen.height();
    int W = RoundHalfAway(dw * fZoom), H = RoundHalfAway(dh * fZoom);
    W = std::max(W, 1);
    H = std::max(H, 1);
    if (std::min(W, H) < 128 && std::max(W, H) < 1024) {
        const int k = int(128.0f / float(std::min(W, H)));
        W *= k;
        H *= k;
    }
    double zoom = std::min(float(W) / float(dw), float(H) / float(dh));
    int w = int(zoom * dw), h = int(zoom * dh);
    if (h < 8) {
        zoom = 8.0 / dh;
        w = int(zoom * dw);
        h = int(zoom * dh);
    }
    if (w < 256) {
        zoom = 256.0 / dw;
        w = int(zoom * dw);
        h = int(zoom * dh);
    }
    if (w > sw - 256.0) {
        zoom = (sw - 256.0) / dw;
        h = std::max(8, RoundHalfAway((sw - 256.0) / W * H));
    }
    if (h > sh - 120.0)
        zoom = (sh - 120.0) / dh;
    fZoom = zoom;
    fOriginX = fOriginY = 0.0;
    w = int(dw * zoom);
    h = int(dh * zoom);
    fImageRect = QRect(0, 0, w, h);
    return QSizeF(w, h);
}

void TImageWindow::PlaceImageRect(int width, int height)
{
    fImageRect = QRect(RoundHalfAway(fOriginX), RoundHalfAway(fOriginY), width, height);
    if (fImage)
        fImage->SetRect(fImageRect);
}

void TImageWindow::SizeWindowToImage()
{
    double dw = 0.0, dh = 0.0;
    if (!DisplayExtent(fImage, dw, dh))
        return;
    const QRect screen = AvailableScreen();
    const int maxW = screen.width() - 100, maxH = screen.height() - 100;
    int a = int(dw * fZoom), b = int(dh * fZoom);
    const double fa = std::max(1, a), fb = std::max(1, b);
    double zoom = fZoom;
    if (a < 16) {
        a = 16;
        b = std::min(maxH, RoundHalfAway(16.0 / fa * fb));
        zoom = (b / dh + 16.0 / dw) / 2.0;
    }
    if (b < 16) {
        b = 16;
        a = std::min(maxW, RoundHalfAway(16.0 / fb * fa));
        zoom = (a / dw + 16.0 / dh) / 2.0;
    }
    if (a > maxW) {
        a = maxW;
        b = std::max(16, RoundHalfAway(maxW / fa * fb));
        zoom = (b / dh + maxW / dw) / 2.0;
    }
    if (b > maxH) {
        b = maxH;
        a = std::max(16, RoundHalfAway(maxH / fb * fa));
        zoom = (a / dw + maxH / dh) / 2.0;
    }
    if (std::abs(zoom - 1.0) < 0.001)
        zoom = 1.0;
    fZoom = zoom;
    fOriginX = fOriginY = 0.0;
    PlaceImageRect(a, b);
    fImage->SetSizeChanged(false);
    ResizeContent(a, b);
    update();
}

void TImageWindow::ResetView()
{
    // One window pixel per image pixel; the window takes the picture's size,
    // corners included.
    double dw = 0.0, dh = 0.0;
    if (!DisplayExtent(fImage, dw, dh))
        return;
    fZoom = 1.0;
    fOriginX = fOriginY = 0.0;
    PlaceImageRect(int(dw), int(dh));
    ResizeContent(int(dw) + 1, int(dh) + 1);
    update();
}

QRect TImageWindow::GetDrawingRect() { return fImageRect; }

void TImageWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A window that grew past the screen's edge comes back inside.
    if (isVisible() && !fFullScreen && !fMaximised) {
        const QPoint at = KeepOnScreen(pos(), frameGeometry().size(), AvailableScreen());
        if (at != pos())
            move(at);
    }
    if (!fImage || fImage->Width() <= 0 || fImage->Height() <= 0)
        return;
    // The image always fits the window with its proportions kept.
    TWindowFitInput in;
    in.client = ContentSize();
    in.extent = ObliqueImageExtent(fImage->Width(), fImage->Height(), fImage->CellAngle());
    in.origin = QPointF(fOriginX, fOriginY);
    in.lastClient = QSize(fLastClientWidth, fLastClientHeight);
    in.maximised = fMaximised;
    in.fullScreen = fFullScreen;
    in.availableScreenWidth = AvailableScreen().width();
    const TWindowFitResult fit = FitImageToClient(in);
    if (!fit.fitted)
        return;
    fZoom = fit.zoom;
    fOriginX = fit.origin.x();
    fOriginY = fit.origin.y();
    fImageRect = fit.imageRect;
    fImage->SetRect(fImageRect);
    fLastClientWidth = fit.lastClient.width();
    fLastClientHeight = fit.lastClient.height();
    if (fit.placeWindow) {
        // The geometry is the client's; the menu bar comes on top of it.
        const QSize extra = size() - ContentSize();
        const QRect g = fit.windowGeometry;
        setGeometry(g.x(), g.y(), g.width() + extra.width(), g.height() + extra.height());
    } else if (fit.reapplyGeometry) {
        update(); // the geometry stands as it is; only the picture changes
    }
}

// ---- activation

bool TImageWindow::event(QEvent* event)
{
    // The front image window steers the floating control window.
    if (event->type() == QEvent::WindowActivate && fImage) {
        gFrontImageWindow = this;
        FollowImageInControlWindow(fImage, true);
    }
    return TWindow::event(event);
}

// ---- painting

void TImageWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.translate(ContentOffset());
    if (!fImage || !fImage->HasPixels())
        return;
    double dw = 0.0, dh = 0.0;
    if (!DisplayExtent(fImage, dw, dh))
        return;
    // Images in real space are drawn with their physical proportions unless
    // the image asks to be drawn pixel for pixel.
    const QRect r = PaintedImageRect(dw, dh, fZoom, QPointF(fOriginX, fOriginY),
                                     fImage->IsRealSpace() && fImage->KeepsAspect(),
                                     fImage->PhysicalWidth(), fImage->PhysicalHeight(), fImage->CellAngle());
    DrawContent(&painter, r);
}

void TImageWindow::DrawContent(QPainter* painter, const QRect& rect)
{
    fImageRect = rect;
    fImage->SetRect(rect);
    const TIntRect source = fImage->GetDisplayRect();
    const TIntRect target{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    fImage->DrawImage(painter, &source, &target, false);
    // Objects may not draw outside the image.
    const TDoubleRect limit{double(target.top), double(target.left), double(target.bottom), double(target.right)};
    if (fDisplayObjects)
        for (auto* n = fDisplayObjects->GetTailNode(); n; n = n->newer)
            if (n->object) {
                n->object->SetLimits(limit);
                n->object->Draw(painter);
            }
    if (fCurrentSelection) {
        fCurrentSelection->SetLimits(limit);
        fCurrentSelection->Draw(painter);
    }
}

void TImageWindow::RenderToImage(QImage* out)
{
    if (!out)
        return;
    *out = QImage();
    const QSize even = EvenClientSize(ContentSize());
    if (!fImage || !fImage->HasPixels() || even.width() <= 0 || even.height() <= 0)
        return;
    QPixmap pixmap(even);
    pixmap.fill(Qt::white);
    {
        QPainter painter(&pixmap);
        // The image is stretched over the whole picture.
        DrawContent(&painter, QRect(QPoint(0, 0), even));
    }
    *out = pixmap.toImage();
}

QPixmap* TImageWindow::GrabContents()
{
    QImage picture;
    RenderToImage(&picture);
    if (picture.isNull())
        return nullptr;
    auto* pixmap = new QPixmap(picture.size());
    QPainter painter(pixmap);
    painter.drawImage(pixmap->rect(), picture);
    return pixmap;
}

// ---- document state

void TImageWindow::ImageChanged(bool rebuild)
{
    if (!fImage)
        return;
    fImage->RebuildDisplay(rebuild);
    SetModified(true);
    update();
    FollowImageInControlWindow(fImage, true);
}

void TImageWindow::UpdateDisplay()
{
    if (!fImage)
        return;
    if (fImage->SizeChanged()) {
        fImage->SetSizeChanged(false);
        SizeWindowToImage();
    }
    fImage->RebuildDisplay(true);
    update();
    // A section views its volume again in place (renewing the section
    // image would delete the image this window shows).
    if (auto* section = dynamic_cast<TSectionImage*>(fImage); section && section->GetVolume()) {
        TImage3D* volume = section->GetVolume();
        if (volume->GetSectionImage() == section)
            volume->SetCurrentImage(volume->CurrentSection());
    }
    fModified = fImage->IsModified();
    FollowImageInLineTraces();
    if (fImage->GetDisplayPicture() && fImage->Height() > 1)
        FollowImageInControlWindow(fImage, true);
    UpdateAllMenus();
}

bool TImageWindow::IsModified() const { return fImage ? fImage->IsModified() : fModified; }

void TImageWindow::SetModified(bool modified)
{
    fModified = modified;
    if (fImage)
        fImage->SetModified(modified);
    // Save follows the modified flag (its shortcut too).
    on_actionFileMenuAboutToShow();
    DisableUnavailableCommands();
}

bool TImageWindow::ConfirmClose()
{
    if (!IsModified())
        return true;
    if (fAltHeld) {
        SetModified(false);
        return true;
    }
    // Transforms are views of their source, remade from it at will: they
    // close without a question. A real-space image asks whatever its values'
    // range made of its display (a wide range draws it like a spectrum).
    if (!fImage || !fImage->IsRealSpace())
        return true;
    QMessageBox box(QMessageBox::Warning, QString(),
                    QStringLiteral("The Image '") + fImage->GetName()
                        + QStringLiteral("'\nhas been modified.\nDo you want to save your changes?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setDefaultButton(QMessageBox::Discard);
    box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorel48.png")));
    switch (RunModalDialog(&box)) {
    case QMessageBox::Save:
        // A failed or cancelled save keeps the window and its changes.
        doCommandSave();
        return !IsModified();
    case QMessageBox::Discard:
        SetModified(false);
        return true;
    default:
        return false;
    }
}

// ---- menus and commands

void TImageWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    ConnectFourierCommands();
    ConnectFilterCommands();
    ConnectClipboardCommands();
    ConnectExportCommands();
    ConnectGeometryCommands();
    ConnectStatisticsCommands();
    ConnectCorrelationCommands();
    ConnectMaskFilterCommands();
    ConnectAnalysisCommands();
    ConnectTomographyCommands();
    ConnectPeakCommands();
    ConnectCreateViewCommands();
    ConnectOverlayCommands(this);
}

void TImageWindow::CommandStatus(std::uint32_t code, bool* enabled, bool* checked, QString* text)
{
    bool e = false, c = false;
    switch (code) {
    default:
        if (FourierCommandStatus(code, &e, &c) || FilterCommandStatus(code, &e)
            || ClipboardCommandStatus(code, &e, &c) || ExportCommandStatus(code, &e)
            || GeometryCommandStatus(code, &e) || StatisticsCommandStatus(code, &e)
            || CorrelationCommandStatus(code, &e) || MaskFilterCommandStatus(code, &e)
            || AnalysisCommandStatus(code, &e) || PeakCommandStatus(code, &e)
            || TomographyCommandStatus(code, &e) || CreateViewCommandStatus(code, &e))
            break;
        TWindow::CommandStatus(code, enabled, checked, text);
        return;
    }
    if (enabled)
        *enabled = e;
    if (checked)
        *checked = c;
    if (text)
        text->clear();
}

bool TImageWindow::handleCommand(int code)
{
    return RunFourierCommand(code) || RunFilterCommand(code) || RunClipboardCommand(code)
           || RunExportCommand(code) || RunGeometryCommand(code) || RunStatisticsCommand(code)
           || RunCorrelationCommand(code) || RunMaskFilterCommand(code) || RunAnalysisCommand(code) || RunPeakCommand(code)
           || RunTomographyCommand(code) || RunCreateViewCommand(code) || TWindow::handleCommand(code);
}

// ---- hooks

namespace {
void OpenWindowFor(TImage* image)
{
    if (!image || image->GetWindow())
        return;
    const float zoom = image->InitialZoom() > 0.0f ? image->InitialZoom() : 1.0f;
    const TIntRect rect{0, 0, int(image->Width() * zoom), int(image->Height() * zoom)};
    new TImageWindow(rect, image->GetName(), image);
}

void ShowInOwner(TImage* image)
{
    if (!image)
        return;
    if (auto* w = image->GetWindowAs<TImageWindow>()) {
        // The one image of a stack kept in its file shows its new frame;
        // for a plain image the window's listeners hear of it here.
        const bool frame = image->GetType() == TStackImage::kStackImageKind;
        if (frame)
            w->ShowStackFrame(image);
        w->UpdateDisplay();
        if (!frame) {
            TMessage changed(TImageWindow::kImageChangedCode, image);
            w->BroadcastMessage(changed);
        }
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void CloseOwner(TImage* image)
{
    if (!image)
        return;
    if (auto* w = image->GetWindowAs<TImageWindow>()) {
        w->ReleaseImage();
        w->UpdateDisplay();
        // Whoever follows the window lets go of the image before it goes.
        TMessage changed(TImageWindow::kImageChangedCode, nullptr);
        w->BroadcastMessage(changed);
        w->close();
    }
}

void ShowInWindow(TImage* image, TObjectHost* host)
{
    if (auto* w = host ? dynamic_cast<TImageWindow*>(host->HostWidget()) : nullptr)
        w->ShowStackFrame(image);
}

bool RecordWindowMovie(TObjectHost* host, const QString& path)
{
    auto* w = host ? dynamic_cast<TImageWindow*>(host->HostWidget()) : nullptr;
    return w && w->StartMovieRecording(path);
}

void NameChanged(TImage* image, const QString& name)
{
    if (auto* w = image ? image->GetWindowAs<TImageWindow>() : nullptr)
        w->RetitleWithName(name, false);
}
} // namespace

namespace image_window_peaks {
// The image of an image window or image view, for the peak objects.
TImage* ViewImageOf(TObjectHost* host)
{
    if (auto* window = dynamic_cast<TImageWindow*>(host))
        return window->Image();
    if (auto* widget = dynamic_cast<TImageWidget*>(host))
        return widget->ShownImage();
    return nullptr;
}

// The rectangle of the window's selection region (the bounding box of an
// oval or polygon), for the peak commands and the script.
bool SelectionRect(TObjectHost* host, TDoubleRect* rect)
{
    auto* window = dynamic_cast<TImageWindow*>(host);
    const auto* selection = window ? dynamic_cast<const TSelection*>(window->CurrentSelection()) : nullptr;
    if (!selection)
        return false;
    *rect = selection->ObjectRect();
    return true;
}
} // namespace image_window_peaks

namespace {
// The cursor of every image window follows the palette's tool.
void SetImageWindowCursors(int tool)
{
    const QCursor cursor = ImageCursorForTool(tool);
    for (TImageWindow* w : gImageWindows)
        w->setCursor(cursor);
}
} // namespace

void InstallImageWindows()
{
    SetToolCursorHandler(&SetImageWindowCursors);
    SetImageViewResolver(&image_window_peaks::ViewImageOf);
    InstallPeakWindows();
    TPeakDisplayHooks peakHooks = PeakDisplayHooks();
    peakHooks.hostSelectionRect = &image_window_peaks::SelectionRect;
    SetPeakDisplayHooks(peakHooks);
    TImageWindowHooks hooks = ImageWindowHooks();
    hooks.openWindow = &OpenWindowFor;
    hooks.showInOwnerWindow = &ShowInOwner;
    hooks.closeWindow = &CloseOwner;
    hooks.nameChanged = &NameChanged;
    hooks.showInWindow = &ShowInWindow;
    hooks.updateControlWindow = &FollowImageInControlWindow;
    SetImageWindowHooks(hooks);
    SetDetachImageHandler(&ForgetImageInControlWindow);
    SetStackMovieRecorder(&RecordWindowMovie);
    InstallImagePaste();
    InstallWindowMaskCollector();
    InstallImageFileOpener();
    InstallImageEventHooks();
    InstallStackImageMenus();
    InstallPlotPadAsker();
}
