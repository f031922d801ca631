#pragma once
// Small helpers shared by the pattern painters.
#include <QColor>

#include "core/ValueTypes.h"

inline QColor PatternColor(const TRGBAColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }
