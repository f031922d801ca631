/*
 * Fills a table with merit values, titles its grid and marks the good cells. HighlightResults
 * gathers the values row by row, lets the free function of the same name choose the marks and
 * hands them to the model. The shift table replaces the image-to-cell mapping and repeats titles
 * and highlighting when its image changes.
 */
#include "plots/TResultTable.h"

#include <cmath>

#include "image/TImage.h"
#include "plots/ImageTableModel.h"
#include "plots/ResultHighlight.h"
#include "plots/TableText.h"

TResultTable::TResultTable(TImage* image) : TTable(image, 60, 20)
{
    if (image)
        TitleGrid(image->Height(), image->Width());
}

TResultTable::TResultTable(int rows, int columns, int columnWidth, int rowHeight)
    : TTable(columns, rows, columnWidth, rowHeight)
{
    TitleGrid(rows, columns);
}

void TResultTable::TitleGrid(int rows, int columns)
{
    QStringList columnTitles, rowTitles;
    for (int j = 1; j <= columns; ++j)
        columnTitles << QStringLiteral("F%1").arg(j);
    for (int i = 1; i <= rows; ++i)
        rowTitles << QStringLiteral("T%1").arg(i);
    Model()->SetHeaderTitles(columnTitles, rowTitles);
}

void TResultTable::HighlightResults(float best, float threshold)
{
    fBest = best;
    fThreshold = threshold;
    const TImage* image = Image();
    if (!image || !image->HasPixels() || image->IsComplex())
        return;
    const TArray& a = *image->GetArray();
    std::vector<float> values(a.Data(), a.Data() + a.Count());
    // The leading :: reaches the free function, which the member of the same name hides.
    Model()->SetHighlight(::HighlightResults(values, a.Height(), a.Width(), best, threshold));
    for (int r = 0; r < a.Height(); ++r)
        for (int c = 0; c < a.Width(); ++c)
            if (std::isnan(values[std::size_t(r) * a.Width() + c]))
                SetCellText(r, c, QStringLiteral("-"));
}

// The image is set in the body, not through the base constructor, so virtual calls made by
// SetImage reach this class's overrides. Without an image the grid is a single cell.
TShiftResultTable::TShiftResultTable(TImage* image)
    : TResultTable(image ? image->Height() : 1, image ? image->Width() / 3 : 1, 60, 34)
{
    if (image)
        SetImage(image);
}

void TShiftResultTable::HeldImageChanged()
{
    // The grid stays: the image is read three pixels to a cell.
    if (const TImage* image = Image()) {
        SetTitle(image->GetName());
        // A width of 12 gives 4 columns.
        Model()->SetGrid(image->Height(), image->Width() / 3);
        TitleGrid(image->Height(), image->Width() / 3);
        HighlightResults(fBest, fThreshold);
    }
}

void TShiftResultTable::HighlightResults(float best, float threshold)
{
    // Stored before the image is checked, so limits set on an empty table are applied once
    // HeldImageChanged calls this again.
    fBest = best;
    fThreshold = threshold;
    const TImage* image = Image();
    if (!image || !image->HasPixels() || image->IsComplex())
        return;
    const TArray& a = *image->GetArray();
    const int rows = a.Height(), columns = a.Width() / 3;
    std::vector<float> values;
    values.reserve(std::size_t(rows) * columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Column 2 starts at pixel 6 and takes pixels 6, 7 and 8.
            const float* cell = a.At(3 * c, r);
            values.push_back(cell[0]);
            SetCellText(r, c, std::isnan(cell[0]) ? QStringLiteral("-") : ShiftCellText(cell[0], cell[1], cell[2]));
        }
    Model()->SetHighlight(::HighlightResults(values, rows, columns, best, threshold));
}
