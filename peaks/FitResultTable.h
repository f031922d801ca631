#pragma once
// The rows of a fit's result table, collected in fitting order and handed
// out as a real image (one row per accepted fit), or null when none.
#include <initializer_list>
#include <memory>
#include <vector>

class TImage;

class TFitResultTable {
public:
    explicit TFitResultTable(int columns) : fColumns(columns) {}
    void AddRow(std::initializer_list<double> values);
    int Rows() const { return fColumns > 0 ? int(fValues.size()) / fColumns : 0; }
    float At(int column, int row) const { return fValues[std::size_t(row) * fColumns + column]; }
    std::unique_ptr<TImage> ToImage() const;

private:
    int fColumns;
    std::vector<float> fValues;
};
