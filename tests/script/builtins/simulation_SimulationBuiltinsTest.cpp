// Opening simulations from scripts, the current simulation, the calculation
// commands, showing a structure file, and the word file of the language.
// The window layer is stood in for by hooks that count what they are asked.
#include "BuiltinTestSupport.h"
#include "SimulationScriptFixture.h"
#include "crystal/model/TCrystal.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "script/interpreter/ScriptWordFile.h"
#include "script/interpreter/TScriptFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/TCBEDParameters.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace simulation_builtins_test {

using builtin_test_support::RunBuiltinScript;
using simulation_script_fixture::TSimulationFolder;

// What the stand-in window layer was asked.
struct TFakeWindows {
    // Owns each document it is handed. A document a window took therefore lives on after the
    // script's run ends, until closeDocumentWindow erases it or the layer goes.
    std::vector<std::unique_ptr<TSimulationDocument>> shown;
    // Both count successes: a raise or close for a document that is not in shown returns false and
    // adds nothing.
    int raised = 0, closed = 0;
    // Codes in the order they were sent, recorded even when commandsTaken makes the answer false.
    std::vector<int> commands;
    bool commandsTaken = true; // what the application answers
    // Every title searched for, noted before the search, so a lookup that finds nothing is listed
    // too.
    QStringList titles;
    std::vector<std::unique_ptr<TCrystal>> crystals;
};

// Installs the stand-in for the test's lifetime; the hooks go again after.
struct TFakeWindowLayer {
    TFakeWindows windows;
    // Borrowed, not owned: the simulation belongs to its document, which may sit in windows.shown,
    // in the run or in the test itself. Null means there is no current simulation.
    TSimulation* current = nullptr;
    // The hooks capture this, so the layer must stay at one address and outlive the scripts run
    // against it. Tests keep it as a plain local, which does both.
    TFakeWindowLayer()
    {
        TScriptSimulationSeams s;
        // Matches by address, not by name. In the display test the first display finds nothing
        // here and the document goes to showDocument; the two later calls find it, giving one
        // window and raised == 2.
        s.raiseDocumentWindow = [this](TSimulationDocument* d) {
            for (const auto& w : windows.shown)
                if (w.get() == d) {
                    ++windows.raised;
                    return true;
                }
            return false;
        };
        // Takes over ownership by the move; from here on the document's lifetime is that of its
        // entry in shown.
        s.showDocument = [this](std::unique_ptr<TSimulationDocument> d) {
            windows.shown.push_back(std::move(d));
            return true;
        };
        s.closeDocumentWindow = [this](TSimulationDocument* d) {
            for (auto it = windows.shown.begin(); it != windows.shown.end(); ++it)
                if (it->get() == d) {
                    // Erasing destroys the document, so d dangles and the iterator is invalid
                    // afterwards; hence the return from inside the loop. The hook leaves current
                    // alone: the code that asks for the close has to reset it through
                    // setCurrentSimulation.
                    windows.shown.erase(it);
                    ++windows.closed;
                    return true;
                }
            return false;
        };
        s.currentSimulation = [this] { return current; };
        s.setCurrentSimulation = [this](TSimulation* sim) { current = sim; };
        // Builds the window title from baseName, so a document "cu" answers to "Simulation: cu" in
        // either letter case. The first match wins, and null means no window has that title.
        s.findSimulationByTitle = [this](const QString& title) -> TSimulation* {
            windows.titles << title;
            for (const auto& w : windows.shown)
                if (title.compare(QStringLiteral("Simulation: ") + w->baseName, Qt::CaseInsensitive) == 0)
                    return w->Simulation();
            return nullptr;
        };
        s.sendCommand = [this](int code) {
            windows.commands.push_back(code);
            return windows.commandsTaken;
        };
        s.showCrystal = [this](std::unique_ptr<TCrystal> c) { windows.crystals.push_back(std::move(c)); };
        SetScriptSimulationSeams(std::move(s));
    }
    // The body runs before the members are destroyed, so no hook is left pointing at lists that
    // are gone. Without it the next test's scripts would call into a dead object.
    ~TFakeWindowLayer() { SetScriptSimulationSeams({}); }
};

} // namespace simulation_builtins_test

using namespace simulation_builtins_test;

TEST(OpenSimulation, NamesAndSuffixes)
{
    TSimulationFolder f;
    // The same contents under two other suffixes, so a different outcome below can come only from
    // the name.
    QFile::copy(f.path, f.dir.filePath(QStringLiteral("cu.dat")));
    QFile::copy(f.path, f.dir.filePath(QStringLiteral("cu.cif")));
    const QString folder = f.dir.path();
    const struct {
        QString script;
        // A fragment of the expected message: the loop looks for it inside the first alert, so the
        // wording around it may change.
        const char* message;
    } cases[] = {
        {QStringLiteral("simulation s = opensimulation(3)\n"), "opensimulation must be called with a filename"},
        {QStringLiteral("simulation s = opensimulation(\"\")\n"), "opensimulation must be called with a filename"},
        {QStringLiteral("simulation s = opensimulation(\"%1/none.at\")\n").arg(folder), "was not found"},
        {QStringLiteral("simulation s = opensimulation(\"%1/cu.cif\")\n").arg(folder),
         "Quorel only open structure files with extension '.at' and '.lay"},
    };
    for (const auto& c : cases) {
        const auto run = RunBuiltinScript(c.script);
        EXPECT_FALSE(run.completed) << c.script.toStdString();
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << run.FirstAlert().toStdString();
    }
    // A suffix containing "at" passes: ".dat" reads as a structure file.
    const auto dat = RunBuiltinScript(
        QStringLiteral("simulation s = opensimulation(\"%1/cu.dat\")\nnumber a = s.geta()\n").arg(folder), {"a"});
    // An assertion rather than an expectation, because a script that stops early leaves no values
    // to read.
    ASSERT_TRUE(dat.completed) << dat.FirstAlert().toStdString();
    // 4 is the cell length a written in the structure file, so it shows that the contents were
    // read and not merely that the name was accepted.
    EXPECT_FLOAT_EQ(dat.Number("a"), 4);
    // Without a suffix ".at" is added.
    const auto bare = RunBuiltinScript(QStringLiteral("simulation s = opensimulation(\"%1/cu\")\nnumber a = s.geta()\n")
                                           .arg(folder),
                                       {"a"});
    ASSERT_TRUE(bare.completed) << bare.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(bare.Number("a"), 4);

    // Here the name passes and the contents fail. The message is looked up as a whole entry
    // anywhere in the alert list, not as part of the first alert.
    TSimulationFolder broken("not a structure file\n");
    const auto unreadable = RunBuiltinScript(broken.Open());
    EXPECT_FALSE(unreadable.completed);
    EXPECT_TRUE(unreadable.alerts.contains(QStringLiteral("Error Reading the input file")));
}

TEST(OpenSimulation, TheScriptBorrowsAndTheRunFreesWhatNoWindowTook)
{
    TSimulationFolder f;
    // Headless: the opened simulation is the current one while the script runs.
    const auto run = RunBuiltinScript(f.Open() + QStringLiteral("simulation t = getcurrentsimulation()\n"
                                                                "t.setfocus(-321)\nnumber seen = s.getfocus()\n"),
                                      {"seen"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The focus was set through t and read through s, so both variables are links to one
    // simulation, not copies.
    EXPECT_FLOAT_EQ(run.Number("seen"), -321);
    // The run's end freed the document and forgot it as the current simulation.
    EXPECT_EQ(CurrentScriptSimulation(), nullptr);
    // A fresh run inherits nothing from the one before: with no current simulation, asking for it
    // stops the script instead of giving an empty variable.
    const auto none = RunBuiltinScript(QStringLiteral("simulation t = getcurrentsimulation()\n"));
    EXPECT_FALSE(none.completed);
    EXPECT_TRUE(none.FirstAlert().contains(QStringLiteral("No Active Simulation")));
}

TEST(OpenSimulation, DisplayShowsOneWindowAndCloseEndsIt)
{
    TSimulationFolder f;
    // One layer serves the runs below, because the second script must find the window that the
    // first one left open.
    TFakeWindowLayer layer;
    const auto run = RunBuiltinScript(f.Open() + QStringLiteral("s.display()\ns.show()\ns.display()\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // One window took the document; the later calls raised it.
    ASSERT_EQ(layer.windows.shown.size(), 1u);
    EXPECT_EQ(layer.windows.raised, 2);
    // The window's document outlives the run, and stays the current simulation.
    EXPECT_EQ(layer.current, layer.windows.shown[0]->Simulation());

    // A script finds it by its window's title, letter case ignored, and closes it.
    const QString name = layer.windows.shown[0]->baseName.toUpper();
    // The use of w after the close is deliberate: the variable must have lost its simulation, so
    // the script is expected to stop at getfocus.
    const auto closing = RunBuiltinScript(QStringLiteral("simulation w = getsimulation(\"%1\")\nw.close()\n"
                                                         "number after = 1\nw.getfocus()\n")
                                              .arg(name),
                                          {"after"});
    EXPECT_FALSE(closing.completed);
    EXPECT_TRUE(closing.FirstAlert().contains(QStringLiteral("The simulation w does not exist")))
        << closing.FirstAlert().toStdString();
    EXPECT_EQ(layer.windows.closed, 1);
    EXPECT_TRUE(layer.windows.shown.empty());
    EXPECT_EQ(layer.current, nullptr);
    // The built-in adds the "Simulation: " prefix and passes on the script's spelling unchanged,
    // here in upper case.
    EXPECT_EQ(layer.windows.titles.value(0), QStringLiteral("Simulation: ") + name);

    const auto missing = RunBuiltinScript(QStringLiteral("simulation w = getsimulation(\"nothing\")\n"));
    EXPECT_TRUE(missing.FirstAlert().contains(QStringLiteral("Failed to find the requested Simulation")));
    // A number in place of the name does not stop the script when the result is not assigned.
    const auto number = RunBuiltinScript(QStringLiteral("getsimulation(5)\nnumber after = 1\n"), {"after"});
    EXPECT_TRUE(number.completed) << number.FirstAlert().toStdString();
}

TEST(OpenSimulation, CloseWithoutAWindowFreesTheDocument)
{
    // No window layer is installed, so the run itself holds the document and s.close() has to free
    // it there.
    TSimulationFolder f;
    const auto run = RunBuiltinScript(f.Open() + QStringLiteral("s.close()\nnumber after = 1\n"), {"after"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(CurrentScriptSimulation(), nullptr);
    // Another link to the closed simulation reads as none instead of freed memory.
    const auto other = RunBuiltinScript(f.Open() + QStringLiteral("simulation t = getcurrentsimulation()\ns.close()\n"
                                                                  "number f = t.getfocus()\n"));
    EXPECT_FALSE(other.completed);
    EXPECT_TRUE(other.FirstAlert().contains(QStringLiteral("The simulation t does not exist")))
        << other.FirstAlert().toStdString();
}

TEST(SimulationBuiltins, CalculationCommandsGoToTheApplication)
{
    TFakeWindowLayer layer;
    const auto run = RunBuiltinScript(QStringLiteral("number a = calculatepotential()\nnumber b = calculateexitwave()\n"
                                                     "number c = calculateimage()\n"),
                                      {"a", "b", "c"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Multi-character constants are ints whose value is left to the compiler, so the codes are
    // compared by the same spelling rather than by number. Comparing whole vectors checks the
    // order of the calls as well.
    EXPECT_EQ(layer.windows.commands, (std::vector<int>{'clpp', 'clxw', 'clim'}));
    EXPECT_FLOAT_EQ(run.Number("c"), 1);
    // An argument is refused as a syntax error, so the script stops rather than ignoring it.
    const auto extra = RunBuiltinScript(QStringLiteral("calculateimage(1)\n"));
    EXPECT_FALSE(extra.completed);
    EXPECT_TRUE(extra.FirstAlert().contains(QStringLiteral("parentheses expected"))) << extra.FirstAlert().toStdString();
    // A command nobody takes, or no application to send it to, gives 0.
    layer.windows.commandsTaken = false;
    const char* const untaken[] = {"calculatepotential", "calculateexitwave", "calculateimage"};
    for (const char* name : untaken) {
        const auto none = RunBuiltinScript(QStringLiteral("number c = %1()\n").arg(QLatin1String(name)), {"c"});
        ASSERT_TRUE(none.completed) << name << ": " << none.FirstAlert().toStdString();
        EXPECT_FLOAT_EQ(none.Number("c"), 0) << name;
    }
    // Takes the hooks away while the layer still exists, which gives the case of no application at
    // all; the destructor clearing them again changes nothing.
    SetScriptSimulationSeams({});
    EXPECT_FLOAT_EQ(RunBuiltinScript(QStringLiteral("number c = calculateimage()\n"), {"c"}).Number("c"), 0);
}

// optimizelennardjones(1) writes a copy of the document holding the relaxed
// atoms beside it as "<base>-refined.<suffix>"; no window opens and the
// document keeps its own file. A file that cannot be written stops the script.
TEST(SimulationBuiltins, RefinedCopyIsWrittenBesideTheDocument)
{
    TSimulationFolder f;
    TFakeWindowLayer layer;
    QString error;
    // Opened by the test, not by a script, so the document outlives the runs below and its path
    // and atoms can be examined after them. Setting layer.current lets the scripts reach it.
    std::unique_ptr<TSimulationDocument> document = TSimulationDocument::Open(f.path, error);
    ASSERT_TRUE(document) << error.toStdString();
    TSimulation* source = document->Simulation();
    layer.current = source;
    // The file is a local of the lambda and closes on return, so no open handle remains while the
    // scripts run.
    const QByteArray original = [&] {
        QFile file(f.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString refined = f.dir.filePath(QStringLiteral("cu-refined.at"));

    // With 0 the atoms are relaxed but no copy is written. The disturbance moves them off the
    // file's sites first, and the next run carries on from this state because both work on the
    // same document.
    const auto unsaved = RunBuiltinScript(QStringLiteral("simulation s = getcurrentsimulation()\n"
                                                         "s.disturb(0.2)\ns.optimizelennardjones(0)\n"));
    ASSERT_TRUE(unsaved.completed) << unsaved.FirstAlert().toStdString();
    EXPECT_FALSE(QFile::exists(refined));

    const auto run = RunBuiltinScript(QStringLiteral("simulation s = getcurrentsimulation()\n"
                                                     "s.optimizelennardjones(1)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(layer.windows.shown.empty());
    ASSERT_TRUE(QFile::exists(refined));
    QFile kept(f.path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte by byte with the contents read before any script ran, so even a rewrite with
    // the same atoms in another format would show.
    EXPECT_EQ(kept.readAll(), original);
    EXPECT_EQ(document->path, f.path);

    std::unique_ptr<TSimulationDocument> back = TSimulationDocument::Open(refined, error);
    ASSERT_TRUE(back) << error.toStdString();
    const TSpecimen& relaxed = *source->mSpecimen;
    // Equal counts are needed before the loop may index both atom arrays with one i.
    ASSERT_EQ(back->Specimen()->atomCount, relaxed.atomCount);
    for (int i = 0; i < relaxed.atomCount; ++i) {
        // The copy went through decimal text, so positions are compared within 1e-4 and not
        // exactly.
        EXPECT_NEAR(back->Specimen()->atoms[i].x, relaxed.atoms[i].x, 1e-4) << i;
        EXPECT_NEAR(back->Specimen()->atoms[i].y, relaxed.atoms[i].y, 1e-4) << i;
        EXPECT_NEAR(back->Specimen()->atoms[i].z, relaxed.atoms[i].z, 1e-4) << i;
    }

    // A folder in the copy's place: nothing can be written there.
    ASSERT_TRUE(QFile::remove(refined));
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(QStringLiteral("cu-refined.at")));
    const auto failed = RunBuiltinScript(QStringLiteral("simulation s = getcurrentsimulation()\n"
                                                        "s.optimizelennardjones(1)\nnumber after = 1\n"),
                                         {"after"});
    EXPECT_FALSE(failed.completed);
    // The alerts are joined because the one naming the file need not be the first.
    EXPECT_TRUE(failed.alerts.join(QLatin1Char('|')).contains(QStringLiteral("cu-refined.at")))
        << failed.alerts.join(QLatin1Char('|')).toStdString();
}

TEST(SimulationBuiltins, DisplayCrystalFileReadsBySuffix)
{
    TSimulationFolder f;
    QFile::copy(f.path, f.dir.filePath(QStringLiteral("cu.txt")));
    QFile::copy(f.path, f.dir.filePath(QStringLiteral("cu.dat")));
    TFakeWindowLayer layer;
    const QString folder = f.dir.path();
    // Both paths go in with one arg call, so a percent sign inside the first path is not taken for
    // a place marker when the second is filled in.
    const auto shown = RunBuiltinScript(QStringLiteral("displaycrystalfile(\"%1\")\n"
                                                       "displaycrystalfile(\"%2/cu.txt\")\n"
                                                       "displaycrystalfile(\"%2/cu.dat\")\n")
                                            .arg(f.path, folder));
    ASSERT_TRUE(shown.completed) << shown.FirstAlert().toStdString();
    EXPECT_TRUE(shown.alerts.isEmpty()) << shown.alerts.join(QLatin1Char('|')).toStdString();
    // The ".at" file is shown, and the ".dat" file too (its suffix contains
    // "at"); the ".txt" file has no reader and is not read.
    ASSERT_EQ(layer.windows.crystals.size(), 2u);
    // Index 0 is the ".at" file and index 1 the ".dat" one, in the order of the calls.
    EXPECT_NEAR(layer.windows.crystals[0]->a, 4.0, 1e-9);
    EXPECT_NEAR(layer.windows.crystals[1]->a, 4.0, 1e-9);
    const auto missing = RunBuiltinScript(QStringLiteral("displaycrystalfile(\"%1/none.at\")\n").arg(folder));
    EXPECT_TRUE(missing.FirstAlert().contains(QStringLiteral("The file %1/none.at was not found").arg(folder)));
    // The suffix is accepted here, so the failure comes from the contents and gives a different
    // message from the missing file above.
    TSimulationFolder broken("no cell here\n", "bad.at");
    const auto unreadable = RunBuiltinScript(QStringLiteral("displaycrystalfile(\"%1\")\n").arg(broken.path));
    EXPECT_FALSE(unreadable.completed);
    EXPECT_TRUE(unreadable.FirstAlert().contains(QStringLiteral("Encountered an error reading the file ")))
        << unreadable.FirstAlert().toStdString();
    // Still the two from the first script: neither the missing nor the unreadable file handed a
    // crystal to the window layer.
    EXPECT_EQ(layer.windows.crystals.size(), 2u);
}

TEST(SimulationBuiltins, WordFileHoldsEachWordOnceInSourceOrder)
{
    const QStringList words = ScriptWordFileWords();
    // A set drops duplicates, so equal sizes mean that no word is listed twice.
    EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), words.size());
    // Short built-ins are left out, but the stack members keep theirs.
    for (const char* kept : {"ps", "sq", "wf", "calculate3dpotential", "getaperturecenterhk", "transpose", "sort"})
        EXPECT_TRUE(words.contains(QLatin1String(kept))) << kept;
    for (const char* left : {"ac", "cc", "cd", "pi", "at"})
        EXPECT_FALSE(words.contains(QLatin1String(left))) << left;
    // The language's own words come last, less those a table gave already.
    EXPECT_EQ(words.last(), QStringLiteral("file"));
    EXPECT_LT(words.indexOf(QStringLiteral("calculateall")), words.indexOf(QStringLiteral("continue")));

    // The file is wordlist.txt in the script's working folder; a second run
    // writes the same file, and nothing but the words goes to the log.
    QTemporaryDir dir;
    // The default folder is global state that would carry over into later tests, hence the guard
    // on the next line.
    SetScriptDefaultFolder(dir.path());
    // A scope guard: the deleter resets the folder when the test returns, also when an assertion
    // returns early. The pointer only has to be non-null and dir is not freed through it. Declared
    // after dir, the guard runs before the temporary folder is removed.
    const std::unique_ptr<void, void (*)(void*)> forget(&dir, [](void*) { SetScriptDefaultFolder(QString()); });
    const auto run = RunBuiltinScript(QStringLiteral("generatewordfile()\ngeneratewordfile()\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(run.log.isEmpty()) << run.log.toStdString();
    QFile file(dir.filePath(QStringLiteral("wordlist.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // After two runs the file equals the text once, so the second run replaced the first and did
    // not append.
    EXPECT_EQ(file.readAll(), ScriptWordFileText());
    // An argument is a syntax error; a folder that cannot take the file is a
    // log line and the script goes on.
    const auto named = RunBuiltinScript(QStringLiteral("generatewordfile(\"%1/words.txt\")\n").arg(dir.path()));
    EXPECT_FALSE(named.completed);
    EXPECT_TRUE(named.FirstAlert().contains(QStringLiteral("parentheses expected"))) << named.FirstAlert().toStdString();
    // The script stopped before anything was written under the name it gave.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("words.txt"))));
    // These parent folders do not exist, so the file cannot be opened for writing. The guard above
    // resets this setting too.
    SetScriptDefaultFolder(dir.filePath(QStringLiteral("no/such/folder")));
    const auto refused = RunBuiltinScript(QStringLiteral("generatewordfile()\nnumber after = 1\n"), {"after"});
    EXPECT_TRUE(refused.completed);
    EXPECT_TRUE(refused.log.contains(QStringLiteral("Unable to open the word output file")));
}

