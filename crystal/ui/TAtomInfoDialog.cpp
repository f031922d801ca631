/*
 * Edits one atom through seven text fields and writes it back only on OK. The constructor shows a
 * copy of the atom as rounded text; typing sets mEdited and the flag of that field in fTouched.
 * accept parses just the flagged fields into a local atom and assigns it to *mAtom after the last
 * check has passed. EditAtomInfo wraps this in a modal run and tells its caller whether the atom
 * was written.
 */
#include "crystal/ui/TAtomInfoDialog.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"

namespace {
// Four significant digits: 0.333333 shows as 0.3333 and 12.3456 as 12.35. Writing such text back
// would lose precision, which is why accept skips fields that were not typed in.
QString Short4(double v) { return QString::number(v, 'g', 4); }
} // namespace

TAtomInfoDialog::TAtomInfoDialog(TAtom* atom, QWidget* parent) : QDialog(parent), mAtom(atom)
{
    setWindowTitle(QStringLiteral("Atom Info"));
    if (atom)
        mWorkingAtom = *atom;
    const TAtom& a = mWorkingAtom;
    const char* names[7] = {"symbol", "tag", "xPos", "yPos", "zPos", "dw", "occupancy"};
    // A null element shows as empty text, and for the label qstrnlen stops at kLabelSize even if
    // the array holds no terminator.
    const QString texts[7] = {QString::fromLatin1(a.element ? a.element : ""),
                              QString::fromLatin1(a.label, int(qstrnlen(a.label, TAtom::kLabelSize))),
                              Short4(a.x), Short4(a.y), Short4(a.z), Short4(a.b), Short4(a.occupancy)};
    for (int i = 0; i < 7; ++i) {
        fFields[i] = new QLineEdit(texts[i], this);
        fFields[i]->setObjectName(QString::fromLatin1(names[i]));
        connect(fFields[i], &QLineEdit::textEdited, this, &TAtomInfoDialog::edited);
        // textEdited fires for typing and not for setText, so text set by code leaves the flags
        // alone. i is captured by value because each field needs its own index.
        connect(fFields[i], &QLineEdit::textEdited, this, [this, i] { fTouched[i] = true; });
    }
    for (int i = 2; i < 7; ++i)
        SetPointSize(fFields[i], 8);
    fFields[1]->setMaxLength(TAtom::kLabelSize - 1);
    fFields[1]->setFixedWidth(60);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Chemical Element"), this));
    top->addWidget(fFields[0]);
    top->addWidget(new QLabel(QStringLiteral("Tag"), this));
    top->addWidget(fFields[1]);
    v->addLayout(top);
    auto* box = new QGroupBox(QStringLiteral("Fractional Coordinates"), this);
    box->setObjectName(QStringLiteral("coordinateBox"));
    auto* coords = new QHBoxLayout(box);
    const char* axes[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i) {
        coords->addWidget(new QLabel(QString::fromLatin1(axes[i]), box));
        coords->addWidget(fFields[2 + i]);
    }
    v->addWidget(box);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Debye Waller:"), this));
    bottom->addWidget(fFields[5]);
    bottom->addWidget(new QLabel(QStringLiteral("Occupancy"), this));
    bottom->addWidget(fFields[6]);
    v->addLayout(bottom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TAtomInfoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

void TAtomInfoDialog::edited(const QString&) { mEdited = true; }

void TAtomInfoDialog::accept()
{
    if (!mEdited || !mAtom) {
        QDialog::accept();
        return;
    }
    // Read everything first, so that a bad field leaves the atom untouched.
    TAtom result = *mAtom;
    if (fTouched[0]) {
        const QByteArray text = fFields[0]->text().trimmed().toLatin1();
        const int n = AtomicNumberFromElementName(text.constData());
        if (n < 1 || n > 92) {
            ShowAlert(QStringLiteral("\"%1\" is not a chemical element.").arg(fFields[0]->text()));
            return;
        }
        result.SetElement(n);
    }
    if (fTouched[1])
        result.SetLabel(fFields[1]->text().trimmed().toLatin1().constData());
    const char* captions[5] = {"X", "Y", "Z", "Debye Waller", "Occupancy"};
    // Same order as the captions and as fFields from index 2 on: i = 3 is b, typed in field 5.
    double* targets[5] = {&result.x, &result.y, &result.z, &result.b, &result.occupancy};
    for (int i = 0; i < 5; ++i) {
        if (!fTouched[2 + i])
            continue;
        bool ok = false;
        const double v = fFields[2 + i]->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            ShowAlert(QStringLiteral("Improper Value for %1").arg(QLatin1String(captions[i])));
            return;
        }
        *targets[i] = v;
    }
    *mAtom = result;
    QDialog::accept();
}

bool EditAtomInfo(TAtom& atom, QWidget* parent, const QPoint&)
{
    TAtomInfoDialog dialog(&atom, parent);
    dialog.setWindowTitle(QStringLiteral("Crystal Atom Info"));
    dialog.move(QCursor::pos());
    // mEdited stays set even if the user typed the old text back, so true does not prove that a
    // value differs.
    return RunModalDialog(&dialog) == QDialog::Accepted && dialog.mEdited;
}
