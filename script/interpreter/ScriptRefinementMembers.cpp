// Members of the structure-refinement object. The refinement engine is not in
// this program yet: the table serves help, highlighting and completion, and a
// call stops the script.
#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include "script/interpreter/ScriptMembers.h"

const ScriptMemberEntry* StructureRefinementMemberTable()
{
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

void CallStructureRefinementMember(TScriptVariable&, const QByteArray&, TScriptArguments&, TScriptVariable&)
{
    ScriptRuntimeError("StructureRefinement is not available yet");
}

void ListStructureRefinementMembers()
{
    ListScriptMembers(StructureRefinementMemberTable(), "\n\n-----StructureRefinement Member Functions-----\n");
}
