#pragma once
// Dialog forms were drawn for narrow fonts: with the fonts of a system they
// grow to what their layout needs rather than clip labels and buttons.
#include <initializer_list>

#include <QSize>

class QLayout;
class QWidget;

// Raises the widget's minimum, maximum and current size to the layout's
// minimum (a fixed-size form stays fixed, at the larger size).
void GrowToLayout(QWidget* dialog, const QLayout* layout);
// The same with the widget's own layout, polished first. A form without a
// layout (placed by hand) widens its button rows leftwards to their buttons.
void GrowToOwnLayout(QWidget* dialog);
// Gives a dialog its form's size, kept within the free area of its screen
// (less a title bar); its layout's minimum still wins where fonts need more.
void ResizeToForm(QWidget* dialog, QSize form);
// Tab order through the named children, in this order; names not found are skipped.
void SetTabOrderByName(QWidget* dialog, std::initializer_list<const char*> names);
