#pragma once
// The four small pictures of the live microscope control: the transfer
// function's profile, its square over reciprocal space, the diffraction
// pattern of the current wave and a side view of the tilted beam. A surface
// owns none of its data; the window sets the pointers and the active flag and
// asks for a repaint. An inactive surface, or one without data, draws only its
// white field and black frame (the geometry surface also its specimen and
// optic axis) and never reads through its pointers.
#include <QImage>
#include <QWidget>
#include <vector>

#include "microscope/ui/MicroscopeWindows.h"

class CTFDrawingSurface : public QWidget {
public:
    explicit CTFDrawingSurface(QWidget* parent);
    bool active = false;
    const std::vector<float>* profile = nullptr;  // values
    const std::vector<float>* axis = nullptr;     // 1/A
    float gMax = 1.2f;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CTFSquareDrawingSurface : public QWidget {
public:
    explicit CTFSquareDrawingSurface(QWidget* parent);
    bool active = false;
    const QImage* image = nullptr;  // grey picture, stretched to the surface

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TDiffractionPattern;

class DiffractionPatternDrawingSurface : public QWidget {
public:
    explicit DiffractionPatternDrawingSurface(QWidget* parent);
    bool active = false;
    TDiffractionPattern* pattern = nullptr;  // with its Laue circle; not owned
    float scale = 1.25f;  // 1/A from the centre to the edge

protected:
    void paintEvent(QPaintEvent* event) override;
};

class GeometryDrawingSurface : public QWidget {
public:
    explicit GeometryDrawingSurface(QWidget* parent);
    bool active = false;
    const TMicroscope* microscope = nullptr;
    TLiveTiltRecord tilt;
    float scale = 1.25f;  // 1/A spanning half the width

protected:
    void paintEvent(QPaintEvent* event) override;
};
