/*
 * Builds small question boxes with hand-placed controls and runs them modally. MakeOkCancelBox and
 * MakeIconLabel supply the shared parts, and later code finds the buttons again by the object name
 * "buttonBox", so that name must not change. The Ask functions own their dialog through a
 * unique_ptr, run it with RunModalDialog and return true only for QDialog::Accepted, so dismissing
 * the box counts as Cancel or No. AskReplaceFile goes through AskYesNo, which relabels a
 * TOkCancelDialog.
 */
#include "core/ui/QuestionDialogs.h"
#include "core/ui/WidgetText.h"
#include "core/ui/DialogRunner.h"
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

void SetSmallFont(QWidget* w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}
}

QDialogButtonBox* MakeOkCancelBox(QDialog* dialog, const QRect& geometry)
{
    // The dialog is the parent and owns the box, so callers must not delete it. With accept and
    // reject connected here, a caller only has to change button texts.
    auto* box = new QDialogButtonBox(dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    box->setGeometry(geometry);
    box->setOrientation(Qt::Horizontal);
    box->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QLabel* MakeIconLabel(QWidget* parent, const QRect& geometry)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setGeometry(geometry);
    icon->setPixmap(QPixmap(QStringLiteral(":/Images/Quorel48.png")));
    return icon;
}

TOkCancelDialog::TOkCancelDialog(const char* message, QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TOkCancelDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(338, 134);
    auto* box = MakeOkCancelBox(this, QRect(108, 92, 221, 41));
    SetSmallFont(box, 8);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("message"));
    label->setGeometry(20, 16, 305, 61);
    SetSmallFont(label, 8);
    label->setWordWrap(true);
    label->setText(Utf8(message));
}

void TOkCancelDialog::SetOkButtonText(const QString& text)
{
    // Does nothing when the box or its OK button cannot be found.
    if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        if (auto* ok = box->button(QDialogButtonBox::Ok))
            ok->setText(text);
}

// The form is 394 x 109 with a 294 x 47 label; a longer text widens the
// label up to its longest word (at most 700 pixels) and lengthens it to its
// wrapped lines, and the box grows with it, so no line is cut.
static void BuildTwoButtonForm(QDialog* d, const char* text)
{
    if (d->objectName().isEmpty())
        d->setObjectName(QStringLiteral("TTwoButtonDialog"));
    d->setWindowTitle(QStringLiteral("Dialog"));
    auto* label = new QLabel(d);
    label->setObjectName(QStringLiteral("text"));
    // Plain text keeps a message containing angle brackets from being taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setText(Utf8(text));
    const QFontMetrics metrics(label->font());
    int widest = 0;
    // Word wrap does not split a word, so the longest one decides the width needed; 4 pixels are
    // added as a margin.
    for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word) + 4);
    // dx and dy carry the label's growth over to the dialog and the button box. A longest word of
    // 400 pixels gives a width of 404 and dx 110; if the wrapped text then needs a height of 80,
    // dy is 33 and the dialog becomes 504 x 142.
    const int width = std::clamp(widest, 294, 700);
    const int height = std::max(47, label->heightForWidth(width));
    const int dx = width - 294, dy = height - 47;
    label->setGeometry(81, 15, width, height);
    d->resize(394 + dx, 109 + dy);
    d->setMinimumSize(394, 109);
    MakeOkCancelBox(d, QRect(40 + dx, 72 + dy, 341, 32));
    MakeIconLabel(d, QRect(14, 15, 48, 48));
}

TTwoButtonDialog::TTwoButtonDialog(const char* text, const char* acceptLabel, const char* rejectLabel, QWidget* parent)
    : QDialog(parent)
{
    BuildTwoButtonForm(this, text);
    // BuildTwoButtonForm has just created this box, so the lookup succeeds; it must stay after
    // that call.
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // Named answers carry no OK or Cancel pictures: a cross beside "Choose
    // Folder" read as if the button gave up.
    for (auto [role, label] : {std::pair{QDialogButtonBox::Ok, acceptLabel}, std::pair{QDialogButtonBox::Cancel, rejectLabel}}) {
        QPushButton* b = box->button(role);
        b->setText(Utf8(label));
        b->setIcon(QIcon());
    }
}

TTwoButtonDialog::TTwoButtonDialog(const char* text, QWidget* parent) : QDialog(parent)
{
    BuildTwoButtonForm(this, text);
}

TContinueCancelDialog::TContinueCancelDialog(const char* text, QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TContinueCancelDialog"));
    // The program's name, beside its icon; no other name means anything to the user.
    setWindowTitle(QStringLiteral("Quorel"));
    resize(396, 113);
    auto* box = MakeOkCancelBox(this, QRect(201, 76, 187, 32));
    // Only the text changes: the button keeps its OK role and still ends the dialog as accepted.
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Continue"));
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("text"));
    label->setGeometry(84, 16, 294, 44);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(Utf8(text));
    MakeIconLabel(this, QRect(17, 16, 48, 48));
}

bool AskOkCancel(const char* message)
{
    auto dialog = std::make_unique<TOkCancelDialog>(message, nullptr);
    return RunModalDialog(dialog.get()) == QDialog::Accepted;
}

bool AskYesNo(const char* message, const QString& title)
{
    auto dialog = std::make_unique<TOkCancelDialog>(message, nullptr);
    // An empty title keeps the "Dialog" caption set by the constructor.
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        // Yes and No stay the OK and Cancel buttons underneath, which is why Accepted below means
        // Yes.
        box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Yes"));
        box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("No"));
    }
    return RunModalDialog(dialog.get()) == QDialog::Accepted;
}

const char* const kReplaceFileTitle = "Replace File";

bool AskReplaceFile(const QString& path)
{
    // Held in a named QByteArray so that the pointer from constData() stays valid for as long as
    // AskYesNo runs.
    const QByteArray text =
        (QStringLiteral("The File '") + path + QStringLiteral("' already exists. \nDo you want to overwrite the old file?"))
            .toUtf8();
    return AskYesNo(text.constData(), QLatin1String(kReplaceFileTitle));
}
