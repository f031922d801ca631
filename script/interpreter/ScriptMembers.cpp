/*
 * Connects script value types to their member functions. For a type number, ScriptMembersOfType
 * gives a record with the member table, the dispatcher that runs a call and the message for a
 * missing object. The same tables feed the combined name list and the help listing, so a row added
 * to a table shows up in all three.
 */
#include "script/interpreter/ScriptMembers.h"

#include "core/Alerts.h"
#include "script/interpreter/TScriptVariable.h"

// The tables live beside their dispatchers.
const ScriptMemberEntry* ComplexNumberMemberTable();
const ScriptMemberEntry* StructureRefinementMemberTable();
const ScriptMemberEntry* FileMemberTable();
const ScriptMemberEntry* ImageMemberTable();
const ScriptMemberEntry* Image3DMemberTable();
const ScriptMemberEntry* ImageStackMemberTable();
const ScriptMemberEntry* MicroscopeMemberTable();
const ScriptMemberEntry* SimulationMemberTable();
const ScriptMemberEntry* MatrixMemberTable();
const ScriptMemberEntry* VectorMemberTable();

// The records are local statics, built on the first call and kept until the program ends, so the
// returned pointer stays valid and must not be deleted. A type without members gives null, which
// the caller has to test for.
const ScriptObjectMembers* ScriptMembersOfType(int type)
{
    static const ScriptObjectMembers complexMembers{ComplexNumberMemberTable(), &CallComplexNumberMember, 10,
                                                    "The Image %s does not exist"};
    static const ScriptObjectMembers fileMembers{FileMemberTable(), &CallFileMember, 10, "The File %s does not exist"};
    static const ScriptObjectMembers imageMembers{ImageMemberTable(), &CallImageMember, 10,
                                                  "The Image %s does not exist"};
    static const ScriptObjectMembers volumeMembers{Image3DMemberTable(), &CallImage3DMember, 10,
                                                   "The 3D image %s does not exist"};
    static const ScriptObjectMembers stackMembers{ImageStackMemberTable(), &CallImageStackMember, 10,
                                                  "The imagestack %s does not exist"};
    static const ScriptObjectMembers microscopeMembers{MicroscopeMemberTable(), &CallMicroscopeMember, 10,
                                                       "The microscope %s does not exist"};
    static const ScriptObjectMembers simulationMembers{SimulationMemberTable(), &CallSimulationMember, 10,
                                                       "The simulation %s does not exist"};
    static const ScriptObjectMembers matrixMembers{MatrixMemberTable(), &CallMatrixMember, 10,
                                                   "The Matrix %s does not exist"};
    static const ScriptObjectMembers vectorMembers{VectorMemberTable(), &CallVectorMember, 10,
                                                   "The Vector %s does not exist"};
    static const ScriptObjectMembers refinementMembers{StructureRefinementMemberTable(), &CallStructureRefinementMember,
                                                       10, "The simulation %s does not exist"};
    // Real and complex variants of a type share one record, so the dispatcher itself must find out
    // which kind it was given, as CallMatrixMember does with IsComplex.
    switch (type) {
    case kScriptComplex: return &complexMembers;
    case kScriptStructureRefinement: return &refinementMembers;
    case kScriptImage:
    case kScriptComplexImage: return &imageMembers;
    case kScriptImage3D:
    case kScriptComplexImage3D: return &volumeMembers;
    case kScriptFile: return &fileMembers;
    case kScriptImageStack: return &stackMembers;
    case kScriptMicroscope: return &microscopeMembers;
    case kScriptSimulation: return &simulationMembers;
    case kScriptMatrix:
    case kScriptComplexMatrix: return &matrixMembers;
    case kScriptVector:
    case kScriptComplexVector: return &vectorMembers;
    default: return nullptr;
    }
}

// Goes through the tables one by one; a new table must be added here as well as in
// ScriptMembersOfType, or its names will be absent from the list.
QStringList ScriptMemberNames()
{
    QStringList names;
    for (const ScriptMemberEntry* table : {ComplexNumberMemberTable(), FileMemberTable(), ImageMemberTable(),
                                           Image3DMemberTable(), ImageStackMemberTable(), MicroscopeMemberTable(),
                                           SimulationMemberTable(), MatrixMemberTable(), VectorMemberTable(),
                                           StructureRefinementMemberTable()})
        for (const ScriptMemberEntry* row = table; row && row->name; ++row)
            names << QString::fromLatin1(row->name);
    // Tables share names, for example create and print in both matrix and vector; the first
    // occurrence is kept, so the order of the tables decides the order of the list.
    names.removeDuplicates();
    return names;
}

void ListScriptMembers(const ScriptMemberEntry* rows, const char* heading)
{
    AppendToLog(heading);
    // Name and help are passed as arguments and not as the format, so a percent sign in a help
    // text is printed as it stands. A null table prints just the heading.
    for (const ScriptMemberEntry* row = rows; row && row->name; ++row)
        AppendToLog(QString::asprintf("\t%s\t\t%s\n", row->name, row->help));
}
