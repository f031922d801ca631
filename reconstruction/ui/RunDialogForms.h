#pragma once
// Building blocks of the run dialogs' forms: the source row, the series
// fields, the microscope group and the filter and alignment groups, each
// control under the object name the dialogs and the tests look up.
#include <QString>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLayout;
class QLineEdit;
class QWidget;

namespace rundialogforms {

QLineEdit* AddField(QGridLayout* grid, int row, int column, QWidget* parent, const char* name, const QString& label);
QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& text);
QGroupBox* AddGroup(QWidget* parent, const char* name, const QString& title, bool checkable);
// "selectImage", "imageStackLabel", "selectDisplayedImageStack".
QLayout* SourceRow(QWidget* parent, const QString& selectText);
// "baseName" and "fileName" with their labels.
QLayout* NameRow(QWidget* parent, const QString& fileLabel);
// "startingNumber", "endingNumber" with their labels.
QLayout* NumberRow(QWidget* parent);
// The six microscope fields and "selectMicroscope" in "groupBox_4".
QGroupBox* MicroscopeGroup(QWidget* parent, bool aberrations);
// "preAlignmentProcessing" with the Wiener, low- and high-frequency filters.
QGroupBox* PreFilterGroup(QWidget* parent, bool background);
// "alignImages" with "groupBox_2" (the two methods and the cut-off).
QGroupBox* AlignmentGroup(QWidget* parent, bool outputs);
// "buttonBox" with OK and Cancel, wired to the dialog's accept and reject.
QWidget* ButtonBox(QWidget* dialog);
// Every control of the form in an 8-point font.
void UseSmallFont(QWidget* dialog);

} // namespace rundialogforms
