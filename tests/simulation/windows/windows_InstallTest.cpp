// What the program's start installs: the structure-file opener gives each
// file a display window of its own beside the empty one; a file already open
// brings its window forward; a file that cannot be read leaves no window
// behind and says why, once.
#include "WindowFixtures.h"

#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/ProgressTitles.h"
#include "support/TestSupport.h"

#include <QFileDialog>
#include <QPointer>
#include <QSettings>

#include <vector>

using namespace simwin;

namespace {

TEST(InstallTest, StructureOpenerGivesEachFileANewDisplayWindow)
{
    InstallSimulationWindows();
    ASSERT_TRUE(gStructureOpener);
    EXPECT_TRUE(ApplicationCommandAvailable("actionNew_Normal_Structure", "doCommandNewSimulation()"));
    QTemporaryDir dir;
    const QString path = dir.filePath("SrTiO3.at");
    ASSERT_TRUE(QFile::copy(FixturePath("SrTiO3.at"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    TDisplayWindow* empty = ShowStartupDisplayWindow();
    const int started = TDisplayWindow::DisplayWindowCount();
    ASSERT_TRUE(gStructureOpener(path));
    TDisplayWindow* first = FrontDisplayWindow();
    ASSERT_TRUE(first && first != empty) << "the file opens in a further display window";
    ASSERT_TRUE(first->Document());
    EXPECT_FALSE(empty->Document()) << "the window of the start stays empty";
    EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), started + 1);
    // The same file again (as from the recent list): no second window on it.
    const int before = TDisplayWindow::DisplayWindowCount();
    ASSERT_TRUE(gStructureOpener(path));
    EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), before);
    EXPECT_EQ(FrontDisplayWindow(), first);
    // A file above 64000 bytes (blank lines after the structure, which the
    // reader passes over) is read under a progress window.
    {
        const QString large = dir.filePath("SrTiO3-large.at");
        QFile source(path);
        QFile big(large);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && big.open(QIODevice::WriteOnly));
        big.write(source.readAll() + QByteArray(64001, '\n'));
        big.close();
        bool opened = false;
        const QStringList shownWhileReading =
            testsupport::ProgressTitlesWhile([&] { opened = gStructureOpener(large); });
        ASSERT_TRUE(opened);
        EXPECT_TRUE(shownWhileReading.contains(QStringLiteral("Reading Structure File...")));
        EXPECT_EQ(gCurrentProgressWindow, nullptr);
        delete FrontDisplayWindow();
    }
    const QString other = dir.filePath("SrTiO3-copy.at");
    ASSERT_TRUE(QFile::copy(path, other));
    ASSERT_TRUE(gStructureOpener(other));
    TDisplayWindow* second = FrontDisplayWindow();
    EXPECT_NE(second, empty);
    EXPECT_NE(second, first);
    ASSERT_TRUE(second && second->Document());

    testsupport::AlertRecorder alerts;
    const int count = TDisplayWindow::DisplayWindowCount();
    QFile bad(dir.filePath("bad.at"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a structure\n");
    bad.close();
    EXPECT_FALSE(gStructureOpener(bad.fileName()));
    ASSERT_EQ(alerts.Alerts().size(), 1) << alerts.Alerts().join(" / ").toStdString();
    // The one message says the file could not be read, then the reader's reason.
    EXPECT_TRUE(alerts.Alerts().last().startsWith("Error Reading the input file\n")) << alerts.Alerts().last().toStdString();
    EXPECT_TRUE(alerts.Alerts().last().contains("bad.at")) << alerts.Alerts().join(" / ").toStdString();
    EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), count);
    delete second;
    delete first;
    delete empty;
    RegisterStructureFileOpener({});
    RegisterApplicationCommand("actionNew_Normal_Structure", {});
}

// The fuzzer's damaged structure files through the opener a user's File > Open
// reaches: each says what is wrong, and the document on show stays as it was.
TEST(InstallTest, DamagedStructureFilesLeaveTheShownDocumentAlone)
{
    InstallSimulationWindows();
    QTemporaryDir dir;
    const QString path = dir.filePath("SrTiO3.at");
    ASSERT_TRUE(QFile::copy(FixturePath("SrTiO3.at"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TDisplayWindow* empty = ShowStartupDisplayWindow();
    ASSERT_TRUE(gStructureOpener(path));
    TDisplayWindow* shown = FrontDisplayWindow();
    ASSERT_TRUE(shown && shown != empty && shown->Document());
    const TSimulationDocument* document = shown->Document();
    const QByteArray text = document->FormatText(false);
    const int count = TDisplayWindow::DisplayWindowCount();
    struct Case {
        const char* file;
        const char* says;
    };
    for (const Case& c : {Case{"xyz_doc/count-3-one-atom-phantom-cu.xyz", "Found only 1 of 3 atoms"},
                          Case{"at_doc/thin-cell-c-0.189A.at", "repeats after 0.189 Angstrom"},
                          Case{"at_doc/min-ZoneAxisCell117-int-overflow.at", "zone axis [100000 1 1]"},
                          Case{"at_doc/rangebound-float-cast-hex-long-c.at", "edge of 588888 Angstrom"}}) {
        SCOPED_TRACE(c.file);
        testsupport::AlertRecorder alerts;
        EXPECT_FALSE(gStructureOpener(QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/untrusted/") + c.file));
        ASSERT_EQ(alerts.Alerts().size(), 1) << alerts.Alerts().join(" / ").toStdString();
        EXPECT_TRUE(alerts.Alerts()[0].startsWith("Error Reading the input file\n")) << alerts.Alerts()[0].toStdString();
        EXPECT_TRUE(alerts.Alerts().join(" / ").contains(c.says)) << alerts.Alerts().join(" / ").toStdString();
        EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), count);
        EXPECT_EQ(FrontDisplayWindow(), shown);
        ASSERT_EQ(shown->Document(), document);
        EXPECT_EQ(shown->Document()->FormatText(false), text);
    }
    delete shown;
    delete empty;
    RegisterStructureFileOpener({});
    RegisterApplicationCommand("actionNew_Normal_Structure", {});
}

// File > New Normal/Layered Structure ask with their own captions and filters,
// proposing untitled.at or untitled.lay in the folder of the last structure
// file; a cancelled dialog leaves no file and no window, an accepted one
// writes the chosen file at once and shows it.
TEST(InstallTest, NewSimulationCommandsAskForTheirOwnFileAndWriteIt)
{
    InstallSimulationWindows();
    QTemporaryDir dir;
    QSettings().setValue(QStringLiteral("simulation/opendirectory"), dir.path());
    TDisplayWindow* front = ShowStartupDisplayWindow();
    struct Case {
        const char* action;
        const char* caption;
        const char* proposed;
        const char* filter;
        const char* chosen;
        const char* written;
    };
    for (const Case& c : {Case{"actionNew_Normal_Structure", "New Simulation File", "untitled.at",
                               "Simulation Files (*.at)", "fresh", "fresh.at"},
                          Case{"actionNew_Layered_Structure", "New Layered Simulation File", "untitled.lay",
                               "Structure Files (*.lay)", "stack", "stack.lay"}}) {
        SCOPED_TRACE(c.action);
        QString caption, proposed;
        QStringList filters;
        bool accept = false;
        SetModalDialogHook([&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files)
                return int(QDialog::Rejected);
            caption = files->windowTitle();
            proposed = files->selectedFiles().value(0);
            filters = files->nameFilters();
            if (!accept)
                return int(QDialog::Rejected);
            files->selectFile(dir.filePath(QLatin1String(c.chosen)));
            return int(QDialog::Accepted);
        });
        const int windows = TDisplayWindow::DisplayWindowCount();
        ASSERT_TRUE(TriggerItem(front, c.action));
        EXPECT_EQ(caption, QLatin1String(c.caption));
        EXPECT_EQ(QFileInfo(proposed).absoluteFilePath(), QDir(dir.path()).absoluteFilePath(QLatin1String(c.proposed)));
        EXPECT_EQ(filters, QStringList{QLatin1String(c.filter)});
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "cancelled: no file";
        EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), windows);

        accept = true;
        ASSERT_TRUE(TriggerItem(FrontDisplayWindow(), c.action));
        SetModalDialogHook({});
        const QString written = dir.filePath(QLatin1String(c.written));
        ASSERT_TRUE(QFileInfo::exists(written));
        ASSERT_TRUE(FrontDisplayWindow() && FrontDisplayWindow()->Document());
        EXPECT_EQ(QFileInfo(FrontDisplayWindow()->Document()->path).absoluteFilePath(), QFileInfo(written).absoluteFilePath());
        EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), windows + 1) << "the new document has a window of its own";
        EXPECT_NE(FrontDisplayWindow(), front);
        QFile::remove(written);
    }
    // Deleting one window may take others with it.
    std::vector<QPointer<TDisplayWindow>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* display = qobject_cast<TDisplayWindow*>(w))
            shown.emplace_back(display);
    for (const QPointer<TDisplayWindow>& display : shown)
        delete display.data();
    RegisterStructureFileOpener({});
    RegisterApplicationCommand("actionNew_Normal_Structure", {});
    RegisterApplicationCommand("actionNew_Layered_Structure", {});
}

} // namespace
