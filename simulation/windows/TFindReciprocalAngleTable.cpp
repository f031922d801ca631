/*
 * Finds pairs of reflections that match the chosen angle settings and lists them in a read-only
 * table window. RunAngleSearch drives it: settings dialog, search, then a new window that takes
 * over the match list. The window formats its cells once from that list, and saving goes back to
 * the list instead of the cells, so the two decimals on screen do not limit the file. Both outputs
 * take their titles from the same helpers.
 */
#include "simulation/windows/TFindReciprocalAngleTable.h"

#include <QFile>
#include <QFileInfo>
#include <QTableWidget>

#include "app/floating/InfoWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "simulation/dialogs/AngleSearchDialog.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/TDisplayWindow.h"

namespace angle_table {
QStringList ColumnTitles()
{
    return {QStringLiteral("Angle [Deg.]"), QStringLiteral("|d1| [\u00c5]"), QStringLiteral("|d2| [\u00c5]"),
            QStringLiteral("|d1|/|d2|"), QStringLiteral("Zone Axis")};
}
// Pads each index to at least three characters: 1, 0, -2 gives "  1  0 -2", so small indices line
// up between rows.
QString Indices(const THkl& v) { return QString::asprintf("%3d%3d%3d", int(v[0]), int(v[1]), int(v[2])); }
QString RowTitle(const TAngleMatch& m) { return QStringLiteral("[%1] / [%2]").arg(Indices(m.r1), Indices(m.r2)); }
} // namespace angle_table

TFindReciprocalAngleTable::TFindReciprocalAngleTable(std::vector<TAngleMatch> matches) : fMatches(std::move(matches))
{
    using namespace angle_table;
    // Use fMatches from here on; the constructor's argument has already been moved from.
    fTable = new QTableWidget(int(fMatches.size()), 5, this);
    fTable->setObjectName(QStringLiteral("angleSearchTable"));
    fTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTable->setHorizontalHeaderLabels(ColumnTitles());
    QStringList rows;
    for (int r = 0; r < int(fMatches.size()); ++r) {
        const TAngleMatch& m = fMatches[size_t(r)];
        rows << RowTitle(m);
        const QString cells[5] = {QString::asprintf("%.2f", double(m.angle)), QString::asprintf("%.2f", double(m.d1)),
                                  QString::asprintf("%.2f", double(m.d2)), QString::asprintf("%.2f", double(m.ratio)),
                                  QLatin1Char('[') + Indices(m.zone) + QLatin1Char(']')};
        for (int c = 0; c < 5; ++c)
            fTable->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    fTable->setVerticalHeaderLabels(rows);
    setCentralWidget(fTable);
    SetTitle(QStringLiteral("Angle Search Result"));
    const QPoint at = PeekCascadePosition();
    setGeometry(at.x(), at.y(), 760, 360);
    SetupMenuCallBacks();
}

bool TFindReciprocalAngleTable::SaveAsText(const QString& path, QString& error) const
{
    using namespace angle_table;
    QByteArray out = "Reflection Pairs";
    // Each title brings its own leading tab, so "Reflection Pairs" heads the row titles and every
    // line has six fields.
    for (const QString& title : ColumnTitles())
        out += '\t' + title.toUtf8();
    out += '\n';
    for (const TAngleMatch& m : fMatches) {
        out += RowTitle(m).toLatin1();
        for (float v : {m.angle, m.d1, m.d2, m.ratio})
            out += '\t' + FormatNumber(double(v)).toLatin1();
        out += '\t' + Indices(m.zone).toLatin1() + '\n';
    }
    QFile file(path);
    // The flush belongs to the test: write() may only fill QFile's buffer, so a full disk can
    // first show up here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size() || !file.flush()) {
        error = QStringLiteral("Could not write the file ") + QFileInfo(path).fileName();
        return false;
    }
    return true;
}

void TFindReciprocalAngleTable::on_actionFileMenuAboutToShow()
{
    // The base handler runs first so that the two settings below have the last word.
    TWindow::on_actionFileMenuAboutToShow();
    SetEnabled("actionSave_As", true);
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
}

void TFindReciprocalAngleTable::doCommandSaveAs()
{
    QString path;
    if (!AskSaveFileName("Save Table As:", "Angle Search Result.txt", &path, kFileTypeText) || path.isEmpty())
        return;
    QString error;
    if (!SaveAsText(path, error))
        ShowAlert(error);
}

void RunAngleSearch(TDisplayWindow& window)
{
    const TSimulationDocument* doc = window.Document();
    const TSpecimen* specimen = doc ? doc->Specimen() : nullptr;
    if (!specimen)
        return;
    {
        // The inner block destroys the dialog before the search starts; the settings are then read
        // through AngleSearchSettings().
        TAngleSearchDialog dialog(&window);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    // A specimen without a source crystal is searched with the document's own crystal.
    const TCrystal& crystal = specimen->sourceCrystal ? *specimen->sourceCrystal : *doc->Crystal();
    std::vector<TAngleMatch> matches = FindReflectionPairsByAngle(crystal, *specimen, AngleSearchSettings());
    if (matches.empty()) {
        ShowAlert("Failed to find a matching angle for the given data");
        return;
    }
    (new TFindReciprocalAngleTable(std::move(matches)))->show();
}
