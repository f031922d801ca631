// Members of the structure-refinement object: open a structure and the
// experimental image, set the annealing and comparison options, run, show and
// save the result.
#include <QFileInfo>

#include "analysis/comparison/ExperimentalImages.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/numerics/ScriptError.h"
#include "crystal/model/CCrystal.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementDocument.h"
#include "refinement/StructureRefinementRun.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

// Maps the member names a script may call on a structure-refinement object to codes and help
// texts, and carries out those calls on the engine. A call is lowercased, looked up in one table,
// and its row's code picks a case that checks the arguments and passes them to the
// StructureRefinement held by the script variable. The same table feeds the printed member list,
// so a member needs both a row and a case. State lives in the engine between calls: a structure is
// opened and atoms are chosen before a run has anything to refine. Misuse stops the script with a
// runtime error, while some failures and cancelled dialogs only give back 0.
const ScriptMemberEntry* StructureRefinementMemberTable()
{
    // Names are stored in lower case because the caller lowercases the script's spelling before
    // the lookup; a row with a capital in its name would not match. Two rows may share a code to
    // make an alias, as setcomparisonarea and setimagearea do with 'IREC'. The row of nulls ends
    // the table. The array is static, so the returned pointer and the row pointers taken from it
    // stay valid after the return.
    static const ScriptMemberEntry rows[] = {
        {"addrefinementarea", 'addR',
         "void addRefinementArea(number xmin,number ymin, number xmax,number ymax)\n\t\t\t - fractional unit cell "
         "coordinates, origin = unitcell-BottomLeft"},
        {"display", 'DISP',
         "void display()\n\t\t\t - Display the final structure in a Simulation Display Window\n\t\t\t - Equivalent to "
         "'showFinalStructure'"},
        {"open", 'OPEN',
         "bool open([string filename])\n\t\t\t - no argument will open a dialog to choose the structure file"},
        {"openimage", 'IMAG',
         "bool OpenImage(String string)\n\t\t\t - open the file containing target image - no argument will open a "
         "dialog to choose the image file"},
        {"run", 'EXEC',
         "void run([bool showProgressWindow = false])\n\t\t\t - run the refinement, optionally show the progress window"},
        {"save", 'SAVE',
         "void save([string filename])\n\t\t\t - save the file, default original filename"},
        {"setcomparisonarea", 'IREC',
         "void setComparisonArea(number top,number left, number bottom,number right)\n\t\t\t - same as "
         "SetImageArea\n\t\t\t - fractional units, origin = ImageTopLeft; default entire image "
         "(top=0.0,left=0.0,bottom=1.0,right=1.0)"},
        {"setcomparisonmethod", 'SMTD',
         "void setComparisonMethod(String string)\n\t\t\t - x=cross-correlation, c=chi-square - Initial setting is "
         "Chi-Square"},
        {"setcomparisonobject", 'CMPO',
         "void setComparisonObject(String string)\n\t\t\t - a=amplitude, c=complex wave, p=phase,i=image"},
        {"setcomplexfittingmethod", 'cMTD',
         "void setComplexFittingMethod(String string)\n\t\t\t - r=real-imaginary, a=amplitude-phase - Initial setting "
         "is amplitude-phase"},
        {"setdeltatemperature", 'DTMP',
         "void setDeltaTemperature(number deltaT)\n\t\t\t - set Temperature Increment fraction - Initial value = 0.9"},
        {"setendtemperature", 'ETMP',
         "void setEndTemperature(number endTemp)\n\t\t\t - set the Ending Temperature - Initial value = 0.0001"},
        {"setimagearea", 'IREC',
         "void setImageArea(number top,number left, number bottom,number right)\n\t\t\t - fractional units, origin = "
         "ImageTopLeft\n\t\t\t - default entire image (top=0.0,left=0.0,bottom=1.0,right=1.0)"},
        {"setmaxdisplacement", 'SDSP',
         "void setMaxDisplacement(number maxAtomDisplacement)\n\t\t\t - set maximum atom displacement"},
        {"setrefinementarea", 'RECT',
         "void setRefinementArea(number xmin,number ymin, number xmax,number ymax)\n\t\t\t - fractional unit cell "
         "coordinates, origin = unitcellBottomLeft\n\t\t\t - default entire structure "
         "(xmin=0.0,ymin=0.0,xmax=1.0,ymax=1.0)"},
        {"setrefinementparameters", 'SXYZ',
         "void setRefinementParameters(String string)\n\t\t\t - specify what to refine 100=x, 110=x,y, 111=x,y,z, "
         "0001=dw etc."},
        {"setstarttemperature", 'STMP',
         "void setStartTemperature(number startTemp)\n\t\t\t - set the Start Temperature - Initial value = 0.1"},
        {"setusesymmetries", 'SYMM',
         "void setUseSymmetries(bool useSymmetries)\n\t\t\t - move only the symmetry-independent atoms; their "
         "copies follow by the crystal's symmetry operators - Initial setting is off"},
        {"showfinalimage", 'shIM',
         "void showFinalImage()\n\t\t\t - Shows the Last Computed Image of the Refinement"},
        {"showfinalstructure", 'shSt',
         "void showFinalStructure()\n\t\t\t - Shows the Final Structure derived from the Refinement\n\t\t\t - "
         "Equivalent to 'Display'"},
        {"getsimulation", 'gSim',
         "Simulation getsimulation()\n\t\t\t - Returns the Simulation object associated with the Refinement"},
        {nullptr, 0, nullptr},
    };
    return rows;
}


namespace script_refinement_members {

// A bare name is taken in the script's folder.
QString RefinementScriptPath(const QString& name)
{
    return PathInDefaultFolder(name);
}

// The experimental image read from a file: shown in a window of its own (which
// then owns it) or kept by the engine; either way the registered one.
bool OpenExperimentalImage(StructureRefinement& e, const QString& path, bool display)
{
    // The opened image is only a source: it is copied into a TImage held by a unique_ptr and then
    // given back through DeleteOpenedImage, so just the copy lives on.
    TImage* opened = OpenImageFile(path);
    if (!opened) {
        // A failed open also drops the registration of the earlier experimental image, so a script
        // that carries on does not compare against the previous file.
        RegisterExperimentalImage(nullptr, QString());
        return false;
    }
    auto image = std::make_unique<TImage>(*opened);
    DeleteOpenedImage(opened);
    image->SetName(ExperimentalImageName(QFileInfo(path).fileName(), true));
    TImage* registered = image.get();
    // The new image is registered before the assignments below release the engine's previous one,
    // so the registration has already moved on when the old image is destroyed.
    RegisterExperimentalImage(registered, registered->GetName());
    if (!registered->IsComplex())
        StoreExperimentalStatistics(*registered);
    if (display) {
        registered->Display();
        // Display may leave the image without a window. Ownership is given up only when a window
        // exists; otherwise control falls through and the engine keeps the image, so it has
        // exactly one owner either way.
        if (registered->GetWindow()) {
            image.release();  // the window owns it
            // The engine's earlier image is no longer the registered one, so it is freed here. The
            // engine then holds none, because the window has the new one.
            e.mOwnedExperimentalImage.reset();
            return true;
        }
    }
    e.mOwnedExperimentalImage = std::move(image);
    return true;
}

} // namespace script_refinement_members

// Runs one member call. The result is cleared first, so members that return nothing leave it
// cleared. The code relies on ScriptRuntimeError not returning: the engine pointer and the table
// row are used right after their null checks with no other guard.
void CallStructureRefinementMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                                   TScriptVariable& result)
{
    using namespace script_refinement_members;
    const QByteArray name = member.toLower();
    ClearScriptVariable(result);
    StructureRefinement* e = variable.Refinement();
    if (!e)
        ScriptRuntimeError(QStringLiteral("The simulation %1 does not exist").arg(variable.NameText()));
    const ScriptMemberEntry* row = FindScriptMemberRow(StructureRefinementMemberTable(), name);
    if (!row)
        ScriptRuntimeError(
            QStringLiteral("%1 is not a member function of class StructureRefinement").arg(QLatin1String(name)));
    const int n = args.Count();
    auto number = [&](int i) { return ScriptNumberArgument(args, i); };
    auto needArguments = [&](int count) {
        if (n != count)
            ScriptRuntimeError(QStringLiteral("%1 expects %2 argument(s)").arg(QLatin1String(row->name)).arg(count));
    };
    // The count message names the member as its users have long read it.
    auto needCount = [&](int count, const char* shownName) {
        if (n != count)
            ScriptRuntimeError(
                QStringLiteral("Wrong number of arguments to member function '%1'").arg(QLatin1String(shownName)));
    };
    // The count is checked before the type, so args[0] exists when it is read. Only the integer
    // and number types pass: setStartTemperature("0.1") stops with the type message instead of
    // converting the text.
    auto soleNumber = [&](const char* shownName) {
        needCount(1, shownName);
        if (args[0].Type() != kScriptInt && args[0].Type() != kScriptNumber)
            ScriptRuntimeError("First Argument is not a Number");
        return number(0);
    };
    auto soleText = [&](const char* shownName, const char* typeMessage = "First Argument is not a character") {
        needCount(1, shownName);
        return ScriptTextArgument(args, 0, typeMessage);
    };
    // For members that make no sense without atoms. Members that quietly do nothing in that state,
    // such as display, test for themselves instead of calling this.
    auto needStructure = [&] {
        if (!e->HasAtoms())
            ScriptRuntimeError(QStringLiteral("%1: open a structure first").arg(QLatin1String(row->name)));
    };
    // The codes are multi-character constants and their letter case counts, so a new code must
    // differ from every other one exactly as written.
    switch (row->code) {
    case 'OPEN': {
        if (n > 0 && args[0].Type() != kScriptString)
            ScriptRuntimeError("Wrong Type of argument to member function 'open'");
        QString path = n > 0 ? RefinementScriptPath(ScriptTextArgument(args, 0, "")) : QString();
        // The dialog opens only when no path came from the script. Cancelling it returns 0 before
        // the engine is touched, so a structure opened earlier stays as it was.
        if (path.isEmpty() && !GetOpenStructureFileName(&path)) {
            result.SetNumber(0);
            break;
        }
        // A file that cannot be read is said, logged with the reason, and the script goes on.
        QString error;
        const bool ok = e->Open(path, error);
        if (!ok) {
            ShowAlert("Error Reading the input file");
            AppendToLog(QStringLiteral("The file '%1' cannot be opened\n").arg(path));
            if (!error.isEmpty())
                AppendToLog(error + QLatin1Char('\n'));
        }
        result.SetNumber(ok ? 1 : 0);
        break;
    }
    case 'IMAG': {
        // The flag's position depends on the first argument. openImage("a.tif", 1) reads the named
        // file and displays it, openImage(1) asks for a file and displays it, and
        // openImage("a.tif") loads it without a window.
        const bool named = n > 0 && args[0].Type() == kScriptString;
        bool display = false;
        if (named)
            display = n == 2 && ScriptTruncatedArgument(args, 1) != 0;
        else if (n > 0)
            display = ScriptTruncatedArgument(args, 0) != 0;
        QString path = named ? RefinementScriptPath(ScriptTextArgument(args, 0, "")) : QString();
        if (!named && !GetOpenImageFileName(&path)) {
            // Cancelling here is not neutral as it is for 'open': the current experimental image
            // loses its registration.
            RegisterExperimentalImage(nullptr, QString());
            result.SetNumber(0);
            break;
        }
        // A file named by the script that cannot be opened stops the script, while one picked in
        // the dialog only gives 0. In both cases the earlier image is already unregistered.
        if (!OpenExperimentalImage(*e, path, display)) {
            if (named)
                ScriptRuntimeError(QStringLiteral("The file '%1' cannot be opened").arg(path));
            result.SetNumber(0);
            break;
        }
        result.SetNumber(1);
        break;
    }
    case 'EXEC': {
        // Nothing to refine (no structure yet, or no atom chosen) runs
        // nothing; a run that fails tells why and the script goes on.
        const bool window = n == 1 && ScriptTruncatedArgument(args, 0) != 0;
        // The groups are rebuilt on every run, so areas added since the last run are taken into
        // account. The result stays cleared whether or not anything ran.
        if (e->BuildGroupsOfActiveAtoms() == 0)
            break;
        RunStructureRefinement(e, false, window);
        break;
    }
    case 'SAVE': {
        // The name is required, although the help shows it as optional.
        needCount(1, "save");
        QString target = ScriptTextArgument(args, 0, "First Argument is not a file name ");
        needStructure();
        // A name containing a slash is used exactly as given, so "out/a" is not moved under the
        // script's folder, while plain "a" is. 'open' differs: it sends every name through
        // RefinementScriptPath.
        if (!target.contains(QLatin1Char('/')))
            target = RefinementScriptPath(target);
        QString error;
        // Unlike 'open', a failed save stops the script, so a script that goes on past this call
        // can count on a result of 1.
        if (!e->Save(target, error))
            ScriptRuntimeError(QStringLiteral("The file '%1' cannot be opened").arg(target));
        result.SetNumber(1);
        break;
    }
    case 'SYMM': {
        needArguments(1);
        needStructure();
        const bool on = number(0) != 0.0f;
        // The identity counts as one operator, so a count of 1 leaves no copies to move. With that
        // count setUseSymmetries(1) stops the script, while setUseSymmetries(0) is still accepted.
        // The structure check comes first because the operator count belongs to an opened
        // structure.
        if (on && e->mNumSymmetryOperators <= 1)
            ScriptRuntimeError(QStringLiteral("%1: the structure has no symmetry besides the identity")
                                   .arg(QLatin1String(row->name)));
        e->mUseSymmetryElements = on;
        break;
    }
    case 'IREC':
        // Shared by setComparisonArea and setImageArea. The order is top, left, bottom, right, so
        // the vertical value leads, unlike the refinement area below, which takes xmin first.
        needCount(4, "setImageArea");
        e->SetImageArea(number(0), number(1), number(2), number(3));
        break;
    case 'SMTD':
        e->SetComparisonMethod(soleText("setComparisonMethod"));
        break;
    case 'CMPO':
        e->SetComparisonObject(soleText("setComparisonObject"));
        break;
    case 'cMTD':
        e->SetComplexFittingMethod(soleText("setComplexFittingMethod"));
        break;
    case 'SXYZ':
        e->SetRefinementParameters(
            soleText("setRefinementParameters", "First Argument to setRefinementParameters is not a string"));
        break;
    case 'STMP':
        e->SetStartTemperature(soleNumber("setStartTemp"));
        break;
    case 'ETMP':
        e->SetEndTemperature(soleNumber("setEndTemp"));
        break;
    case 'DTMP':
        e->SetDeltaTemperature(soleNumber("setDeltaTemp"));
        break;
    case 'SDSP':
        e->SetMaxDisplacement(soleNumber("setMaxDisplacement"));
        break;
    case 'RECT':
    case 'addR': {
        needCount(4, row->code == 'RECT' ? "setRefinementArea" : "addRefinementArea");
        // Both add the area's atoms to those chosen before: a script names
        // its areas one call each. Before a structure there are none to add.
        SetActiveAtomsInRect(*e, number(0), number(1), number(2), number(3));
        break;
    }
    case 'shIM':
        // Does nothing while there is no final image. The window gets a copy, so the engine's own
        // image keeps its name and is unaffected when the window closes.
        if (e->mFinalImage) {
            auto* copy = new TImage(*e->mFinalImage);
            copy->SetName(QStringLiteral("Final Image"));
            ShowOrDelete(copy);
        }
        break;
    case 'DISP':
    case 'shSt': {
        // The refined structure as a document of its own, shown in a display
        // window; before a structure is opened there is nothing to show.
        if (!e->HasAtoms())
            break;
        QString error;
        std::unique_ptr<TSimulationDocument> doc = MakeRefinedDocument(*e, error);
        if (!doc)
            ScriptRuntimeError(error);
        // The document is handed over only if a display function has been installed. Without one
        // it is destroyed at the end of this case and no error is raised, though a failure to
        // build it has already been reported above.
        if (const auto& show = ScriptSimulationSeams().showDocument)
            show(std::move(doc));
        break;
    }
    case 'gSim':
        // Before a structure is opened the engine has no simulation: a null one is handed back.
        result.ReferenceSimulation(e->mSimulation.get());
        break;
    // Reached when a table row has a code with no case here, so a half-added member gives a script
    // error instead of silently doing nothing.
    default: ScriptRuntimeError(QStringLiteral("%1 is not available").arg(QLatin1String(row->name)));
    }
}

// Uses the table that also drives the calls, so the help texts and the accepted names come from
// the same rows.
void ListStructureRefinementMembers()
{
    ListScriptMembers(StructureRefinementMemberTable(), "Available StructureRefinement Member Functions:\n\n");
}
