#pragma once
// Numbered controls of a form: each control gets a whole number; clicks of
// push buttons, check boxes and radio buttons reach one handler with that
// number. Fields are read and written by number; numbers without a control
// read as empty, unchecked or 0 and are ignored when written.
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class QSignalMapper;
class QWidget;

class TDialogResponder {
public:
    TDialogResponder() = default;
    TDialogResponder(const TDialogResponder&) = delete;
    TDialogResponder& operator=(const TDialogResponder&) = delete;
    virtual ~TDialogResponder();

    // The mapper, made on the owner at first use; its numbers go to the handler.
    void SetCommandHandler(QObject* owner, std::function<void(int)> handler);
    // Gives the control its number (and, for buttons, connects its clicks).
    void MapControl(QWidget* control, int number);
    QWidget* Control(int number) const;
    template <class T>
    T* ControlAs(int number) const
    {
        return qobject_cast<T*>(Control(number));
    }

    void Disable(int number);
    void Enable(int number);
    void SetEnabled(int number, bool on);
    bool IsEnabled(int number) const;
    bool IsChecked(int number) const;
    void SetChecked(int number, bool on);
    QString GetText(int number) const;
    void SetText(int number, const QString& text);
    // The leading decimal number of a field's text, 0 when it starts with none.
    double GetNumber(int number) const;

private:
    QSignalMapper* fMapper = nullptr;
    std::map<int, QPointer<QWidget>> fControls;
};

// The leading decimal number of a text (spaces skipped), 0 when there is none.
double LeadingDecimal(const QString& text);
