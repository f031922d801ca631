/*
 * Presents a focal series as a table with one row per image and writes the edited values back on
 * OK. The constructor fills the rows from the series; accept() parses the whole focus column into
 * a local vector before it touches the series. A refused entry therefore leaves the series
 * unchanged and the dialog open. The series is held by reference and must outlive the dialog.
 */
#include "simulation/dialogs/CustomizeReconstructionDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Alerts.h"

TCustomizeExitWaveReconstructionDialog::TCustomizeExitWaveReconstructionDialog(TReconstructionSeries& series,
                                                                               QWidget* parent)
    : QDialog(parent), fSeries(series)
{
    setObjectName(QStringLiteral("TCustomizeExitWaveReconstructionDialog"));
    setWindowTitle(QStringLiteral("Customize Reconstruction"));
    auto* layout = new QVBoxLayout(this);
    fCustomize = new QCheckBox(QStringLiteral("Use Individual Focus Values"), this);
    fCustomize->setObjectName(QStringLiteral("customizeFocus"));
    fCustomize->setChecked(series.perImageFocus);
    layout->addWidget(fCustomize);
    // Rows stop at the shorter of the two lists, so both can be indexed by row: 5 and 3 values
    // give 3 rows.
    const int n = int(std::min(series.focus.size(), series.nominalFocus.size()));
    fTable = new QTableWidget(n, 3, this);
    fTable->setObjectName(QStringLiteral("focusTable"));
    fTable->setHorizontalHeaderLabels(
        {QStringLiteral("Nominal Focus [Å]"), QStringLiteral("Focus [Å]"), QStringLiteral("Fixed")});
    for (int i = 0; i < n; ++i) {
        auto* nominal = new QTableWidgetItem(QString::number(series.nominalFocus[size_t(i)], 'g', 6));
        nominal->setFlags(nominal->flags() & ~Qt::ItemIsEditable);
        fTable->setItem(i, 0, nominal);
        fTable->setItem(i, 1, new QTableWidgetItem(QString::number(series.focus[size_t(i)], 'g', 6)));
        auto* fixed = new QTableWidgetItem;
        // The cell can be ticked but not typed into, as only its check state is read back.
        fixed->setFlags((fixed->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        // The list of fixed flags may be shorter than the table; an image without an entry starts
        // as not fixed.
        fixed->setCheckState(size_t(i) < series.focusFixed.size() && series.focusFixed[size_t(i)] ? Qt::Checked
                                                                                                 : Qt::Unchecked);
        fTable->setItem(i, 2, fixed);
    }
    fTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(fTable);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TCustomizeExitWaveReconstructionDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void TCustomizeExitWaveReconstructionDialog::accept()
{
    const int n = fTable->rowCount();
    std::vector<float> focus(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        // toFloat needs the whole trimmed text to be a number, so an empty cell or "12 nm" is
        // refused. The items exist because the constructor sets one in each row.
        focus[size_t(i)] = fTable->item(i, 1)->text().trimmed().toFloat(&ok);
        if (!ok) {
            ShowAlert(QStringLiteral("Improper Value for the Focus of image %1: it is not a number.").arg(i + 1));
            return;
        }
    }
    fSeries.perImageFocus = fCustomize->isChecked();
    fSeries.focus = focus;
    // The flags are rebuilt at the table's length, so afterwards focus and focusFixed have one
    // entry per row.
    fSeries.focusFixed.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        fSeries.focusFixed[size_t(i)] = fTable->item(i, 2)->checkState() == Qt::Checked ? 1 : 0;
    QDialog::accept();
}
