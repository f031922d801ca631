#pragma once
// Modal number prompts. Values travel as text ("%g"-style floats with 6
// significant digits, decimal integers) and read back without validation:
// text that does not convert reads as 0.
#include <QDialog>
#include <QString>

class TGetNumberDialog : public QDialog {
    Q_OBJECT
public:
    TGetNumberDialog(const char* first, const char* second, int value, bool selectAll, QWidget* parent = nullptr);
    TGetNumberDialog(const QString& first, const QString& second, const QString& value, QWidget* parent = nullptr);
    QString GetValueText() const;
    int GetIntegerValue() const;
    bool IsSelectAllChecked() const;
public slots:
    void clickSelectAll(bool checked);
private:
    void BuildForm();
};

class TGetTwoNumbersDialog : public QDialog {
    Q_OBJECT
public:
    TGetTwoNumbersDialog(const QString& firstLabel, const QString& secondLabel, float first, float second,
                         QWidget* parent = nullptr);
    int GetFirstInteger() const;
    int GetSecondInteger() const;
};

// Float text as the dialogs show it: general format, 6 significant digits.
QString FloatText(float value);

bool EditFloatValue(const char* first, const char* second, float* value, QWidget* parent = nullptr);
bool EditPromptedFloat(const char* prompt, float* value);
float AskFloatValue(const char* prompt, float value, QWidget* parent = nullptr); // -9999 when cancelled
bool EditIntegerValue(const char* first, const char* second, int* value, QWidget* parent = nullptr);
// Cancel returns value; accepted, when given, tells OK from Cancel.
int AskIntegerValue(const char* prompt, int value, QWidget* parent = nullptr, bool* accepted = nullptr);
// AskIntegerValue with the prompt "Enter Integer Value".
int EnterIntegerValue(int value, QWidget* parent = nullptr, bool* accepted = nullptr);
bool EditIntegerOrAll(const char* first, const char* second, int* value, bool* all, QWidget* parent = nullptr);
bool AskTwoIntegers(const char* title, const char* firstLabel, const char* secondLabel, int first, int second,
                    int* firstOut, int* secondOut);
