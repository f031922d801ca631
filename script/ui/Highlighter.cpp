/*
 * Colours one line at a time in passes, where a later setFormat overwrites an earlier one: plain
 * text, words, line comment, strings, block comments. highlightBlock cuts out the words, and
 * WordRole finds the role of each from the bits that Init stored in fWordClasses. Colours go into
 * fFormats and reach the text only after BuildRules has copied them to fRuleFormats. The block
 * state tells the next line whether a block comment is still open.
 */
#include "script/ui/Highlighter.h"
#include "core/platform/DarkTheme.h"

#include <QTextDocument>

namespace {
// ASCII only: any other letter, such as an accented one, ends the word.
inline bool IsScriptWordChar(QChar ch)
{
    const ushort u = ch.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

inline bool IsAsciiLetter(QChar ch)
{
    const ushort u = ch.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

struct THighlightColours {
    QColor dark, light;
};
// Indexed by Role, so the rows must stay in the order of the enum; a row moved or inserted would
// shift the colours of other roles.
const THighlightColours kHighlightColours[Highlighter::kRoleCount] = {
    {QColor(255, 255, 255), QColor(0, 0, 0)},     // plain
    {QColor(158, 209, 205), QColor(130, 27, 128)}, // type words
    {QColor(216, 105, 6), QColor(216, 105, 6)},    // constants
    {QColor(237, 172, 87), QColor(128, 0, 128)},   // toolkit classes
    {QColor(235, 203, 139), QColor(255, 0, 0)},    // line comments
    {QColor(236, 130, 52), QColor(193, 87, 17)},   // strings
    {QColor(255, 255, 255), QColor(0, 0, 0)},      // function calls
    {QColor(201, 83, 140), QColor(0, 0, 128)},     // control words
    {QColor(179, 236, 0), QColor(128, 0, 0)},      // pixel-loop variables
    {QColor(224, 197, 142), QColor(0, 0, 255)},    // built-in calls
    {QColor(69, 169, 202), QColor(108, 62, 3)},    // member calls
    {QColor(235, 203, 139), QColor(255, 0, 0)},    // block comments
};
} // namespace

Highlighter::Highlighter(QTextDocument* document) : QSyntaxHighlighter(document) { Init(ScriptNameTables()); }

Highlighter::Highlighter(QTextDocument* document, const TScriptNameTables& tables) : QSyntaxHighlighter(document)
{
    Init(tables);
}

void Highlighter::Init(const TScriptNameTables& tables)
{
    const THighlightWordSets words = BuildHighlightWordSets(tables);
    const std::pair<const QSet<QString>*, int> classes[] = {
        {&words.typeWords, kIsType},     {&words.controlWords, kIsControl}, {&words.pixelLoopWords, kIsPixelLoop},
        {&words.constants, kIsConstant}, {&words.builtins, kIsBuiltin},     {&words.members, kIsMember}};
    // A word may stand in several sets, so its bits are combined here and WordRole settles which
    // of them counts.
    for (const auto& [set, bit] : classes)
        for (const QString& w : *set)
            fWordClasses[w] |= bit;
    // Weights and italics must be set before the colour call at the end, because that call makes
    // the copies in fRuleFormats.
    for (Role r : {kTypeWord, kControlWord, kConstant, kPixelLoop, kToolkitClass})
        fFormats[r].setFontWeight(700);
    for (Role r : {kBuiltinCall, kMemberCall}) {
        fFormats[r].setFontWeight(800);
        fFormats[r].setFontItalic(true);
    }
    fFormats[kFunctionCall].setFontItalic(true);
    if (IsDarkLookOn())
        SetDarkColors();
    else
        SetLightColors();
}

// Changes the formats only. Lines already coloured keep their look until they are highlighted
// again, for instance by rehighlight().
void Highlighter::SetDarkColors()
{
    fDark = true;
    for (int r = 0; r < kRoleCount; ++r)
        fFormats[r].setForeground(QBrush(kHighlightColours[r].dark));
    BuildRules();
}

void Highlighter::SetLightColors()
{
    fDark = false;
    for (int r = 0; r < kRoleCount; ++r)
        fFormats[r].setForeground(QBrush(kHighlightColours[r].light));
    BuildRules();
}

void Highlighter::BuildRules()
{
    for (int r = 0; r < kRoleCount; ++r)
        fRuleFormats[r] = fFormats[r];
}

int Highlighter::CallClasses(QString word) const
{
    int found = WordClasses(word);
    // Repeated last letters go one at a time: "absss" is looked up again as "abss" and then as
    // "abs". The shortened forms add only built-in and member bits, so "forr(" cannot become a
    // control word through "for".
    while (word.size() > 1 && word.at(word.size() - 1) == word.at(word.size() - 2)) {
        word.chop(1);
        found |= WordClasses(word) & (kIsBuiltin | kIsMember);
    }
    return found;
}

// The tests run from the strongest role down and the first match returns, so their order is the
// precedence. Needs start < end, since the character at start is read at once.
Highlighter::Role Highlighter::WordRole(const QString& text, int start, int end, int* from) const
{
    *from = start;
    const bool call = end < text.size() && text.at(end) == QLatin1Char('(');
    // A word that starts with a digit is no name; followed by "(" it is still a call.
    if (text.at(start).isDigit())
        return call ? kFunctionCall : kPlain;
    // One buffer for every word of every line: no allocation per word.
    static thread_local QString word;
    word.resize(end - start);
    for (int i = start; i < end; ++i) {
        // Adding 32 turns an ASCII capital into its small letter, as the look-up takes lower-case
        // words.
        const ushort u = text.at(i).unicode();
        word[i - start] = QChar(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }
    const int classes = call ? CallClasses(word) : WordClasses(word);
    // A member name counts only directly after "." or "->". If "size" is one, in "a.size(" the
    // word starts at 2 and *from becomes 1, so the dot is coloured with it. Without such a prefix
    // the word goes on to the tests below.
    if (call && (classes & kIsMember)) {
        const bool dot = start >= 1 && text.at(start - 1) == QLatin1Char('.');
        const bool arrow = start >= 2 && text.at(start - 1) == QLatin1Char('>') && text.at(start - 2) == QLatin1Char('-');
        if (dot || arrow) {
            *from = start - (dot ? 1 : 2);
            return kMemberCall;
        }
    }
    if (call && (classes & kIsBuiltin))
        return kBuiltinCall;
    // These two come before the general call, so a control word directly followed by "(" keeps its
    // own colour.
    if (classes & kIsPixelLoop)
        return kPixelLoop;
    if (classes & kIsControl)
        return kControlWord;
    if (call)
        return kFunctionCall;
    // Looks at the original text, not the lower-cased copy: "QWidget" passes, "qwidget" and
    // "Q_OBJECT" do not.
    if (end - start >= 2 && text.at(start) == QLatin1Char('Q')) {
        bool letters = true;
        for (int i = start + 1; i < end && letters; ++i)
            letters = IsAsciiLetter(text.at(i));
        if (letters)
            return kToolkitClass;
    }
    if (classes & kIsConstant)
        return kConstant;
    if (classes & kIsType)
        return kTypeWord;
    return kPlain;
}

void Highlighter::highlightBlock(const QString& text)
{
    if (text.isEmpty())
        return;
    const int n = int(text.size());
    const int c = int(text.indexOf(QLatin1String("//")));
    setFormat(0, n, fRuleFormats[kPlain]);
    // Words: only those that start before a line comment are coloured.
    const int wordLimit = c < 0 ? n : c;
    for (int i = 0; i < wordLimit;) {
        if (!IsScriptWordChar(text.at(i))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && IsScriptWordChar(text.at(j)))
            ++j;
        int from = i;
        const Role role = WordRole(text, i, j, &from);
        if (role != kPlain)
            setFormat(from, j - from, fRuleFormats[role]);
        i = j;
    }
    if (c >= 0)
        setFormat(c, n - c, fRuleFormats[kLineComment]);
    // Quotation marks themselves, then the strings they open.
    for (int q = int(text.indexOf(QLatin1Char('"'))); q >= 0 && (c < 0 || q <= c);
         q = int(text.indexOf(QLatin1Char('"'), q + 1)))
        setFormat(q, 1, fRuleFormats[kString]);
    // The stretch ends before the closing mark, which the loop above has already coloured: in a =
    // "hi"; it covers 4 to 6, and the search goes on at 8, behind the mark at 7. An unclosed
    // string runs to the end of the line or to the "//".
    for (int d = int(text.indexOf(QLatin1Char('"'))); d >= 0 && (c < 0 || d < c);) {
        const int e = int(text.indexOf(QLatin1Char('"'), d + 1));
        int end = e < 0 ? n : e;
        if (c >= 0 && (e < 0 || e > c))
            end = c;
        setFormat(d, end - d, fRuleFormats[kString]);
        d = int(text.indexOf(QLatin1Char('"'), end + 1));
    }
    // The state is 0 unless the loop below finds a comment without an end. Qt highlights the
    // following line again when this state changes.
    setCurrentBlockState(0);
    int f = 0;
    if (previousBlockState() != 1) {
        f = int(text.indexOf(QLatin1String("/*")));
        if (f < 0 || (c >= 0 && c < f))
            return;
    }
    while (f >= 0) {
        const int e = int(text.indexOf(QLatin1String("*/"), f));
        if (e < 0) {
            setCurrentBlockState(1);
            setFormat(f, n - f, fRuleFormats[kBlockComment]);
            return;
        }
        const int end = e + 2;
        setFormat(f, end - f, fRuleFormats[kBlockComment]);
        f = int(text.indexOf(QLatin1String("/*"), end));
    }
}
