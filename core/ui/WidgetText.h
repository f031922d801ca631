#pragma once
// Small text and font helpers shared by the dialogs and floating windows.
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// A C string as UTF-8 text; null gives an empty string.
inline QString Utf8(const char* s) { return QString::fromUtf8(s ? s : ""); }

// Sets the widget's font size in points, keeping the rest of its font.
void SetPointSize(QWidget* widget, int points);

// A small form's fonts: the form and its containers (group titles) in
// `containerPoints`, its labels, line edits, buttons and button boxes in
// `fieldPoints`. Call once the form's widgets are in place.
void SetFormPointSizes(QWidget* form, int containerPoints, int fieldPoints);

// Shows a file's name in a label of fixed width: elided in the middle when it
// does not fit, the whole path as the label's tool tip.
void ShowFileName(QLabel* label, const QString& path);

// Lowers the widget's font, half a point at a time down to `smallest` points,
// until `text` fits in `room` pixels: for labels a fixed layout has no room
// to widen.
void ShrinkFontToFit(QWidget* widget, const QString& text, int room, double smallest = 6.5);

// The same for a button's own text in its present width, less the check or
// radio indicator.
void ShrinkButtonTextToFit(QAbstractButton* button);
