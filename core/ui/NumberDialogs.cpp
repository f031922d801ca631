/*
 * Asks the user for one or two numbers in small modal dialogs and hands the answers back as int or
 * float. The Edit and Ask functions turn the start value into text, build a dialog, run it through
 * RunModalDialog and parse the field only after it was accepted. The dialogs keep no pointers to
 * their widgets: constructors and getters find them by object name, so the names set while
 * building must match those looked up later.
 */
#include "core/ui/NumberDialogs.h"
#include "core/ui/WidgetText.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

// Searches nested children too, so a field inside a holder widget is found from the dialog. It
// gives null when the name or the type does not match.
template <class T> T* Child(const QObject* o, const char* name) { return o->findChild<T*>(QLatin1String(name)); }
}

// Six significant digits hide the tail of a float: 0.1f shows as 0.1, while 1234567 shows as
// 1.23457e+06.
QString FloatText(float value) { return QString::number(double(value), 'g', 6); }

// Builds the form that both constructors share; they then fill in the texts and either show or
// hide the check box.
void TGetNumberDialog::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TGetNumberDialog"));
    setWindowTitle(QString());
    resize(431, 105);
    setMinimumSize(295, 101);
    MakeOkCancelBox(this, QRect(254, 63, 167, 41));
    // The labels and the field are laid out inside this holder, and no layout is set on the dialog
    // itself here. GrowToOwnLayout then treats the form as placed by hand and only widens its
    // button row.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("layoutWidget"));
    holder->setGeometry(13, 13, 405, 44);
    auto* v = new QVBoxLayout(holder);
    v->setObjectName(QStringLiteral("verticalLayout"));
    v->setSpacing(0);
    v->setContentsMargins(0, 0, 0, 0);
    auto* first = new QLabel(holder);
    first->setObjectName(QStringLiteral("firstString"));
    SetPointSize(first, 8);
    v->addWidget(first);
    auto* h = new QHBoxLayout();
    h->setObjectName(QStringLiteral("horizontalLayout"));
    auto* second = new QLabel(holder);
    second->setObjectName(QStringLiteral("secondString"));
    second->setMinimumWidth(150);
    SetPointSize(second, 8);
    second->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->addWidget(second);
    auto* edit = new QLineEdit(holder);
    edit->setObjectName(QStringLiteral("valueString"));
    edit->setMinimumWidth(60);
    edit->setMaximumWidth(60); // the form's 50 is below its own minimum
    h->addWidget(edit);
    v->addLayout(h);
    auto* box = new QCheckBox(QStringLiteral("Select All"), this);
    box->setObjectName(QStringLiteral("selectAll"));
    box->setGeometry(12, 62, 87, 20);
}

// The whole-number form with its "Select All" box, used by EditIntegerOrAll; the number and the
// box are read separately after the dialog closes.
TGetNumberDialog::TGetNumberDialog(const char* first, const char* second, int value, bool selectAll, QWidget* parent)
    : QDialog(parent)
{
    BuildForm();
    auto* box = Child<QCheckBox>(this, "selectAll");
    box->show();
    box->setChecked(selectAll);
    // Tied to clicked, which setChecked does not emit, so the slot answers the user's clicks and
    // not the start value set above.
    connect(box, &QCheckBox::clicked, this, &TGetNumberDialog::clickSelectAll);
    Child<QLabel>(this, "firstString")->setText(Utf8(first));
    Child<QLabel>(this, "secondString")->setText(Utf8(second));
    auto* edit = Child<QLineEdit>(this, "valueString");
    edit->setText(QString::number(value));
    // Selects up to 100 characters, so the first key typed replaces the old value.
    edit->setSelection(0, 100);
    edit->setFocus();
}

// The form for a single value given as text, which lets the float and the integer helpers share
// it; parsing is left to them.
TGetNumberDialog::TGetNumberDialog(const QString& first, const QString& second, const QString& value, QWidget* parent)
    : QDialog(parent)
{
    BuildForm();
    // Closing this dialog must not end the program when it happens to be the last window open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The box exists but is hidden and unchecked, so IsSelectAllChecked gives false for this form.
    Child<QCheckBox>(this, "selectAll")->hide();
    Child<QLabel>(this, "firstString")->setText(first);
    Child<QLabel>(this, "secondString")->setText(second);
    auto* edit = Child<QLineEdit>(this, "valueString");
    edit->setText(value);
    edit->setSelection(0, 100);
    edit->setFocus();
}

// Greys out the number and its label while everything is selected. The field keeps its text, so
// unchecking the box brings the number back as it was.
void TGetNumberDialog::clickSelectAll(bool checked)
{
    if (auto* l = Child<QLabel>(this, "secondString"))
        l->setEnabled(!checked);
    if (auto* e = Child<QLineEdit>(this, "valueString"))
        e->setEnabled(!checked);
}

QString TGetNumberDialog::GetValueText() const
{
    auto* e = Child<QLineEdit>(this, "valueString");
    return e ? e->text() : QString();
}

// toInt accepts whole numbers only: "12" gives 12, while "12.5", "abc" or an empty field gives 0.
int TGetNumberDialog::GetIntegerValue() const { return GetValueText().toInt(); }

bool TGetNumberDialog::IsSelectAllChecked() const
{
    auto* b = Child<QCheckBox>(this, "selectAll");
    return b && b->isChecked();
}

// Two labelled fields, one above the other, in a window of fixed size. The values come in as
// floats and are shown through FloatText, while the getters read them back as whole numbers.
TGetTwoNumbersDialog::TGetTwoNumbersDialog(const QString& firstLabel, const QString& secondLabel, float first,
                                           float second, QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TGetTwoNumbersDialog"));
    setWindowTitle(QStringLiteral("Input Two Numbers"));
    setFixedSize(277, 119);
    SetPointSize(MakeOkCancelBox(this, QRect(100, 80, 164, 32)), 8);
    // Makes one row: a holder at height y with a label and an edit. The edit's name is the key by
    // which GetFirstInteger or GetSecondInteger finds it again.
    auto row = [this](const char* holderName, const char* layoutName, const char* labelName, const char* editName,
                      int y, const QString& label, float value) {
        auto* holder = new QWidget(this);
        holder->setObjectName(QLatin1String(holderName));
        holder->setGeometry(30, y, 231, 31);
        SetPointSize(holder, 10);
        auto* h = new QHBoxLayout(holder);
        h->setObjectName(QLatin1String(layoutName));
        h->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(label, holder);
        text->setObjectName(QLatin1String(labelName));
        text->setMinimumWidth(125);
        SetPointSize(text, 8);
        h->addWidget(text);
        auto* edit = new QLineEdit(FloatText(value), holder);
        edit->setObjectName(QLatin1String(editName));
        edit->setMaximumWidth(76);
        SetPointSize(edit, 8);
        h->addWidget(edit);
    };
    row("horizontalLayoutWidget", "horizontalLayout", "firstText", "firstNumber", 10, firstLabel, first);
    row("horizontalLayoutWidget_2", "horizontalLayout_2", "secondText", "secondNumber", 40, secondLabel, second);
}

// Text that is not a whole number, such as "2.5", reads as 0, the same as a missing field.
int TGetTwoNumbersDialog::GetFirstInteger() const
{
    auto* e = Child<QLineEdit>(this, "firstNumber");
    return e ? e->text().toInt() : 0;
}

int TGetTwoNumbersDialog::GetSecondInteger() const
{
    auto* e = Child<QLineEdit>(this, "secondNumber");
    return e ? e->text().toInt() : 0;
}

namespace {
// Runs a one-value dialog; returns true and the text when accepted.
bool RunValueDialog(const QString& first, const QString& second, const QString& value, QWidget* parent, QString* out)
{
    // The dialog lives until this function returns, so its field can still be read after the modal
    // run has ended. When the user cancels, the caller's text is left untouched.
    auto d = std::make_unique<TGetNumberDialog>(first, second, value, parent);
    if (RunModalDialog(d.get()) != QDialog::Accepted)
        return false;
    *out = d->GetValueText();
    return true;
}
}

// The value is both the start value and the result; it is written only on acceptance, so
// cancelling keeps it. Accepted text that is not a number is stored as 0.
bool EditFloatValue(const char* first, const char* second, float* value, QWidget* parent)
{
    if (!value)
        return false;
    QString text;
    if (!RunValueDialog(Utf8(first), Utf8(second), FloatText(*value), parent, &text))
        return false;
    *value = text.toFloat();
    return true;
}

// Leaves the upper line empty, puts the prompt beside the field and gives the dialog no parent
// window.
bool EditPromptedFloat(const char* prompt, float* value) { return EditFloatValue("", prompt, value, nullptr); }

float AskFloatValue(const char* prompt, float value, QWidget* parent)
{
    QString text;
    // Cancelling returns -9999 and not the value passed in, so callers have to test for that
    // number before using the answer.
    if (!RunValueDialog(QString(), Utf8(prompt), FloatText(value), parent, &text))
        return -9999.0f;
    return text.toFloat();
}

// Works like EditFloatValue but parses with toInt, so an accepted "7.5" stores 0 and not 7.
bool EditIntegerValue(const char* first, const char* second, int* value, QWidget* parent)
{
    if (!value)
        return false;
    QString text;
    if (!RunValueDialog(Utf8(first), Utf8(second), QString::number(*value), parent, &text))
        return false;
    *value = text.toInt();
    return true;
}

// Cancelling returns the start value, which looks the same as accepting it unchanged; a caller
// that must tell the two apart passes the accepted flag.
int AskIntegerValue(const char* prompt, int value, QWidget* parent, bool* accepted)
{
    QString text;
    const bool ok = RunValueDialog(QString(), Utf8(prompt), QString::number(value), parent, &text);
    if (accepted)
        *accepted = ok;
    return ok ? text.toInt() : value;
}

int EnterIntegerValue(int value, QWidget* parent, bool* accepted)
{
    return AskIntegerValue("Enter Integer Value", value, parent, accepted);
}

// Both pointers are required, since they carry the start state in and the answer out; a cancelled
// dialog changes neither. With the box checked the number is still written from the greyed field,
// so callers should look at the flag first.
bool EditIntegerOrAll(const char* first, const char* second, int* value, bool* all, QWidget* parent)
{
    if (!value || !all)
        return false;
    auto d = std::make_unique<TGetNumberDialog>(first, second, *value, *all, parent);
    if (RunModalDialog(d.get()) != QDialog::Accepted)
        return false;
    *value = d->GetIntegerValue();
    *all = d->IsSelectAllChecked();
    return true;
}

// Either output may be null when the caller does not need that number, and a cancelled dialog
// writes neither.
bool AskTwoIntegers(const char* title, const char* firstLabel, const char* secondLabel, int first, int second,
                    int* firstOut, int* secondOut)
{
    auto d = std::make_unique<TGetTwoNumbersDialog>(Utf8(firstLabel), Utf8(secondLabel), float(first),
                                                    float(second), nullptr);
    // Replaces the "Input Two Numbers" title set by the constructor, so it has to follow the
    // construction.
    d->setWindowTitle(Utf8(title));
    if (RunModalDialog(d.get()) != QDialog::Accepted)
        return false;
    if (firstOut)
        *firstOut = d->GetFirstInteger();
    if (secondOut)
        *secondOut = d->GetSecondInteger();
    return true;
}
