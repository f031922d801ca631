#pragma once
// The view of a back-propagation column object ("Back Propagated Flux
// Maxima"): the columns as lit cylinders inside the cyan box of the volume
// and the reconstructed carbon structure, turned with the arrow keys (Alt:
// about the viewing axis) and scaled with the wheel. The window owns the
// object and the structure it made of it.
#include "app/window/TWindow.h"

#include <QMatrix4x4>
#include <QOpenGLWidget>
#include <cstdint>
#include <memory>

class TBigBangObject;
class TCrystal;

class TBigBangGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    TBigBangGLWidget(QWidget* parent, TBigBangObject* object, TCrystal* crystal);

    bool ShowsColumns() const { return fShowColumns; }
    bool ShowsAtoms() const { return fShowAtoms; }
    float HalfExtent() const { return fExtent; }
    // The accumulated model transform of the keys and the wheel.
    const QMatrix4x4& ModelTransform() const { return fModel; }
    void SetShowColumns(bool on);
    void SetShowAtoms(bool on);

public slots:
    // The view as a new image window.
    void CreateImageFromView();
    void DisplayCrystal();
    // The view as a picture file.
    void SaveObject();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DrawColumns();

    TBigBangObject* fObject;
    TCrystal* fCrystal;
    bool fShowColumns = true;
    bool fShowAtoms = true;
    float fExtent = 6.0f;
    QMatrix4x4 fModel;
    QPoint fLast{0, 0};
};

class TBigBangWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'glWn';

    // Takes the object over.
    explicit TBigBangWindow(TBigBangObject* object);
    ~TBigBangWindow() override;

    TBigBangObject* Object() const { return fObject.get(); }
    TCrystal* Crystal() const { return fCrystal.get(); }
    TBigBangGLWidget* View() const { return fView; }

private:
    std::unique_ptr<TBigBangObject> fObject;
    std::unique_ptr<TCrystal> fCrystal;
    TBigBangGLWidget* fView = nullptr;
};

// Opens column objects of the tomography library in their windows.
void InstallBigBangWindows();
