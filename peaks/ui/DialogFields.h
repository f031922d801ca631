#pragma once
// The pieces the peak dialogs are built from: named line edits and labels,
// the two number formats they show ("%g" with 6 significant digits and a
// fixed number of decimals) and the OK / Cancel row whose
// OK runs the dialog's own accept.
#include <QString>

#include "core/ui/WidgetText.h" // SetPointSize

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QWidget;

// width > 0 fixes the width, < 0 caps it at -width.
QLineEdit* NamedEdit(const char* name, int width = 0);
QLabel* LatinLabel(const char* text, const char* name = nullptr);
QString GeneralText(double value);
QString FixedText(double value, int decimals);
QDialogButtonBox* OkCancelButtons(QDialog* dialog);
