// "Parse CIF File..." sits beside Open Structure File, is enabled by the
// application's command, and lists a CIF file into the log.
#include "AppFixture.h"
#include "app/CifListingCommand.h"
#include "app/QuorelApplication.h"
#include "app/services/AppGlobals.h"
#include "app/log/LogWindow.h"
#include "app/log/TextWindow.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/TWindow.h"
#include "cif/CifDictionaries.h"
#include "core/Alerts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>

namespace cif_listing_command_test {

class CifListingCommand : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fCalls << QString::fromLatin1(slot); });
    }
    void TearDown() override
    {
        SetApplicationSlotTarget(nullptr, {});
        QStandardPaths::setTestModeEnabled(false);
        ShellTest::TearDown();
    }
    QStringList fCalls;
};

} // namespace cif_listing_command_test

using cif_listing_command_test::CifListingCommand;

TEST_F(CifListingCommand, ItemBesideOpenStructureFileRunsTheCommand)
{
    TWindow w;
    w.SetupMenuCallBacks();
    w.UpdateAllMenus();
    QMenu* file = w.FindMenu("menuFILE");
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    const int open = int(items.indexOf(w.FindAction("actionOpen_Structure_File")));
    ASSERT_GE(open, 0);
    ASSERT_LT(open + 1, items.size());
    QAction* parse = items[open + 1];
    EXPECT_EQ(parse->objectName(), QStringLiteral("actionParse_CIF_File"));
    EXPECT_EQ(parse->text(), QStringLiteral("Parse CIF File..."));
    EXPECT_TRUE(file->isEnabled());
    ASSERT_TRUE(parse->isEnabled());
    parse->trigger();
    EXPECT_EQ(fCalls, QStringList{"doCommandDumpCIFFile()"});
}

TEST_F(CifListingCommand, ListsTheBlocksIntoTheLogOrAlerts)
{
    testsupport::AlertRecorder alerts;
    QStandardPaths::setTestModeEnabled(true);
    const QString graphite = testsupport::RealDataPath(QStringLiteral("cif/graphite.cif"));
    if (!QFileInfo::exists(CifDictionaryFolder() + QStringLiteral("/ddl_core"))) {
        // Without the dictionaries the command says so and lists nothing.
        QFile::remove(CifDictionaryFolder() + QStringLiteral("/ddl_core"));
        DumpCIFFileToLog(graphite);
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("The CIF Dictionary File is not installed!"));
        alerts.Clear();
        const QString program = testsupport::CifDictionaryCopy();
        if (program.isEmpty())
            GTEST_SKIP() << "libcifpp-data is not installed";
        EXPECT_TRUE(InstallCifDictionaries(program).isEmpty());
    }
    DumpCIFFileToLog(graphite);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(gLogWindow, nullptr);
    const QString log = gLogWindow->Editor()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Number of data blocks: 1"))) << log.left(300).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Block Data Name: 9008569")));
    EXPECT_TRUE(log.contains(QStringLiteral("itemKeyWord: _cell.length_a")));
    // The dictionaries' notes about themselves are told here, where asked for,
    // as not the file's.
    EXPECT_TRUE(log.contains(QStringLiteral("The file reads correctly. (The installed CIF dictionaries carry ")));
    EXPECT_TRUE(log.contains(QStringLiteral("they do not concern graphite.cif.)")));

    DumpCIFFileToLog(testsupport::RealDataPath(QStringLiteral("cif/LiCl-bad.cif")));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("LiCl-bad.cif at line 14"))) << alerts.Alerts()[0].toStdString();
    delete gLogWindow;
    SetLogHandler(nullptr);
}
