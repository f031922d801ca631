/*
 * Asks for a rotation angle and a direction and leaves the rotating to the caller. OK goes
 * straight to QDialog::accept, and GetAngle and GetDirection read the widgets when called, so the
 * dialog must still exist then.
 */
#include "imagewindow/dialogs/TRotateImageDialog.h"
#include "core/ui/WidgetText.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TRotateImageDialog::TRotateImageDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRotateImageDialog"));
    setWindowTitle(QStringLiteral("Rotate Image"));
    setFixedSize(254, 164);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Rotate Image"));
    auto* inner = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Rotate:      ")));
    fAngle = new QLineEdit(QStringLiteral("0"));
    fAngle->setObjectName(QStringLiteral("angle"));
    row->addWidget(fAngle);
    row->addWidget(new QLabel(QStringLiteral("Deg.")));
    inner->addLayout(row);
    auto* counter = new QRadioButton(QStringLiteral("Counter Clockwise"));
    counter->setObjectName(QStringLiteral("counterClockwise"));
    // This button needs no member: the two exclude each other, so GetDirection derives the answer
    // from fClockwise alone.
    counter->setChecked(true);
    fClockwise = new QRadioButton(QStringLiteral("Clockwise"));
    fClockwise->setObjectName(QStringLiteral("clockwise"));
    inner->addWidget(counter);
    inner->addWidget(fClockwise);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(group);
    layout->addWidget(buttons);
    // Each call places its second widget after its first, so the pairs form a chain and keep this
    // order. They follow the addWidget calls because setTabOrder needs both widgets in the same
    // window.
    setTabOrder(fAngle, counter);
    setTabOrder(counter, fClockwise);
    setTabOrder(fClockwise, buttons);
    SetFormPointSizes(this, 10, 8);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The sign stays in the angle: "-30" with Clockwise gives -30 here and +1 from GetDirection.
float TRotateImageDialog::GetAngle() const { return fAngle->text().toFloat(); }
int TRotateImageDialog::GetDirection() const { return fClockwise->isChecked() ? 1 : -1; }
