#pragma once
// "Angle Search Result": one row per reflection pair found by the angle search
// (angle, both d-spacings, their ratio, the zone axis), titled by the two
// reflections; File > Save As writes it as tab-separated text. It does not
// follow later changes of the crystal. Interface thread only.
#include <vector>

#include "app/window/TWindow.h"
#include "simulation/engine/AngleSearch.h"

class QTableWidget;
class TDisplayWindow;

class TFindReciprocalAngleTable : public TWindow {
    Q_OBJECT
public:
    explicit TFindReciprocalAngleTable(std::vector<TAngleMatch> matches);
    QTableWidget* Table() const { return fTable; }
    const std::vector<TAngleMatch>& Matches() const { return fMatches; }
    // "Reflection Pairs" and the column titles, then one line per row; false
    // with a message when the file cannot be written.
    bool SaveAsText(const QString& path, QString& error) const;

public slots:
    void on_actionFileMenuAboutToShow() override;
    void doCommandSaveAs() override;

private:
    std::vector<TAngleMatch> fMatches;
    QTableWidget* fTable = nullptr;
};

// "Search for Angle...": asks for the settings, searches the crystal of the
// window's simulation and shows the result table, or says that nothing matched.
void RunAngleSearch(TDisplayWindow& window);
