#pragma once
// Pieces the pattern options dialogs share: building their controls, reading
// numbers as the forms do (text that is not a number reads as 0), colours and
// the checks made before OK stores anything.
#include <QString>
#include <QStringList>

#include "core/ValueTypes.h"
#include "core/ui/DialogLayout.h"

class QCheckBox;
class QColor;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QRadioButton;
class QWidget;
class TColorButton;
class TRecipLattice;

namespace patterndialog {

// The largest g limit the dialogs store (1/A).
constexpr float kMaxGLimit = 8.0f;

QGroupBox* Group(QWidget* parent, const char* name, const QString& title);
QLabel* Label(QWidget* parent, const char* name, const QString& text);
// No validator, no mask: what the user types is read by ReadNumber.
QLineEdit* Edit(QWidget* parent, const char* name, const char* text, int maxWidth = 80);
QCheckBox* Check(QWidget* parent, const char* name, const QString& text);
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text);
TColorButton* ColorButton(QWidget* parent, const char* name);
// One right-aligned row: the lock box (may be null), the label, the edit.
QHBoxLayout* SettingsRow(QWidget* parent, QCheckBox* lock, const char* labelName, const QString& label,
                         QLineEdit* edit);
// 8 points for every control of the dialog.
void SetControlFonts(QWidget* dialog);
// The dialogs' sizes suit narrow fonts; with wider ones the layout needs more
// and would clip labels and rows: the dialog grows to the layout's minimum
// (core/ui/DialogLayout.h).
using ::GrowToLayout;

// At most 6 significant digits, no trailing zeros (150, 0.025).
QString GeneralNumber(double value);
// The text as a single-precision number; 0 for text that is not one.
float ReadNumber(const QLineEdit* edit);
float CappedMaxG(float value);

// Red, green and blue of the colour; alpha stays.
void TakeColor(const QColor& color, TRGBAColor* working);
// A working colour that differs in red, green or blue is stored and flagged.
void StoreChangedColor(const TRGBAColor& working, TRGBAColor* target, bool* flag);

void RequirePositive(const QLineEdit* edit, const QString& what, QStringList* problems);
void RequireNotNegative(const QLineEdit* edit, const QString& what, QStringList* problems);
// A table for the g limit that would not fit is named in problems.
void CheckTableFits(const TRecipLattice& lattice, float maxG, QStringList* problems);

} // namespace patterndialog
