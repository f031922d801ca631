#pragma once
// Reading and writing the text fields of the simulation dialogs. Numbers are read
// and checked by the shared number-field rule (core/ui/NumberFields.h); a field
// that is not a finite number is refused by the checks, never stored.
#include <QString>

#include "core/ui/NumberFields.h"
#include "crystal/model/CellGeometry.h"

#include <initializer_list>

class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace SimulationDialogFields {

// The whole text as a base-10 integer; 0 when it is not one.
int WholeInt(const QString& text);

// printf-style formatting of one number ("%.2f", "%d", ...).
QString Format(const char* format, double value);
QString FormatInt(int value);
// General format with 6 significant digits (1/3 -> 0.333333, 1234567 -> 1.23457e+06).
QString General(double value);
// "%.0f" when the value is within 0.01 of a whole number (shown as that number), else "%0.2f".
QString WholeOrTwoDecimals(double value);

// The child of dialog with this object name (null when absent).
template <class T> T* Find(const QObject* parent, const char* name);

// A line edit with an object name, in a grid cell.
QLineEdit* AddEdit(QGridLayout* grid, const char* name, int row, int column, QWidget* parent);
QLabel* AddLabel(QGridLayout* grid, const QString& text, int row, int column, QWidget* parent);
// The parameter forms' 8-point label (spanning `span` columns, optionally named) and
// their 8-point button, which never becomes the default button.
QLabel* GridLabel(QGridLayout* grid, QWidget* parent, const QString& text, int row, int column, int span = 1,
                  const char* name = nullptr);
QPushButton* GridButton(QGridLayout* grid, QWidget* parent, const char* name, const char* text, int row, int column);

// True when two stored values differ in a way that matters: any difference beyond the
// rounding of single precision.
bool Differs(double stored, double entered);

// The equivalent tilt (radians) and azimuth (degrees) OK stores for a centre (H, K)
// with its two fields: each as typed (the tilt field in mrad, times milliradian),
// otherwise as the centre gives it at the wavelength (A) in the cell. tilt and
// azimuth come in as stored.
void StoredTilt(const QObject* dialog, const char* tiltField, const char* angleField, double H, double K,
                double wavelength, const TCellGeometry& cell, double milliradian, double& tilt, double& azimuth);

} // namespace SimulationDialogFields

#include <QObject>
template <class T> T* SimulationDialogFields::Find(const QObject* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
}
