// The completion word list: the rule that builds it from the name tables and
// the embedded file that the editor reads.
#include "script/ui/ScriptWords.h"

#include <QFile>
#include <gtest/gtest.h>

namespace script_words_test {

TEST(ScriptWords, ListFollowsTheTablesExclusionsAndAdditions)
{
    TScriptNameTables t;
    t.builtins = {"sqrt", "pi", "ThresholdFilter", "Zeta", "abs"};
    t.imageMembers = {"mean", "x", "getpixel"};
    t.fileMembers = {"readline", "open"};
    t.vectorMembers = {"mean"}; // in two tables: once in the list
    const QStringList words = BuildScriptWordList(t);
    for (const char* kept : {"sqrt", "Zeta", "abs", "mean", "getpixel", "open"})
        EXPECT_TRUE(words.contains(QLatin1String(kept))) << kept;
    for (const char* dropped : {"pi", "ThresholdFilter", "x", "readline"})
        EXPECT_FALSE(words.contains(QLatin1String(dropped))) << dropped;
    for (const char* added : {"thresholdFilter", "while", "iradius", "besselJ", "structurerefinement"})
        EXPECT_TRUE(words.contains(QLatin1String(added))) << added;
    EXPECT_EQ(words.count(QStringLiteral("mean")), 1);
    // 46 language words plus the six kept names.
    EXPECT_EQ(words.size(), 46 + 6);
    for (qsizetype i = 1; i < words.size(); ++i)
        EXPECT_LT(words[i - 1].compare(words[i], Qt::CaseInsensitive), 0) << words[i - 1].toStdString();
}

TEST(ScriptWords, EmbeddedWordListMatchesTheTables)
{
    // The file is written by tools/make_wordlist.cpp; a table that grows
    // without a new list fails here.
    QFile f(QStringLiteral(":/resources/wordlist.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(text, ScriptWordListFileText(BuildScriptWordList(ScriptNameTables())));
    for (char ch : text)
        EXPECT_TRUE(ch == '\r' || ch == '\n' || (ch > ' ' && ch < 127));
}

TEST(ScriptWords, HighlightSetsTakeOnlyTheFiveCallTables)
{
    TScriptNameTables t;
    t.builtins = {"Abs"};
    t.imageMembers = {"Mean"};
    t.microscopeMembers = {"aperture"};
    t.stackMembers = {"align"};
    t.fileMembers = {"open"};
    const THighlightWordSets s = BuildHighlightWordSets(t);
    EXPECT_TRUE(s.builtins.contains(QStringLiteral("abs")));
    EXPECT_TRUE(s.members.contains(QStringLiteral("mean")));
    EXPECT_TRUE(s.members.contains(QStringLiteral("aperture")));
    EXPECT_FALSE(s.members.contains(QStringLiteral("align")));
    EXPECT_FALSE(s.members.contains(QStringLiteral("open")));
    EXPECT_EQ(s.typeWords.size(), 31);
    EXPECT_EQ(s.controlWords.size(), 13);
    EXPECT_EQ(s.pixelLoopWords.size(), 10);
    EXPECT_EQ(s.constants.size(), 7);
}

} // namespace script_words_test
