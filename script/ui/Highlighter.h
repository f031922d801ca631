#pragma once
// Colours script text as it is typed: type and control words, constants, the
// per-pixel loop variables, calls of built-in functions and of object members,
// toolkit class names, strings and comments. A line is split once into words
// that are looked up in hash sets, so the cost per line does not grow with the
// number of known names. Block comments carry over lines through the block
// state (1 while a comment is open).
#include "script/ui/ScriptWords.h"
#include <QHash>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

class Highlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Roles in the order where a later one wins over an earlier one on the same word.
    enum Role {
        kPlain,
        kTypeWord,
        kConstant,
        kToolkitClass,
        kLineComment,
        kString,
        kFunctionCall,
        kControlWord,
        kPixelLoop,
        kBuiltinCall,
        kMemberCall,
        kBlockComment,
        kRoleCount
    };

    explicit Highlighter(QTextDocument* document);
    // With explicit tables (tests, or a program with other tables).
    Highlighter(QTextDocument* document, const TScriptNameTables& tables);

    void SetDarkColors();
    void SetLightColors();
    void BuildRules();
    const QTextCharFormat& Format(Role role) const { return fFormats[role]; }
    bool IsDark() const { return fDark; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void Init(const TScriptNameTables& tables);
    // The strongest role of the word [start, end) of text, and where its
    // colouring starts (a member call includes the "." or "->" before it).
    Role WordRole(const QString& text, int start, int end, int* from) const;

    // Every known word with the classes it belongs to (bits of WordClass):
    // one look-up per word.
    enum WordClass { kIsType = 1, kIsControl = 2, kIsPixelLoop = 4, kIsConstant = 8, kIsBuiltin = 16, kIsMember = 32 };
    int WordClasses(const QString& lowerWord) const { return fWordClasses.value(lowerWord, 0); }
    // Classes of a call name, whose last letter may be repeated ("abss(").
    int CallClasses(QString lowerWord) const;
    QHash<QString, int> fWordClasses;
    QTextCharFormat fFormats[kRoleCount];
    // Copies the rules use; they follow a colour change only through BuildRules.
    QTextCharFormat fRuleFormats[kRoleCount];
    bool fDark = false;
};
