#pragma once
// Pictures and tool tips of the tool palette's buttons, drawn with QPainter
// (the program ships no tool pictures).
#include <QIcon>
#include <QString>

// The icon of a tool code (0 pointer, 19 hand, 2 rectangle, ...); a plain
// frame for an unknown code. The checked state is drawn inverted.
QIcon DrawToolIcon(int tool, int size = 28);
// The tool's name in words ("Magnifying glass"); empty for an unknown code.
QString ToolTipForTool(int tool);
// The rotate picture the line-trace button shows outside line tracing.
QIcon DrawRotateIcon(int size = 28);
