// Simulation and structure built-ins: opening a simulation, the current
// simulation, the three calculation commands of the front simulation, and
// showing a structure file's crystal.
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/numerics/TString.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include <QFileInfo>
#include <QSettings>

namespace ScriptBuiltinsSimulationRows {

// A name without a folder is taken in the default image folder.
QString ScriptStructurePath(const QString& name)
{
    return PathInDefaultFolder(name);
}

// opensimulation(name): the document stays with the script, the variable
// borrows its simulation, and the simulation becomes the current one. A
// suffix is taken when it contains "at" or "lay" (so ".dat" is read too).
int OpenSimulation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1 || args[0].Type() != kScriptString || !args[0].String() ||
        args[0].String()->ToQString().isEmpty())
        BuiltinError(QStringLiteral("opensimulation must be called with a filename"));
    QString path = ScriptStructurePath(args[0].String()->ToQString().left(255));
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty()) {
        path += QStringLiteral(".at");
        suffix = QStringLiteral("at");
    }
    if (!QFileInfo::exists(path))
        BuiltinError(QStringLiteral("The file '%1' was not found").arg(path));
    const bool layered = suffix.contains(QLatin1String("lay"));
    if (!layered && !suffix.contains(QLatin1String("at")))
        BuiltinError(QStringLiteral("Quorel only open structure files with extension '.at' and '.lay"));
    QString error;
    std::unique_ptr<TSimulationDocument> document = layered
                                                        ? TSimulationDocument::OpenLayered(path, error)
                                                        : TSimulationDocument::Open(path, error);
    if (!document) {
        if (!error.isEmpty())
            AppendToLog(error + QLatin1Char('\n'));
        ShowAlert("Error Reading the input file");
        BuiltinError(QStringLiteral("Error Reading the input file"));
    }
    if (!document->Simulation())
        BuiltinError(QStringLiteral("No Active Simulation"));
    QSettings().setValue(QStringLiteral("simulation/opendirectory"), QFileInfo(path).absolutePath());
    TSimulation* simulation = KeepScriptSimulationDocument(std::move(document))->Simulation();
    SetCurrentScriptSimulation(simulation);
    ScriptResult().ReferenceSimulation(simulation);
    return 1;
}

// getsimulation([structure name]) and getcurrentsimulation(): a link to the
// current simulation, or to the one a display window shows under the name.
int GetSimulation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() == 0) {
        TSimulation* simulation = CurrentScriptSimulation();
        if (!simulation)
            BuiltinError(QStringLiteral("No Active Simulation"));
        ScriptResult().ReferenceSimulation(simulation);
        return 1;
    }
    if (args[0].Type() != kScriptString || !args[0].String() || args[0].String()->ToQString().isEmpty())
        return 0;
    const QString title = QStringLiteral("Simulation: %1").arg(args[0].String()->ToQString());
    const auto& find = ScriptSimulationSeams().findSimulationByTitle;
    TSimulation* simulation = find ? find(title) : nullptr;
    if (!simulation)
        BuiltinError(QStringLiteral("Failed to find the requested Simulation"));
    ScriptResult().ReferenceSimulation(simulation);
    return 1;
}

// The calculation commands, as the menu sends them to the front simulation;
// the number is 1 when the application took the command, else 0.
int SendCalculationCommand(TScriptBuiltinCall& call, int code)
{
    call.Arguments(0);
    const auto& send = ScriptSimulationSeams().sendCommand;
    return BuiltinReturnNumber(send && send(code) ? 1 : 0);
}

int CalculatePotential(TScriptBuiltinCall& call) { return SendCalculationCommand(call, 'clpp'); }
int CalculateExitWave(TScriptBuiltinCall& call) { return SendCalculationCommand(call, 'clxw'); }
int CalculateImage(TScriptBuiltinCall& call) { return SendCalculationCommand(call, 'clim'); }

// displaycrystalfile([name]): the crystal of a structure file in a crystal
// window; a suffix with no structure reader shows nothing.
int DisplayCrystalFile(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    const TScriptSimulationSeams& seams = ScriptSimulationSeams();
    if (args.Count() == 0) {
        if (seams.openCrystalWithDialog)
            seams.openCrystalWithDialog();
        return 0;
    }
    const QString name = BuiltinString(args, 0, "DisplayCrystalFile");
    if (name.isEmpty())
        BuiltinError(QStringLiteral("DisplayCrystalFile must be called with a file name"));
    const QString path = ScriptStructurePath(name);
    const QFileInfo info(path);
    if (!info.exists())
        BuiltinError(QStringLiteral("The file %1 was not found").arg(name));
    if (!info.isReadable() || info.isDir())
        BuiltinError(QStringLiteral("Unable to open file"));
    if (!HasStructureFileReader(path)) // no reader for the suffix: nothing to show
        return 0;
    QString error;
    std::unique_ptr<TCrystal> crystal = ReadStructureFileForDisplay(info.absoluteFilePath(), error);
    if (!crystal)
        BuiltinError(error.isEmpty() ? QStringLiteral("Encountered an error reading the file %1").arg(info.absoluteFilePath())
                                     : error);
    if (seams.showCrystal)
        seams.showCrystal(std::move(crystal));
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"opensimulation", OpenSimulation},
    {"getcurrentsimulation", GetSimulation},
    {"calculatepotential", CalculatePotential},
    {"calculateexitwave", CalculateExitWave},
    {"calculateimage", CalculateImage},
    {"displaycrystalfile", DisplayCrystalFile},
};

} // namespace ScriptBuiltinsSimulationRows

ScriptBuiltinFamily ScriptBuiltinsSimulation() { return ScriptBuiltinsSimulationRows::kRows; }
