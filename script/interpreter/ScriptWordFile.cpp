/*
 * Collects the script language's words from the built-ins, the object members and a keyword list,
 * then joins them into text. A set of the words already written is shared by the three passes and
 * keeps the first occurrence, so the order of the sources fixes the order of the file.
 */
#include "script/interpreter/ScriptWordFile.h"

#include <QSet>

#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"

QStringList ScriptWordFileWords()
{
    QStringList words;
    QSet<QString> written{QString()};
    auto add = [&](const char* name, int shortest) {
        const QString word = QString::fromLatin1(name);
        // A name that is too short is not recorded, so a later source with a lower limit may still
        // add it: two letters fail for kScriptImage (3) but pass for kScriptImageStack (1).
        if (word.size() < shortest || written.contains(word))
            return;
        written.insert(word);
        words << word;
    };
    // This table ends at a null or empty name, the member tables at a null one.
    for (const ScriptBuiltinEntry* row = ScriptBuiltinTable; row->name && row->name[0]; ++row)
        add(row->name, 3);
    struct {
        int type;
        int shortest;
    } const sources[] = {{kScriptMicroscope, 3}, {kScriptImage, 3},      {kScriptImage3D, 3},
                         {kScriptImageStack, 1}, {kScriptComplex, 3},    {kScriptSimulation, 3},
                         {kScriptVector, 3},     {kScriptMatrix, 3},     {kScriptStructureRefinement, 3}};
    for (const auto& source : sources)
        if (const ScriptObjectMembers* members = ScriptMembersOfType(source.type))
            for (const ScriptMemberEntry* row = members->rows; row && row->name; ++row)
                add(row->name, source.shortest);
    for (const char* keyword : {"for", "while", "continue", "break", "number", "complexnumber", "cmplx", "icol", "irow",
                                "iplane", "iradius", "itheta", "iphi", "iwidth", "iheight", "idepth", "image3d",
                                "imagestack", "vector", "matrix", "simulation", "microscope", "file"})
        add(keyword, 1);
    return words;
}

QByteArray ScriptWordFileText()
{
    QByteArray text;
    for (const QString& word : ScriptWordFileWords())
        text += word.toLatin1() + '\n';
    return text;
}
