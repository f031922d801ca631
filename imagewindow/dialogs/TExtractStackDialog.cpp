#include "imagewindow/dialogs/TExtractStackDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TExtractStackDialog::TExtractStackDialog(TExtractStackRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TExtractStackDialog"));
    setWindowTitle(QStringLiteral("Extract Stack"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    fTitle = new QLineEdit(record ? record->title : QString());
    fTitle->setObjectName(QStringLiteral("title"));
    grid->addWidget(new QLabel(QStringLiteral("Title")), 0, 0);
    grid->addWidget(fTitle, 0, 1, 1, 3);
    const char* names[6] = {"x1", "y1", "z1", "x2", "y2", "z2"};
    const int values[6] = {record ? record->x1 : 0, record ? record->y1 : 0, record ? record->z1 : 0,
                           record ? record->x2 : 0, record ? record->y2 : 0, record ? record->z2 : 0};
    for (int i = 0; i < 6; ++i) {
        fFields[i] = new QLineEdit(QString::number(values[i]));
        fFields[i]->setObjectName(QLatin1String(names[i]));
        const int row = 1 + i % 3, column = i < 3 ? 0 : 2;
        grid->addWidget(new QLabel(QLatin1String(names[i])), row, column);
        grid->addWidget(fFields[i], row, column + 1);
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TExtractStackDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TExtractStackDialog::accept()
{
    if (fRecord) {
        fRecord->title = fTitle->text();
        int* out[6] = {&fRecord->x1, &fRecord->y1, &fRecord->z1, &fRecord->x2, &fRecord->y2, &fRecord->z2};
        for (int i = 0; i < 6; ++i)
            *out[i] = fFields[i]->text().toInt();
    }
    QDialog::accept();
}
