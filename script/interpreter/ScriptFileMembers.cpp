// Members of file script values (f.create("out.txt"), f.open(1), f.writeline(s), ...).
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/TScriptFile.h"
#include "script/interpreter/TScriptVariable.h"

#include <QFileInfo>

namespace {

// CallFileMember looks the lower-cased member name up here and switches on the four-character code
// of the row it finds; ListFileMembers prints from the same rows. The row with the null name marks
// the end, since the table is passed on without a length. A new member needs both a row here and a
// case in the switch.
const ScriptMemberEntry kFileMembers[] = {
    {"create", 'CRET', "\t\tvoid Create(String filename)"},
    {"createxyzfile", 'cxyz', "\tvoid CreateXYZFile(String filename)"},
    {"open", 'OPEN', "\t\tvoid Open()"},
    {"read", 'READ', "\t\tvoid Read(String string) - Reads the whole file into a string"},
    {"readline", 'RDLN', "\tbool ReadLine(String string) - Reads a line of text from the file"},
    {"write", 'WRIT', "\t\tvoid Write(String string) - Writes the string to the file"},
    {"writeline", 'WRLN', "\tvoid WriteLine(String string) - Writes the string to the file"},
    {"close", 'CLOS', "\t\tvoid Close() - Closes the file"},
    {nullptr, 0, ""}};

// A file that cannot be opened has shown its own message; the run stops
// naming the value's file.
[[noreturn]] void StopUnopened(const TScriptFile& file)
{
    ScriptRuntimeError(QStringLiteral("The file '%1' cannot be opened").arg(file.Name()));
}

// Returns only when the file is open. A failed Open ends the run through StopUnopened, so the open
// cases can set their result to 1 without testing again.
void OpenScriptFileOrStop(TScriptFile& file, TScriptFile::Mode mode)
{
    if (!file.Open(mode))
        StopUnopened(file);
}

// Only a value that truncates to 1 selects writing; other numbers read. So 1.9 opens for writing,
// while 0 and 2 open for reading.
TScriptFile::Mode ScriptFileMode(const TScriptArguments& args, int i)
{
    return ScriptTruncatedArgument(args, i) == 1 ? TScriptFile::kWriteOnly : TScriptFile::kReadOnly;
}

// A string variable an output argument names, made a string when it is not one.
TScriptVariable& ScriptStringOutput(const TScriptArguments& args, const char* member)
{
    // A variable of another type is not converted: the run stops, so the script must have made it
    // a string before the call.
    TScriptVariable& target = ScriptOutputArgument(args, 0, member);
    if (target.Type() != kScriptString)
        ScriptRuntimeError(QStringLiteral("The argument of '%1' must be a string variable").arg(QLatin1String(member)));
    return target;
}

// Replaces the target's text but keeps its temporary flag: the flag is read before SetString and
// put back after it, so storing a line cannot change how the variable is treated later.
void StoreScriptString(TScriptVariable& target, const QByteArray& text)
{
    const bool temporary = target.IsTemporary();
    TString s(text.constData());
    target.SetString(&s);
    target.SetTemporary(temporary);
}

} // namespace

const ScriptMemberEntry* FileMemberTable()
{
    return kFileMembers;
}

void ListFileMembers()
{
    ListScriptMembers(kFileMembers, "Available File Member Functions:\n\n");
}

// The result is cleared before the lookup, so members that set none, such as close and write,
// leave it cleared. Failed checks call ScriptRuntimeError, which does not return, so the code
// after each check can rely on it.
void CallFileMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                    TScriptVariable& result)
{
    const QByteArray name = member.toLower();
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kFileMembers, name);
    if (!row)
        ScriptRuntimeError(QStringLiteral("%1 is not a member function of class File").arg(QLatin1String(name)));
    TScriptFile* file = variable.File();
    if (!file)
        ScriptRuntimeError(QStringLiteral("The File %1 does not exist").arg(variable.NameText()));
    const int n = args.Count();
    switch (row->code) {
    case 'CLOS': file->Close(); break;
    case 'CRET':
        if (n != 1)
            ScriptRuntimeError("Argument to Create is not a filename");
        // Only the path is set here; this case does not open the file.
        file->SetPath(CompleteScriptPath(ScriptTextArgument(args, 0, "Argument to Create must be a string")));
        result.SetNumber(1.0f);
        break;
    case 'OPEN':
        // One argument may be a path or a mode. A path alone is opened for reading, so writing to
        // a named file takes both arguments, as in f.open("out.txt", 1).
        if (n == 0) {
            OpenScriptFileOrStop(*file, TScriptFile::kReadOnly);
        } else if (n == 1) {
            if (args[0].Type() == kScriptString) {
                // The path binds a value bound to no file; a bound one opens its own.
                if (!file->Open(CompleteScriptPath(ScriptTextArgument(args, 0, "")), TScriptFile::kReadOnly))
                    StopUnopened(*file);
            } else if (IsScalarType(args[0].Type())) {
                OpenScriptFileOrStop(*file, ScriptFileMode(args, 0));
            } else {
                ScriptRuntimeError("First Argument is not a file name or a file open mode (kReadOnly=0,kWriteOnly=1");
            }
        } else if (n == 2) {
            const QString path = ScriptTextArgument(args, 0, "First Argument is not a string");
            if (!IsScalarType(args[1].Type()))
                ScriptRuntimeError("Second Argument is not a file open mode (kReadOnly=0,kWriteOnly=1");
            // Both arguments have been checked by now, so a wrong mode leaves the old path in
            // place. Unlike the form with one string, this one replaces the path of a value that
            // is already bound.
            file->SetPath(CompleteScriptPath(path));
            OpenScriptFileOrStop(*file, ScriptFileMode(args, 1));
        } else {
            ScriptRuntimeError("Wrong number of arguments to member function 'open'");
        }
        result.SetNumber(1.0f);
        break;
    case 'RDLN': {
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to member function 'readline'");
        // The output variable is checked before the file is read, so a wrong argument does not use
        // up a line.
        TScriptVariable& target = ScriptStringOutput(args, "readline");
        QByteArray line;
        // When no line is read the variable keeps its old text and the result is 0, which lets a
        // script loop on the result.
        const bool read = file->ReadLine(line);
        if (read)
            StoreScriptString(target, line);
        result.SetNumber(read ? 1.0f : 0.0f);
        break;
    }
    case 'READ': {
        // The whole file into the string variable; 1 when read.
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to member function 'read'");
        TScriptVariable& target = ScriptStringOutput(args, "read");
        QByteArray text;
        const bool read = file->ReadAll(text);
        if (read)
            StoreScriptString(target, text);
        result.SetNumber(read ? 1.0f : 0.0f);
        break;
    }
    case 'WRIT':
    case 'WRLN': {
        const bool line = row->code == 'WRLN';
        if (n != 1)
            ScriptRuntimeError(line ? "Argument to WriteLine must be a string" : "Argument to Write must be a string");
        // The text goes out as Latin-1, one byte for each character, so characters above U+00FF
        // are not kept.
        QByteArray text = ScriptTextArgument(args, 0, line ? "Argument to WriteLine must be a string"
                                                            : "Argument to Write must be a string")
                              .toLatin1();
        // Only writeline adds the line end: writeline("ab") hands three bytes to Write,
        // write("ab") two.
        if (line)
            text += '\n';
        // A failed write ends the run, whereas a failed read only returns 0.
        if (!file->Write(text))
            ScriptRuntimeError(QStringLiteral("The file '%1' is not open for writing").arg(file->Name()));
        break;
    }
    case 'cxyz': {
        if (n == 0) {
            // Without an argument the user chooses the path; if the dialog returns false, the path
            // already set stays.
            QString chosen;
            if (AskScriptSaveFileName(QStringLiteral("Save File as"), variable.NameText() + QStringLiteral(".xyz"), &chosen,
                                      'STRC'))
                file->SetPath(chosen);
            result.SetNumber(0.0f);
            break;
        }
        if (n != 1)
            ScriptRuntimeError("Argument to Create is either none or a filename");
        QString path = ScriptTextArgument(args, 0, "Argument to CreateXYZFile must be a string");
        // The ending is added only where the path does not contain "xyz": "atoms" becomes
        // "atoms.xyz", and "atoms.xyz" stays as it is.
        if (!path.contains(QLatin1String("xyz")))
            path += QLatin1String(".xyz");
        file->SetPath(CompleteScriptPath(path));
        result.SetNumber(1.0f);
        break;
    }
    default: break;
    }
}
