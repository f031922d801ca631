#pragma once
// "Angle Search Result": one row per reflection pair found by the angle search
// (angle, both d-spacings, their ratio, the zone axis), titled by the two
// reflections; File > Save As writes it as tab-separated text. It does not
// follow later changes of the crystal. Interface thread only.
#include <vector>

#include "diffraction/AngleSearch.h"
#include "diffraction/ui/TReflectionTableWindow.h"

class TFindReciprocalAngleTable : public TReflectionTableWindow {
    Q_OBJECT
public:
    explicit TFindReciprocalAngleTable(std::vector<TAngleMatch> matches);
    const std::vector<TAngleMatch>& Matches() const { return fMatches; }

    int RowCount() const override { return int(fMatches.size()); }
    QString CellText(int row, int column) const override;
    QString RowTitle(int row) const override;
    QString ColumnTitle(int column) const override { return AngleMatchColumnTitles().value(column); }
    QByteArray SaveText() const override { return AngleMatchSaveText(fMatches); }

private:
    std::vector<TAngleMatch> fMatches;
};

// "Search for Angle...": asks for the settings (TAngleSearchDialog, parent as
// given), searches the crystal's reflections with the specimen's scattering
// factors and shows the result table, or says that nothing matched. A
// cancelled dialog searches nothing.
void RunAngleSearch(QWidget* parent, const TCrystal& crystal, const TSpecimen& specimen);
