#pragma once
// The rows the two-image correlation dialogs share: the frequency cut-off and
// the optional relative focus shift with the voltage that gives its wavelength.
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QString;

QLabel* NamedLabel(const char* name, const QString& text);

// A checkable group, unticked, holding "focus" (Ang.) and "voltage" (kV).
// Ticking it only unlocks the fields: their values are read as they stand.
QGroupBox* FocusShiftGroup(const char* name, QLineEdit** focus, QLineEdit** voltage);

// "Frequency cut-off", the field "cutoff" with `text`, and its unit.
QHBoxLayout* CutoffRow(QLineEdit** cutoff, const char* text);
