/*
 * Edits the name and the two corners of the box to be cut from a stack. The constructor copies the
 * record into text fields and accept() writes the fields back on OK, so Cancel leaves the record
 * as it was.
 */
#include "imagewindow/dialogs/TExtractStackDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The record may be null: the dialog then shows "Untitled" with corners 0, 0, 0 and 1, 1, 1, and
// accept() just closes it.
TExtractStackDialog::TExtractStackDialog(TExtractStackRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TExtractStackDialog"));
    setWindowTitle(QStringLiteral("Extract New Stack From Existing Stack"));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Extract Stack Settings"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(group);
    fTitle = new QLineEdit(record ? record->title : QStringLiteral("Untitled"));
    fTitle->setObjectName(QStringLiteral("title"));
    grid->addWidget(new QLabel(QStringLiteral("Name of extracted stack")), 0, 0, 1, 2);
    grid->addWidget(fTitle, 0, 2, 1, 4);
    const char* names[6] = {"x1", "y1", "z1", "x2", "y2", "z2"};
    const int values[6] = {record ? record->x1 : 0, record ? record->y1 : 0, record ? record->z1 : 0,
                           record ? record->x2 : 1, record ? record->y2 : 1, record ? record->z2 : 1};
    for (int i = 0; i < 6; ++i) {
        fFields[i] = new QLineEdit(QString::number(values[i]));
        fFields[i]->setObjectName(QLatin1String(names[i]));
        // x1 y1 z1 in one row, x2 y2 z2 in the next.
        const int row = 1 + i / 3, column = 2 * (i % 3);
        // Each value takes a label column and a field column: y2 has index 4, so its label goes to
        // row 2, column 2 and its field to column 3.
        grid->addWidget(new QLabel(QLatin1String(names[i])), row, column);
        grid->addWidget(fFields[i], row, column + 1);
    }
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TExtractStackDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(355, 188);
}

void TExtractStackDialog::accept()
{
    if (fRecord) {
        fRecord->title = fTitle->text();
        // The order must match names and values in the constructor, because the index alone ties a
        // field to its member.
        int* out[6] = {&fRecord->x1, &fRecord->y1, &fRecord->z1, &fRecord->x2, &fRecord->y2, &fRecord->z2};
        // Text that is no number counts as 0; the caller orders the ranges
        // and clamps them to the stack.
        for (int i = 0; i < 6; ++i)
            *out[i] = fFields[i]->text().trimmed().toInt();
    }
    QDialog::accept();
}
