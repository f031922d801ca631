#pragma once
// The rows of a symmetrised-reflection listing: one row per reflection with a
// value, its d* on the group's cell, its amplitude and its equivalence class,
// sortable by d* or by amplitude with ties ordered and classes renumbered, and
// saved as tab-separated text.
#include <cstdint>
#include <vector>

#include <QString>

class TPlaneGroupAnalysisData;

class TDiffractionDataRows {
public:
    // The record's reflection array, symmetrised by the caller, listed for the
    // plane group: half the plane (Friedel mates implied) or the whole plane
    // for 1, 18, 19, 20 without friedel; sorted by d*.
    TDiffractionDataRows(const TPlaneGroupAnalysisData& data, int planeGroup, bool friedel);

    int Count() const { return int(dStar.size()); }
    // Mode 0 ascending d*, 1 descending amplitude; each then orders ties.
    void SortByDStar();
    void SortByAmplitude();
    int SortMode() const { return sortMode; }
    // Texts of the six columns of a row as the table shows them.
    QString CellText(int row, int column) const;
    // "h\tk\tu\t     Amp\t" then a line per row; false with the reason when the
    // file cannot be written.
    bool SaveAsText(const QString& path, QString& error) const;

    std::vector<float> dStar, amplitude, phase;
    std::vector<std::int16_t> h, k, classes;
    std::vector<std::uint8_t> include, usePhase;
    std::int16_t planeGroup = 1;

private:
    void OrderTiesAndRenumberClasses();
    void Swap(std::size_t a, std::size_t b);
    template <class Less>
    void ShellSort(Less less);
    int sortMode = 0;
};
