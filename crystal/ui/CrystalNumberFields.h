#pragma once
// Numbers typed into the crystal dialogs: a field that holds no number is refused
// with the message every parameter dialog gives, and never read as 0.
#include <QString>

#include <initializer_list>

class QLineEdit;

// The whole text (blanks around it aside) as a finite number; false otherwise.
bool ReadCrystalNumber(const QString& text, double& value);
// "Improper Value - "abc" - is not a number"
QString ImproperNumberText(const QString& text);
// OK's first check: the first of the fields that is enabled and holds text that is no number
// gets the focus with its text selected, the refusal is shown, and false.
bool CrystalNumberFieldsAccepted(std::initializer_list<QLineEdit*> fields);
