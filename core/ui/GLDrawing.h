#pragma once
// OpenGL primitives of the 3D views.
#include "core/ValueTypes.h"
#include <QFont>
#include <QString>

class QWidget;

// The caller made the GL context current.
void DrawGLCylinder(float radius, float length, int stacks, int slices);
void DrawGLCylinderBetween(const FPoint3D* from, const FPoint3D* to, float radius, const TRGBAColor* color = nullptr);
void DrawGLText(QWidget* view, float x, float y, const char* text);
void DrawGLText(QWidget* view, float x, float y, const char* text, const QFont& font);
void DrawGLText(QWidget* view, float x, float y, const QString& text, const QFont& font);
