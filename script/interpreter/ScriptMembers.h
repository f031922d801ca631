#pragma once
// Member functions of script objects (z.modulus(), img.fft(), m.ctf()): one
// table of rows per object type and one dispatcher that runs a row.
//
// The interpreter evaluates the argument list and calls the dispatcher of
// the variable's type with the member name as written; the dispatcher
// lower-cases it, finds the row, checks the arguments and leaves its value in
// the result record. A name missing from the table is a run-time error naming
// it ("%s is not a member function of class Image").
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <vector>

class TScriptVariable;

// One row: lower-case name, four-character code (aliases share a code), help.
struct ScriptMemberEntry {
    const char* name;
    std::uint32_t code;
    const char* help;
};

// The evaluated arguments of a call. Variable(i) is the named variable the
// argument was written as (for output arguments), null for an expression.
class TScriptArguments {
public:
    TScriptArguments() = default;
    TScriptArguments(std::vector<TScriptVariable*> values, std::vector<TScriptVariable*> variables)
        : fValues(std::move(values)), fVariables(std::move(variables))
    {
        fVariables.resize(fValues.size(), nullptr);
    }
    int Count() const { return int(fValues.size()); }
    TScriptVariable& operator[](int i) const { return *fValues[std::size_t(i)]; }
    TScriptVariable* Variable(int i) const { return fVariables[std::size_t(i)]; }

private:
    std::vector<TScriptVariable*> fValues;
    std::vector<TScriptVariable*> fVariables;
};

using TScriptMemberDispatcher = void (*)(TScriptVariable& object, const QByteArray& member, TScriptArguments& args,
                                         TScriptVariable& result);

struct ScriptObjectMembers {
    const ScriptMemberEntry* rows; // ends with a row whose name is null
    TScriptMemberDispatcher dispatch;
    int maxArguments;              // more is "parentheses expected"
    const char* missingMessage;    // "%s" = the variable's name, when it holds no object
};

// The members of a type code; null for types without members (the call is
// then left alone).
const ScriptObjectMembers* ScriptMembersOfType(int type);

// Every member name of every table (for completion and highlighting).
QStringList ScriptMemberNames();

// Writes a table's rows to the log with "\t%s\t\t%s\n" after the heading.
void ListScriptMembers(const ScriptMemberEntry* rows, const char* heading);

// Each table under its heading in the log (the script's help).
void ListComplexNumberMembers();
void ListFileMembers();
void PrintImageMembers();
void PrintImage3DMembers();
void PrintImageStackMembers();
void ListMicroscopeMembers();
void ListStructureRefinementMembers();
void ListSimulationMembers();
void ListMatrixMembers();
void ListVectorMembers();

// Dispatchers (also reachable through ScriptMembersOfType).
void CallComplexNumberMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                             TScriptVariable& result);
void CallFileMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                    TScriptVariable& result);
void CallImageMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                     TScriptVariable& result);
void CallImage3DMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                       TScriptVariable& result);
void CallImageStackMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                          TScriptVariable& result);
void CallMicroscopeMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                          TScriptVariable& result);
void CallSimulationMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                          TScriptVariable& result);
void CallMatrixMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                      TScriptVariable& result);
void CallVectorMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                      TScriptVariable& result);
// The structure refinement object (ScriptRefinementMembers.cpp).
void CallStructureRefinementMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                                   TScriptVariable& result);
