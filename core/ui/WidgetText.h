#pragma once
// Small text and font helpers shared by the dialogs and floating windows.
#include <QString>

class QWidget;

// A C string as UTF-8 text; null gives an empty string.
inline QString Utf8(const char* s) { return QString::fromUtf8(s ? s : ""); }

// Sets the widget's font size in points, keeping the rest of its font.
void SetPointSize(QWidget* widget, int points);
