#pragma once
// A text that goes over the OpenGL picture of a crystal: OpenGL draws no text,
// so the picture's code collects where each one lands and the view paints
// them on top with a painter.
#include <QPointF>
#include <QString>

#include "core/ValueTypes.h"

struct TGLLabel {
    QPointF at;          // window pixels, y down: the text's baseline start
    QString text;
    TRGBAColor colour{0, 0, 0, 1};
    int pixelSize = 12;
};
