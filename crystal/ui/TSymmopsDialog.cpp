/*
 * Lets the user edit a crystal's symmetry operators as table rows and writes them back together on
 * OK. The constructor splits each stored text into three cells while mReady is false, so filling
 * the table does not count as a change. Later cell edits travel from cellChanged through
 * textChanged to handleTextChanged, which sets mChanged. accept has all rows checked before it
 * writes to the crystal, so a refused list leaves the crystal as it was and the dialog open.
 */
#include "crystal/ui/TSymmopsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "crystal/model/CrystalDataRules.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TAtomTable.h"

TSymmopsDialog::TSymmopsDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent), mCrystal(crystal)
{
    setWindowTitle(QStringLiteral("Symmetry Operators"));
    auto* v = new QVBoxLayout(this);
    mTable = new QTableWidget(this);
    mTable->setObjectName(QStringLiteral("tableWidget"));
    mTable->setColumnCount(3);
    mTable->horizontalHeader()->setVisible(false);
    mTable->horizontalHeader()->setDefaultSectionSize(80);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->verticalHeader()->setDefaultSectionSize(24);
    QFont small = mTable->font();
    small.setPointSize(8);
    mTable->setFont(small);
    v->addWidget(mTable);
    auto* row = new QHBoxLayout;
    QFont big = font();
    big.setPointSize(12);
    auto* add = new QPushButton(QStringLiteral("+"), this);
    add->setObjectName(QStringLiteral("addSymmop"));
    auto* del = new QPushButton(QStringLiteral("-"), this);
    del->setObjectName(QStringLiteral("deleteSymmop"));
    for (QPushButton* b : {add, del}) {
        b->setFont(big);
        // Push buttons in a dialog are auto-default, so without this Enter could add or delete an
        // operator instead of pressing OK.
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    row->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    row->addWidget(box);
    v->addLayout(row);
    connect(add, &QPushButton::clicked, this, &TSymmopsDialog::addSymmop);
    connect(del, &QPushButton::clicked, this, &TSymmopsDialog::deleteSymmop);
    connect(box, &QDialogButtonBox::accepted, this, &TSymmopsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mTable, &QTableWidget::cellChanged, this, &TSymmopsDialog::handleCellChanged);
    connect(this, &TSymmopsDialog::textChanged, this, &TSymmopsDialog::handleTextChanged);

    // A null crystal gives an empty table, and the clamp keeps the loop within the operator texts
    // whatever count is stored.
    const int n = crystal ? std::clamp(crystal->operatorCount, 0, int(kMaxSymmetryOperators)) : 0;
    mTable->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        // The length is bounded by kOperatorTextSize, so a text that fills its slot needs no
        // terminator.
        const std::string text(crystal->operatorTexts[i], qstrnlen(crystal->operatorTexts[i], kOperatorTextSize));
        const auto parts = SplitOperatorText(text);
        for (int c = 0; c < 3; ++c)
            mTable->setItem(i, c, new QTableWidgetItem(QString::fromLatin1(parts[c].c_str())));
    }
    mReady = true;
    mChanged = false;
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
        ok->setDefault(true);
        ok->setAutoDefault(true);
        ok->setFocus();
    }
    setFixedSize(sizeHint().expandedTo(QSize(360, 320)));
}

void TSymmopsDialog::handleCellChanged(int row, int column)
{
    // A table cell may have no item, for which Qt returns null; then no text is passed on.
    if (column >= 0 && column <= 2)
        if (QTableWidgetItem* item = mTable->item(row, column))
            emit textChanged(row, column, item->text());
}

void TSymmopsDialog::handleTextChanged(int, int, const QString&)
{
    if (mReady)
        mChanged = true;
}

void TSymmopsDialog::addSymmop()
{
    const int current = mTable->currentRow();
    // The new row goes below the current one, or to the end if there is none: with row 2 current
    // it becomes row 3, and in a table of 5 without a current row it becomes row 5. It starts as
    // the identity, so all three parts are filled from the outset.
    const int at = current >= 0 ? current + 1 : mTable->rowCount();
    mTable->insertRow(at);
    const char* identity[3] = {"x", "y", "z"};
    for (int c = 0; c < 3; ++c)
        mTable->setItem(at, c, new QTableWidgetItem(QString::fromLatin1(identity[c])));
    fListEdited = true;
    mChanged = true;
}

void TSymmopsDialog::deleteSymmop()
{
    const int current = mTable->currentRow();
    // currentRow is -1 when no cell is current, and then no row is removed.
    if (current >= 0)
        mTable->removeRow(current);
    fListEdited = true;
    mChanged = true;
}

void TSymmopsDialog::accept()
{
    // Commits a cell still being edited.
    CommitOpenCellEditor(mTable);
    if (!mCrystal) {
        QDialog::accept();
        return;
    }
    // Committing the open cell can itself set mChanged through cellChanged, so it has to come
    // before this test. With nothing changed the operator texts are not rewritten.
    if (mChanged) {
        std::vector<std::array<std::string, 3>> rows;
        for (int r = 0; r < mTable->rowCount(); ++r) {
            std::array<std::string, 3> parts;
            for (int c = 0; c < 3; ++c)
                if (QTableWidgetItem* item = mTable->item(r, c))
                    parts[c] = item->text().trimmed().toLatin1().toStdString();
            rows.push_back(parts);
        }
        std::vector<std::string> texts;
        std::string message;
        if (!OperatorTextsFromRows(rows, texts, message)) {
            ShowAlert(QString::fromStdString(message));
            return;
        }
        // Going from 8 operators to 6 overwrites texts 0 to 5 and sets the count to 6. Texts 6 and
        // 7 are not cleared here, only left outside the count.
        for (int i = 0; i < int(texts.size()); ++i)
            mCrystal->SetOperatorText(i, texts[i].c_str());
        mCrystal->operatorCount = int(texts.size());
        // A list with rows added or removed no longer is the table's group.
        if (fListEdited)
            mCrystal->spaceGroup = 1;
    }
    QDialog::accept();
}
