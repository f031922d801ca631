#pragma once
// The names the script editor knows: what the highlighter colours as calls
// and what the completer offers. They come from the interpreter's own tables
// (built-in functions and the members of each script object), so a name added
// there is coloured and completed without touching the editor.
#include <QSet>
#include <QString>
#include <QStringList>

struct TScriptNameTables {
    QStringList builtins; // the built-in function table, in table order
    // Member tables, each in table order.
    QStringList imageMembers, volumeMembers, stackMembers, complexMembers, fileMembers;
    QStringList microscopeMembers, simulationMembers, matrixMembers, vectorMembers;
};

// The tables of the interpreter linked into this program.
const TScriptNameTables& ScriptNameTables();

// The completion word list: every name of the built-in table and of the nine
// member tables, less a few internal or duplicate names, plus the language's
// own words; unique and sorted without regard to letter case.
QStringList BuildScriptWordList(const TScriptNameTables& tables);

// The word list as stored: one word a line, each line ended by CR LF.
QByteArray ScriptWordListFileText(const QStringList& words);

// Fixed word sets of the highlighter (lower case).
struct THighlightWordSets {
    QSet<QString> typeWords, controlWords, pixelLoopWords, constants;
    QSet<QString> builtins; // lower-case names of built-in calls
    QSet<QString> members;  // lower-case names of the highlighted member tables
};
THighlightWordSets BuildHighlightWordSets(const TScriptNameTables& tables);
