/*
 * Edits the look of one line in a modal dialog that holds its own copy of the values until OK. The
 * constructor fills the fields from the line, and accept checks every number before it writes
 * anything back, so Cancel leaves the line untouched. The chosen colours are kept in the buttons
 * themselves, through ShowColour and ColourOf. EditLineProperties runs the dialog and leaves
 * saving defaults and repainting to its caller; EditLineOnDoubleClick asks a trace for one number
 * instead.
 */
#include "overlays/ui/TLinePropertiesDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/WidgetText.h"
#include "overlays/lines/TLineTrace.h"

namespace line_dialog {

// The button is both display and storage: the property keeps the full colour, while name() gives
// the style sheet only red, green and blue, so alpha is kept but not shown.
void ShowColour(QPushButton* b, const QColor& c)
{
    b->setProperty("chosenColor", c);
    b->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}

QColor ColourOf(const QPushButton* b) { return b->property("chosenColor").value<QColor>(); }

} // namespace line_dialog

// The line must not be null, since its values are read while the form is built. It is not owned
// and has to outlive the dialog. fTrace is the same object seen as a trace, or null, and decides
// the title, the size and the extra row.
TLinePropertiesDialog::TLinePropertiesDialog(TLine* line, QWidget* parent)
    : QDialog(parent), fLine(line), fTrace(dynamic_cast<TLineTrace*>(line))
{
    using namespace line_dialog;
    setWindowTitle(fTrace ? QStringLiteral("Line Trace Properties")
                   : line && line->GetType() == TLine::kRulerKind ? QStringLiteral("Ruler Properties")
                                                                   : QStringLiteral("Line Properties"));
    if (fTrace)
        resize(273, 129);
    else
        resize(272, 100);
    auto* form = new QFormLayout(this);
    // The text has one decimal and accept reads it back, so an untouched 1.26 is written as 1.3. A
    // labelWidth of 0 leaves the label at its natural width.
    auto edit = [this, form](const char* name, const QString& text, float value, int labelWidth) {
        auto* e = new QLineEdit(QString::asprintf("%.1f", double(value)), this);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(40);
        SetPointSize(e, 8);
        auto* label = new QLabel(text, this);
        if (labelWidth > 0)
            label->setFixedWidth(labelWidth);
        form->addRow(label, e);
        return e;
    };
    fLineWidth = edit("lineWidth", QStringLiteral("Line Width: "), line->LineWidth(), 80);
    fHandleSize = edit("handleSize", QStringLiteral("Handle Size: "), line->HandleSize(), 80);
    fHandleSize->setMaximumHeight(30);
    if (fTrace) {
        // For other lines fIntegration stays null, and accept skips the field by that.
        fIntegration = edit("integrationWidth", QStringLiteral("Line Trace Integration Width: "),
                            fTrace->IntegrationWidth(), 0);
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(fIntegration)))
            label->setMaximumWidth(300);
    }
    auto colourButton = [this, form](const char* name, const QString& label, const QColor& c) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(16, 16);
        SetPointSize(b, 8);
        ShowColour(b, c);
        // A click changes only the button; the line gets the colour in accept. A cancelled colour
        // dialog gives an invalid colour, and the old one stays.
        connect(b, &QPushButton::clicked, this, [this, b] {
            const QColor chosen = QColorDialog::getColor(ColourOf(b), this);
            if (chosen.isValid())
                ShowColour(b, chosen);
        });
        form->addRow(label, b);
        return b;
    };
    fLineColor = colourButton("lineColor", QStringLiteral("Line Color"), line->LineColor());
    fHandleColor = colourButton("handleColor", QStringLiteral("Handle Color"), line->HandleColor());
    fGlobal = new QCheckBox(QStringLiteral("set globally"), this);
    fGlobal->setObjectName(QStringLiteral("global"));
    SetPointSize(fGlobal, 8);
    form->addRow(fGlobal);
    fMessage = new QLabel(this);
    fMessage->setObjectName(QStringLiteral("message"));
    form->addRow(fMessage);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    SetPointSize(buttons, 8);
    // This goes to the override below, so OK closes the dialog only when the numbers pass.
    connect(buttons, &QDialogButtonBox::accepted, this, &TLinePropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

bool TLinePropertiesDialog::SetGlobally() const { return fGlobal->isChecked(); }

void TLinePropertiesDialog::accept()
{
    using namespace line_dialog;
    // A width of 0 or less would draw nothing and give a trace no samples.
    auto read = [this](QLineEdit* e, const QString& what, float* out) {
        bool ok = false;
        const float v = e->text().trimmed().toFloat(&ok);
        // The negated test refuses NaN too, which a plain v <= 0 would let through.
        if (!ok || !(v > 0.0f)) {
            fMessage->setText(QStringLiteral("The %1 must be a number above 0.").arg(what));
            return false;
        }
        *out = v;
        return true;
    };
    float width = 0, handle = 0, integration = 1;
    // Reading stops at the first bad field, so with a width of 0 and a handle size of -1 the
    // message names only the line width. All reads come before the first setter, so a refused
    // number never leaves the line half changed.
    if (!read(fLineWidth, QStringLiteral("line width"), &width) || !read(fHandleSize, QStringLiteral("handle size"), &handle)
        || (fIntegration && !read(fIntegration, QStringLiteral("integration width"), &integration)))
        return;
    fLine->SetHandleColor(ColourOf(fHandleColor));
    fLine->SetLineColor(ColourOf(fLineColor));
    fLine->SetLineWidth(width);
    fLine->SetHandleSize(handle);
    if (fTrace)
        fTrace->SetIntegrationWidth(integration);
    QDialog::accept();
}

bool EditLineProperties(TLine* line, QWidget* parent, bool* setGlobally)
{
    if (!line)
        return false;
    TLinePropertiesDialog dialog(line, parent);
    const bool accepted = RunModalDialog(&dialog) == QDialog::Accepted;
    // The box counts only together with OK; after Cancel the flag is written as false. With a null
    // line it is not written at all, so the caller should preset it.
    if (setGlobally)
        *setGlobally = accepted && dialog.SetGlobally();
    return accepted;
}

void EditLineOnDoubleClick(TLine* line, QWidget* parent)
{
    auto* trace = dynamic_cast<TLineTrace*>(line);
    // A null line fails the cast too and ends up in EditLineProperties, which ignores it.
    if (!trace) {
        EditLineProperties(line, parent);
        return;
    }
    // The question takes whole numbers, so a stored 3.7 is offered as 3; an answer of 0 or -2
    // becomes 1.
    const int width = AskIntegerValue("Line Trace Integration Width", int(trace->IntegrationWidth()), parent);
    trace->SetIntegrationWidth(float(std::max(1, width)));
}
