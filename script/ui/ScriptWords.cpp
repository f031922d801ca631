/*
 * Turns the interpreter's name tables into what the script editor needs: a sorted word list for
 * completion and sets of words for colouring. Both start from the same TScriptNameTables and add
 * fixed words from the arrays here. The completion list keeps the spelling of the tables, while
 * the colouring sets are in lower case. Nothing is cached, so each call builds its result anew.
 */
#include "script/ui/ScriptWords.h"

#include <algorithm>

namespace {
// Names of the tables that are not offered for completion: internal helpers,
// single letters and spellings that differ only in case from a listed word.
const char* const kWordListExclusions[] = {
    "ac", "arraymemory", "at", "average", "besseli", "besselj", "besselk", "cc", "cd", "close",
    "createxyzfile", "crossentropy", "cs", "getabcposition", "getdepth", "getmacaddress",
    "getxyzposition", "imagememory", "optimizevereze", "pi", "plot", "random2dgaussiandisplacement",
    "random3dgaussiandisplacement", "randomize", "randompixel", "read", "readline", "setx", "sety",
    "structurefactor", "ThresholdFilter", "write", "writeline", "x", "y"};

// Words of the language and of the refinement object that no table lists.
const char* const kWordListAdditions[] = {
    "addRefinementArea", "besselI", "besselJ", "besselK", "break", "cmplx", "compleximage",
    "compleximage3d", "complexnumber", "continue", "file", "for", "horizontal", "icol", "idepth",
    "iheight", "image3d", "imagestack", "iphi", "iplane", "iradius", "irow", "itheta", "iwidth",
    "matrix", "microscope", "number", "run", "setcomparisonmethod", "setcomparisonobject",
    "setdeltatemperature", "setendtemperature", "setimagearea", "setmaxdisplacement",
    "setrefinementarea", "setrefinementparameters", "setstarttemperature", "showfinalimage",
    "showfinalstructure", "simulation", "structurerefactor", "structurerefinement", "thresholdFilter",
    "vector", "vertical", "while"};

// This array and the three after it must be written in lower case, because LowerSet takes them as
// they stand.
const char* const kTypeWords[] = {
    "char", "class", "const", "number", "complexnumber", "cmplx", "image", "compleximage", "image3d",
    "compleximage3d", "microscope", "simulation", "realimage", "file", "realnumber", "imagestack",
    "float", "string", "vector", "complexvector", "matrix", "array", "double", "bool", "complexmatrix",
    "int", "long", "short", "signed", "unsigned", "void"};
const char* const kControlWords[] = {"for", "do", "while", "if", "else", "tert", "try",
                                     "catch", "help", "return", "break", "continue", "end"};
const char* const kPixelLoopWords[] = {"icol", "irow", "itheta", "iradius", "ipoints",
                                       "iwidth", "iheight", "idepth", "icolumn", "iplane"};
const char* const kConstants[] = {"yes", "no", "true", "false", "pi", "horizontal", "vertical"};

// The array size is deduced, so words can be added without a count. No letter case is changed
// here, unlike in AddLower.
template <size_t N>
QSet<QString> LowerSet(const char* const (&words)[N])
{
    QSet<QString> s;
    for (const char* w : words)
        s.insert(QString::fromLatin1(w));
    return s;
}

void AddLower(QSet<QString>& set, const QStringList& names)
{
    // The tables mix upper and lower case, so "thresholdFilter" is stored as "thresholdfilter"; a
    // lookup has to lower its word first.
    for (const QString& n : names)
        if (!n.isEmpty())
            set.insert(n.toLower());
}
} // namespace

QStringList BuildScriptWordList(const TScriptNameTables& t)
{
    // Compared with exact case and against table names alone. That is how "besselj" from a table
    // is dropped while "besselJ" from the additions is kept.
    QSet<QString> excluded;
    for (const char* w : kWordListExclusions)
        excluded.insert(QString::fromLatin1(w));
    // A set, since several objects can have a member of the same name and it is to be offered
    // once.
    QSet<QString> words;
    for (const QStringList* table : {&t.builtins, &t.imageMembers, &t.volumeMembers, &t.stackMembers,
                                     &t.complexMembers, &t.microscopeMembers, &t.simulationMembers,
                                     &t.matrixMembers, &t.vectorMembers, &t.fileMembers})
        for (const QString& n : *table)
            if (!n.isEmpty() && !excluded.contains(n))
                words.insert(n);
    for (const char* w : kWordListAdditions)
        words.insert(QString::fromLatin1(w));
    // A QSet has no defined order, so the list depends on the sort below.
    QStringList out(words.begin(), words.end());
    // Without regard to case; names equal but for case keep a fixed order.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // "Abs" and "abs" compare as equal without case, so the exact comparison decides and puts
        // "Abs" first. Without it their order could change from one program start to the next.
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

QByteArray ScriptWordListFileText(const QStringList& words)
{
    QByteArray text;
    // The words "abs" and "sin" give "abs", CR LF, "sin", CR LF. Names are read as Latin-1 from
    // the tables, so writing them as Latin-1 loses nothing.
    for (const QString& w : words)
        text += w.toLatin1() + "\r\n";
    return text;
}

THighlightWordSets BuildHighlightWordSets(const TScriptNameTables& t)
{
    THighlightWordSets s;
    s.typeWords = LowerSet(kTypeWords);
    s.controlWords = LowerSet(kControlWords);
    s.pixelLoopWords = LowerSet(kPixelLoopWords);
    s.constants = LowerSet(kConstants);
    AddLower(s.builtins, t.builtins);
    // The file, stack, matrix and vector members are not coloured as calls.
    for (const QStringList* table :
         {&t.imageMembers, &t.microscopeMembers, &t.volumeMembers, &t.complexMembers, &t.simulationMembers})
        AddLower(s.members, *table);
    return s;
}
