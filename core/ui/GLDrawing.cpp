/*
 * Draws cylinders and text into a 3D view with immediate-mode OpenGL. The cylinder between two
 * points moves and turns the axes, then calls the plain cylinder, which stands on the z axis; the
 * text overloads end in one that paints with QPainter over the GL scene.
 */
#include "core/ui/GLDrawing.h"
#include "core/DrawingHelpers.h"
#include <QPainter>
#include <QWidget>
#include <GL/gl.h>
#include <cmath>

void DrawGLCylinder(float radius, float length, int stacks, int slices)
{
    // A zero radius would divide by zero in the normals below.
    if (stacks <= 0 || slices <= 0 || radius == 0.0f)
        return;
    const float step = length / float(stacks);
    for (int i = 0; i < stacks; ++i) {
        // Bands run from z = length down to 0: with length 10 and 5 stacks the first spans 10 to
        // 8. The ends stay open.
        const float upper = length - float(i) * step;
        const float lower = upper - step;
        glBegin(GL_TRIANGLE_STRIP);
        // Runs to slices inclusive: the last pair repeats the first angle, which closes the wall
        // and lets the texture reach 1.
        for (int j = 0; j <= slices; ++j) {
            const double a = double(j) * 2.0 * M_PI / double(slices);
            const float x = float(radius * std::cos(a)), y = float(radius * std::sin(a));
            glNormal3f(x / radius, y / radius, 0.0f);
            glTexCoord2f(float(j) / float(slices), float(i) / float(stacks));
            glVertex3f(x, y, upper);
            glNormal3f(x / radius, y / radius, 0.0f);
            glTexCoord2f(float(j) / float(slices), float(i + 1) / float(stacks));
            glVertex3f(x, y, lower);
        }
        glEnd();
    }
}

void DrawGLCylinderBetween(const FPoint3D* from, const FPoint3D* to, float radius, const TRGBAColor* color)
{
    if (color)
        glColor3f(color->red, color->green, color->blue);
    else
        glColor3f(1.0f, 0.0f, 0.0f);
    const double dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Equal points have no direction and draw nothing, though the current colour has been changed
    // by then.
    if (length <= 0.0)
        return;
    const double toDegrees = 180.0 / 3.141592653589793;
    glPushMatrix();
    glTranslated(from->x, from->y, from->z);
    // GL applies the later rotation first: the z axis is tilted about y, then swung about z. For
    // an offset of (0, 5, 0) both angles are 90, which takes z to x and then x to y.
    glRotated(std::atan2(dy, dx) * toDegrees, 0.0, 0.0, 1.0);
    glRotated(std::acos(dz / length) * toDegrees, 0.0, 1.0, 0.0);
    DrawGLCylinder(radius, float(length), 10, 10);
    glPopMatrix();
}

void DrawGLText(QWidget* view, float x, float y, const QString& text, const QFont& font)
{
    if (!view)
        return;
    // Read before the painter starts, because painting may change the GL state; the text takes the
    // colour last set with glColor.
    GLfloat c[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, c);
    QPainter painter(view);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor::fromRgbF(c[0], c[1], c[2], 1.0f));
    painter.setFont(font);
    painter.drawText(QPoint(int(x), int(y)), text);
    // The painter must finish before the GL state that later 3D drawing relies on is set again.
    painter.end();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
}

void DrawGLText(QWidget* view, float x, float y, const char* text, const QFont& font)
{
    DrawGLText(view, x, y, QString::fromUtf8(text ? text : ""), font);
}

void DrawGLText(QWidget* view, float x, float y, const char* text)
{
    // Checked here as well, since the view's font is read before the other overload can test the
    // pointer.
    if (!view)
        return;
    DrawGLText(view, x, y, QString::fromUtf8(text ? text : ""), view->font());
}
