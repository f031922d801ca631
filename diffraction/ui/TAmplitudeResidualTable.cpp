/*
 * Copies amplitude residuals from an array into a titled table and shows it at once.
 */
#include "diffraction/ui/TAmplitudeResidualTable.h"

#include <QTableView>

#include "analysis/symmetry/PlaneGroups.h"
#include "image/TArray.h"

TAmplitudeResidualTable::TAmplitudeResidualTable(const TArray& residuals)
    : TTable(residuals.Width(), residuals.Height(), 60, 20)
{
    // Only column 0 is kept, so Residual works from this copy and does not need the array after
    // construction.
    for (int row = 0; row < residuals.Height(); ++row)
        fResiduals.push_back(*residuals.At(0, row));
    QFont font = View()->font();
    font.setPointSize(10);
    View()->setFont(font);
    // Titles count rows from 1, while the cells below count from 0. A group without a symbol gets
    // an empty title.
    for (int row = 1; row <= Rows(); ++row)
        SetRowTitle(row, QString::fromLatin1(PlaneGroupSymbol(row) ? PlaneGroupSymbol(row) : ""));
    for (int column = 1; column <= Columns(); ++column)
        SetColumnTitle(column, column == 1 ? QStringLiteral("Amp Error") : QStringLiteral("C%1").arg(column));
    for (int row = 0; row < residuals.Height(); ++row)
        for (int column = 0; column < residuals.Width(); ++column) {
            const float v = *residuals.At(column, row);
            SetCellText(row, column, v == -1.0f ? QStringLiteral("-") : QString::asprintf("%f", double(v)));
        }
    SetTitle("R-val");
    show();
    resize(View()->width() + 20, View()->height() + 20);
    if (!isActiveWindow())
        raise();
    update();
}
