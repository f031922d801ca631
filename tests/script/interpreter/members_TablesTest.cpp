// The member tables: every row reachable by its lower-cased name, the row
// counts the language documents, and the help listing's layout.
#include <gtest/gtest.h>

#include "core/Alerts.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"

namespace members_tables_test {
// At namespace scope because the log handler below is a lambda without captures, which can't reach
// a test's locals.
QString gTablesLog;
}

TEST(ScriptMemberTables, RowCountsAndNames)
{
    struct Table {
        int type;
        int rows;
    };
    for (const Table t : {Table{kScriptComplex, 12}, {kScriptFile, 8}, {kScriptImage, 160}, {kScriptImage3D, 83},
                          {kScriptImageStack, 95}, {kScriptMicroscope, 86}}) {
        const ScriptObjectMembers* members = ScriptMembersOfType(t.type);
        // Fatal, since the loop below dereferences the pointer.
        ASSERT_NE(members, nullptr) << t.type;
        int rows = 0;
        // A row with a null name ends the table and isn't counted.
        for (const ScriptMemberEntry* row = members->rows; row->name; ++row, ++rows) {
            EXPECT_NE(row->code, 0u) << row->name;
            // QByteArray turns a null pointer into an empty array, so missing help fails here just
            // as empty help does.
            EXPECT_NE(QByteArray(row->help).size(), 0) << row->name;
        }
        EXPECT_EQ(rows, t.rows) << t.type;
    }
    // Compares addresses: both image types must share one table.
    EXPECT_EQ(ScriptMembersOfType(kScriptComplexImage), ScriptMembersOfType(kScriptImage));
    EXPECT_EQ(ScriptMembersOfType(kScriptString), nullptr);
    QStringList names = ScriptMemberNames();
    EXPECT_TRUE(names.contains(QStringLiteral("getpixel")));
    EXPECT_TRUE(names.contains(QStringLiteral("setbeamtilt")));
    // removeDuplicates returns how many entries it dropped, so 0 means no name is listed twice.
    EXPECT_EQ(names.removeDuplicates(), 0);
}

TEST(ScriptMemberTables, HelpListing)
{
    members_tables_test::gTablesLog.clear();
    SetLogHandler([](const QString& text) { members_tables_test::gTablesLog += text; });
    ListFileMembers();
    SetLogHandler(nullptr);
    EXPECT_TRUE(members_tables_test::gTablesLog.startsWith(
        QStringLiteral("Available File Member Functions:\n\n\tcreate\t\t\t\tvoid Create(String filename)\n")));
    // The heading and its blank line give 2 newlines, the 8 file members one each.
    EXPECT_EQ(members_tables_test::gTablesLog.count(QLatin1Char('\n')), 2 + 8);
}
