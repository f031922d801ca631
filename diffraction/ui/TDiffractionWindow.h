#pragma once
// The document window of one reciprocal-lattice pattern (SAD, ring or
// kinematical CBED), which it owns, optionally over a background image such
// as a recorded pattern; a calibrated background can follow the pattern's
// scale. The pattern draws itself and answers the mouse; the window routes
// the events, keeps the background and runs its Edit and context-menu
// commands. Interface thread only.
#include "app/window/TWindow.h"

#include <QPoint>
#include <QSize>

class QImage;
class TImage;
class TRecipLattice;

class TDiffractionWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'DfrW';

    // Takes the pattern over; the window is shown.
    TDiffractionWindow(TRecipLattice* pattern, QWidget* parent = nullptr);
    ~TDiffractionWindow() override;

    TRecipLattice* Pattern() const { return fPattern; }
    TImage* BackgroundImage() const { return fBackgroundImage; }
    bool ScaleToModel() const { return fScaleToModel; }
    QPoint BackgroundCenter() const { return QPoint(fBackgroundCenterX, fBackgroundCenterY); }

    // Takes the image over as the background, fitted into the window; the
    // old background goes and scale to model is turned off.
    void SetBackgroundImage(TImage* image);
    // Screen rectangle of an image of size image fitted into a window of
    // size window: shrunk (integer sides) when larger, centred, never above
    // or left of the window.
    static QRect FitRect(QSize image, QSize window);
    // Puts a background calibrated in 1/A or 1/nm on the pattern's scale,
    // centred on the background centre; other calibrations stay as they are.
    void ScaleBackgroundImageToModel();
    // The window with its background and pattern, painted into an image.
    QImage RenderScreen();
    // Writes the window's picture in the format the suffix names (PNG for
    // none that can be written); false with a message when it cannot.
    bool SaveScreenTo(const QString& path, QString* error);

    void SetupMenuCallBacks() override;
    void ShowInfoMessage(const char* text) override;
    void WindowActivated(QMouseEvent*) override {}
    void SetupToolWindow() override {}
    bool handleCommand(int code) override;

public slots:
    void doCommandEditPattern();
    void doCommandCopy() override;
    void doCommandPaste() override;
    void doCommandDuplicate() override;
    void doCommandLoadBackgroundImage();
    void doCommandRemoveBackgroundImage();
    void doCommandScaleBackgroundImage();
    void doCommandSaveScreen() override;
    void on_actionEditMenuAboutToShow() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PaintContents(QPainter* painter);
    void DeleteBackgroundImage();
    int CurrentTool() const;

    TRecipLattice* fPattern = nullptr;    // owned
    TImage* fBackgroundImage = nullptr;   // owned
    int fBackgroundCenterX = 0, fBackgroundCenterY = 0;
    bool fScaleToModel = false;
    float fPaintedCameraLength = 0.0f; // the pattern's scale belongs to it
    bool fRightButton = false;
};
