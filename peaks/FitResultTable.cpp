/*
 * Stores rows of fixed width one after another and turns them into an image.
 */
#include "peaks/FitResultTable.h"

#include "image/TArray.h"
#include "image/TImage.h"

// Surplus values are dropped and missing ones become zero, since Rows and At rely on full rows.
void TFitResultTable::AddRow(std::initializer_list<double> values)
{
    int c = 0;
    for (double v : values) {
        if (c++ == fColumns)
            break;
        fValues.push_back(float(v));
    }
    for (; c < fColumns; ++c)
        fValues.push_back(0.0f);
}

std::unique_ptr<TImage> TFitResultTable::ToImage() const
{
    if (Rows() == 0)
        return nullptr;
    const TArray array(fColumns, Rows(), TArray::kReal, fValues.data());
    if (!array.HasData())
        return nullptr;
    auto image = std::make_unique<TImage>(array, 90.0f);
    return image->HasPixels() ? std::move(image) : nullptr;
}
