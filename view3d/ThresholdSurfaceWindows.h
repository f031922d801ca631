#pragma once
// Windows showing one fixed iso-surface of a volume in a GL_Widget: the
// threshold surface (asks for a threshold percentage and a sampling step when
// made) and the script's iso-surface (value, colouring and opacity given).
// Both keep their own copy of the volume.
#include "app/window/TWindow.h"

#include <QColor>

#include <cstdint>
#include <memory>

class GL_Widget;
class TImage3D;
class TImageStack;

class T3DSurfaceWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'srf3';

    // A valid colour shades the surface in it; else it is coloured by direction.
    explicit T3DSurfaceWindow(TImage3D* volume, const QColor& colour = QColor());
    explicit T3DSurfaceWindow(TImageStack* stack, const QColor& colour = QColor());
    ~T3DSurfaceWindow() override;

    GL_Widget* View() const { return fView; }
    TImage3D* Volume() const { return fVolume.get(); }

public slots:
    void doCommandSaveScreen() override;
    // Mode switches of the view, acting only while this is the front window.
    void PT1();
    void PR1();
    void PR2();
    void PG1();
    void PG2();
    void PJ1();
    void PJ2();
    void BL1();
    void BL2();

private:
    void Construct(TImage3D* volume, const QString& name, const QColor& colour);
    bool IsFront() const;

    std::unique_ptr<TImage3D> fVolume;
    GL_Widget* fView = nullptr;
};

class TIsoSurfaceWindow : public TWindow {
    Q_OBJECT
public:
    TIsoSurfaceWindow(TImage3D* volume, float isoValue, bool shaded, float opacity);
    ~TIsoSurfaceWindow() override;

    GL_Widget* View() const { return fView; }

private:
    std::unique_ptr<TImage3D> fVolume;
    GL_Widget* fView = nullptr;
};
