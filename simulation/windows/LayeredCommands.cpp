/*
 * Routes the commands of a layered document to their dialogs and creates new layered documents. A
 * menu item sends its four-character code to the window's handleCommand, and RunLayeredCommand
 * picks the dialog for a code. A new document is first written as a layer file and then opened
 * from it, so it starts out with a file on disk. The File menu command adds the questions and
 * alerts around that and ends in the parameters dialog.
 */
#include "simulation/windows/LayeredCommands.h"

#include <QAction>
#include <QFileInfo>

#include "app/window/ApplicationCommands.h"
#include "core/Alerts.h"
#include "crystal/model/LayFile.h"
#include "crystal/model/TStructureFileRecord.h"
#include "simulation/windows/SimulationWindows.h"

#include "simulation/dialogs/LayerDialogs.h"
#include "simulation/dialogs/LayeredParametersDialog.h"
#include "simulation/dialogs/LayeredSpecimenDialog.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

namespace LayeredCommandsTables {

struct TLayeredRow {
    const char* action;
    std::uint32_t code;
};
// Both the menu connections and LayeredCommandAvailable read this table, so a new row is connected
// and reported as available at once; it still needs its own case in RunLayeredCommand.
const TLayeredRow kLayeredRows[] = {
    {"actionDefine_Phasegratings", 'dfpg'},
    {"actionStack_Phasegratings", 'stpg'},
};

} // namespace LayeredCommandsTables

// Knows just the codes of the table: 'parm' and 'eSpc' give false here although RunLayeredCommand
// handles them.
bool LayeredCommandAvailable(std::uint32_t code)
{
    for (const auto& row : LayeredCommandsTables::kLayeredRows)
        if (row.code == code)
            return true;
    return false;
}

void ConnectLayeredCommands(TDisplayWindow& window)
{
    for (const auto& row : LayeredCommandsTables::kLayeredRows)
        if (QAction* a = window.FindAction(row.action)) {
            const std::uint32_t code = row.code;
            // The window is also the context object of the connection, so the connection ends with
            // it and the captured reference is not used afterwards. The code is captured by value.
            QObject::connect(a, &QAction::triggered, &window, [&window, code] { window.handleCommand(int(code)); });
        }
}

bool RunLayeredCommand(std::uint32_t code, TDisplayWindow& window)
{
    TSimulationDocument* doc = window.Document();
    // The dialogs below get the document by reference and edit it, so a missing, plain or
    // currently locked document is turned away first.
    if (!doc || !doc->layered || !window.CanEditDocument())
        return false;
    switch (code) {
    case 'dfpg': return RunDefineLayersDialog(*doc, &window);
    case 'stpg': return RunStackingDialog(*doc, &window);
    case 'parm': return RunLayeredParametersDialog(*doc, &window);
    case 'eSpc': {
        RunLayeredSpecimenDialog(*doc, &window, window.windowTitle());
        // The dialog applies everything itself; the window only shows whether it changed the document.
        if (doc->modified)
            window.SetModified(true);
        // False here does not mean that nothing changed: the modified mark was already passed to
        // the window above, and the caller has nothing left to do.
        return false;
    }
    default: return false;
    }
}

bool NewLayeredSimulationDocument(const QString& path, QString& error)
{
    TStructureFileRecord record(true);
    record.c = 3.0f;  // the layers' cell is two-dimensional
    record.alpha = record.beta = 90.0f;
    // One variable serves both the writing and the opening, so the two steps agree on the file
    // name.
    QString target = path;
    if (!WriteLayFile(target, record)) {
        error = QStringLiteral("Could not write the file ") + QFileInfo(target).fileName();
        return false;
    }
    return OpenSimulationDocument(target, error);
}

void InstallLayeredCommands()
{
    RegisterApplicationCommand("actionNew_Layered_Structure", [] {
        QString path;
        // Cancelling the file question ends the command quietly, without an alert.
        if (!AskNewSimulationFile(true, &path))
            return;
        QString error;
        if (!NewLayeredSimulationDocument(path, error)) {
            ShowAlert(QStringLiteral("Error Creating New Simulation Object\n") + error);
            return;
        }
        // A fresh stack has no lens or beam settings of its own yet: ask for them at once.
        if (TDisplayWindow* window = FrontDisplayWindow())
            window->doCommandShowParameters();
    });
}
