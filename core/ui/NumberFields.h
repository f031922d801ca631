#pragma once
// Number fields of the dialogs: how a typed text reads as a number, and OK's
// check that no field the user edited holds text without one, so that a
// letter is refused with a message instead of read as 0. Numbers are read as
// the longest leading numeric prefix of the text ("12.5abc" reads 12.5).
#include <QString>

#include <initializer_list>

class QLineEdit;
class QWidget;

// The leading numeric prefix of text ("12.5abc" -> 12.5, "abc" -> 0). ok is false when
// the text holds no number at all or the number is not finite.
double LeadingNumber(const QString& text, bool* ok = nullptr);
// The leading integer (base 10), 0 without one.
int LeadingInt(const QString& text, bool* ok = nullptr);

// Fills a field at opening and remembers the text, so that OK can tell a field the
// user (or a coupled field) changed from one that still shows the stored value in
// its rounded form.
void SetShown(QLineEdit* edit, const QString& text);
bool Edited(const QLineEdit* edit);

// OK's first check: the first field the user can type into (not read-only, not named in
// textFields) that was edited and holds no number at all, so that it is never read as 0.
// False with the typed text quoted ("Improper Value - "abc" - is not a number"); the field
// gets the focus with its text selected. An empty field passes when allowEmpty.
bool CheckNumberFields(QWidget* dialog, QString& error, std::initializer_list<const char*> textFields = {},
                       bool allowEmpty = false);
// The same for an OK that has no other message to give: the refusal is shown as an alert.
bool NumberFieldsAccepted(QWidget* dialog, std::initializer_list<const char*> textFields = {},
                          bool allowEmpty = false);
