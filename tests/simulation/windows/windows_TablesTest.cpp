// The Tables menu on a plain structure document. Reciprocal Space Info... asks
// for the largest |g| (Cancel opens nothing) and shows the reflections in a
// table window titled after the document window; a click on a row header
// re-sorts. Spacing & Angle Calculator... lists the angles and zone axes of
// two reflections' sign combinations on its own copy of the cell. Search for
// Angle... lists the reflection pairs that make the asked angle.
#include "WindowFixtures.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <QTableWidget>

#include "core/ui/DialogRunner.h"
#include "simulation/windows/TFindReciprocalAngleTable.h"
#include "simulation/windows/THKLCalculatorWindow.h"
#include "simulation/windows/TReciprocalSpaceTable.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace tables_test {

// The open top-level windows of one class.
template <class T> std::vector<T*> OpenWindows()
{
    // topLevelWidgets() also returns hidden widgets, so a window counts here for as long as its
    // object exists; one left undeleted by an earlier test would be found too.
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w))
            found.push_back(t);
    return found;
}
std::vector<TReciprocalSpaceTable*> OpenTables() { return OpenWindows<TReciprocalSpaceTable>(); }
template <class T> T* OpenWindow()
{
    // The order of top-level widgets is not fixed, so the result is definite only while a single
    // window of the class exists; null means there is none.
    const std::vector<T*> found = OpenWindows<T>();
    return found.empty() ? nullptr : found.front();
}

TEST(TablesTest, ReciprocalSpaceInfoAsksForGMaxAndShowsTheReflections)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;

    // The hook has to be in place before the item is triggered: it answers the modal dialog in the
    // user's stead, and its return value is the dialog's result.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    EXPECT_TRUE(OpenTables().empty()) << "Cancel opens no table";

    SetModalDialogHook([](QDialog* d) {
        QLineEdit* value = d->findChild<QLineEdit*>();
        EXPECT_TRUE(value);
        // EXPECT_TRUE records a failure but carries on, and ASSERT_TRUE cannot be used in a lambda
        // that returns a value, so the pointer is tested again before use.
        if (value)
            value->setText(QStringLiteral("1.5"));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    // An empty hook ends the scripted answers, so no later dialog is accepted by this lambda.
    SetModalDialogHook({});
    const std::vector<TReciprocalSpaceTable*> tables = OpenTables();
    ASSERT_EQ(tables.size(), 1u);
    TReciprocalSpaceTable* table = tables.front();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Reciprocal Space Data for ") + w->windowTitle());
    const int rows = int(table->List().Entries().size());
    // More than ten rows also guarantees that the cells read below exist and that the loops over
    // the entries really compare something.
    ASSERT_GT(rows, 10);
    EXPECT_EQ(table->Table()->rowCount(), rows);
    // Each index is right-aligned in three characters, and before any sorting the first row is the
    // origin reflection, with |g| = 0.
    EXPECT_EQ(table->Table()->item(0, 0)->text(), QStringLiteral("  0  0  0"));
    for (const TReflectionEntry& e : table->List().Entries())
        EXPECT_LE(e.g, 1.5f);

    // Row header 3 (section 2) sorts by structure factor: the strongest first.
    emit table->Table()->verticalHeader()->sectionClicked(2);
    const auto& sorted = table->List().Entries();
    // Neighbours are compared from index 1; equal amplitudes, as symmetry-related reflections
    // have, are allowed.
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(sorted[i - 1].amplitude, sorted[i].amplitude);
    // The list alone could be sorted while the widget kept its old rows; comparing a cell with the
    // list's own text shows that the table was refilled.
    EXPECT_EQ(table->Table()->item(0, 3)->text(), table->List().RowTexts(0)[3]);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    delete table;
    delete w;
}

} // namespace tables_test

namespace tables_test {

QStringList CalculatorLines(THKLCalculatorWindow* c)
{
    QStringList lines;
    auto* list = c->findChild<QListWidget*>(QStringLiteral("listWidget"));
    // Without the list widget the loop does not run and the result is empty, so the caller's
    // comparison fails instead of a null pointer being used.
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

void TypeInto(QWidget* window, const char* field, const QString& text)
{
    auto* e = window->findChild<QLineEdit*>(QLatin1String(field));
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(e) << field;
    e->setText(text);
    // setText() emits textChanged but not textEdited, which Qt keeps for input by the user, so the
    // signal is sent by hand to reach slots that react to typing.
    emit e->textEdited(text);
}

TEST(TablesTest, SpacingAndAngleCalculatorListsEverySignCombination)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    // The menu shows the ampersand as a character, not as a mnemonic marker.
    const QAction* item = w->findChild<QAction*>(QStringLiteral("actionSpacing_Angle_Calculator"));
    ASSERT_TRUE(item);
    // mnemonic() gives an empty sequence for a doubled ampersand; a single one before a letter
    // would give an Alt shortcut.
    EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty());
    EXPECT_EQ(QString(item->text()).replace(QLatin1String("&&"), QLatin1String("&")),
              QStringLiteral("Spacing & Angle Calculator..."));
    ASSERT_TRUE(TriggerItem(w, "actionSpacing_Angle_Calculator"));
    THKLCalculatorWindow* c = OpenWindow<THKLCalculatorWindow>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Angle - Plane Calculator for ") + w->windowTitle());
    // (1 0 0) and (0 1 0) in the cubic cell: four right angles about [0 0 +-1].
    const QStringList right = {
        QStringLiteral(" [ 1, 0, 0]     [ 0, 1, 0]     90.00     [ 0, 0, 1]"),
        QStringLiteral(" [ 1, 0, 0]     [ 0,-1, 0]     90.00     [ 0, 0,-1]"),
        QStringLiteral(" [-1, 0, 0]     [ 0, 1, 0]     90.00     [ 0, 0,-1]"),
        QStringLiteral(" [-1, 0, 0]     [ 0,-1, 0]     90.00     [ 0, 0, 1]"),
    };
    // These lines are there before anything is typed. The comparison covers their order too: the
    // first reflection's sign changes slowest. The last column is the cross product, for example
    // (1 0 0) x (0 -1 0) = (0 0 -1).
    EXPECT_EQ(CalculatorLines(c), right);
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("spacing1"))->text(), QStringLiteral("3.9050"));

    // (1 1 1) and (1 -1 0): 8 x 4 pairs, none parallel; in a cubic cell the angle
    // is that of the index vectors.
    TypeInto(c, "h1", QStringLiteral("1"));
    TypeInto(c, "k1", QStringLiteral("1"));
    TypeInto(c, "l1", QStringLiteral("1"));
    TypeInto(c, "h2", QStringLiteral("1"));
    TypeInto(c, "k2", QStringLiteral("-1"));
    c->findChild<QPushButton*>(QStringLiteral("calculateAngles"))->click();
    // Only nonzero indices have two signs: 2 x 2 x 2 = 8 for (1 1 1) and 2 x 2 = 4 for (1 -1 0),
    // which makes 32 pairs.
    ASSERT_EQ(c->Pairs().size(), 32u);
    for (const TReflectionPair& p : c->Pairs()) {
        // The signs change the dot product but not the lengths sqrt(3) and sqrt(2). (1 1 1) with
        // (1 -1 0) gives 0 and 90 degrees; with (1 1 0) it gives 2 and about 35.26 degrees.
        const double dot = p.p[0] * p.q[0] + p.p[1] * p.q[1] + p.p[2] * p.q[2];
        EXPECT_NEAR(p.angle, std::acos(dot / (std::sqrt(3.0) * std::sqrt(2.0))) * 180.0 / M_PI, 1e-3);
        // The zone axis is perpendicular to both.
        EXPECT_EQ(p.zone[0] * p.p[0] + p.zone[1] * p.p[1] + p.zone[2] * p.p[2], 0.0);
        EXPECT_EQ(p.zone[0] * p.q[0] + p.zone[1] * p.q[1] + p.zone[2] * p.q[2], 0.0);
    }
    // The length is |g| = 1/d, here sqrt(3) / 3.905 = 0.4435 per A.
    EXPECT_NEAR(c->findChild<QLineEdit*>(QStringLiteral("length1"))->text().toDouble(), std::sqrt(3.0) / 3.905, 1e-4);

    // A new cell changes the lengths at once, not the document's crystal.
    const double documentA = w->Document()->Crystal()->a;
    testsupport::AlertRecorder alerts;
    TypeInto(c, "axisA", QStringLiteral("abc"));
    // Text that is not a number must raise exactly one alert; the recorder was created just above,
    // so nothing earlier is counted.
    c->findChild<QPushButton*>(QStringLiteral("updateLattice"))->click();
    EXPECT_EQ(alerts.Alerts().size(), 1);
    TypeInto(c, "axisA", QStringLiteral("5"));
    TypeInto(c, "axisB", QStringLiteral("5"));
    TypeInto(c, "axisC", QStringLiteral("5"));
    c->findChild<QPushButton*>(QStringLiteral("updateLattice"))->click();
    // (1 -1 0) in a cell of 5 A has d = 5 / sqrt(2) = 3.5355; the angles are not calculated again
    // before this is read.
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("spacing2"))->text(), QStringLiteral("3.5355"));
    EXPECT_EQ(w->Document()->Crystal()->a, documentA);
    delete c;
    delete w;
}

} // namespace tables_test

namespace tables_test {

TEST(TablesTest, SearchForAngleAsksAndListsThePairsOrSaysNothingMatched)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    // AngleSearchSettings() hands out shared settings that outlive the dialog, so a copy is kept
    // to compare with and to put back at the end.
    const TAngleSearchSettings before = AngleSearchSettings();
    auto answer = [](const char* angle, const char* tolerance) {
        SetModalDialogHook([angle, tolerance](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Search for Reflections based on Angles"));
            d->findChild<QLineEdit*>(QStringLiteral("angle"))->setText(QLatin1String(angle));
            d->findChild<QLineEdit*>(QStringLiteral("angleToletanse"))->setText(QLatin1String(tolerance));
            // Going through accept() runs whatever the dialog does on OK, and result() passes on
            // the outcome instead of forcing Accepted.
            d->accept();
            return d->result();
        });
    };

    answer("abc", "1");  // refused, the settings unchanged
    ASSERT_TRUE(TriggerItem(w, "actionSearch_For_angle"));
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Improper Value - \"abc\" - is not a number")});
    EXPECT_EQ(AngleSearchSettings().angle, before.angle);
    EXPECT_FALSE(OpenWindow<TFindReciprocalAngleTable>());
    // Each step compares the whole list of alerts, so the messages of the step before have to go
    // first.
    alerts.Clear();

    answer("90", "0");  // a tolerance of 0 fails every pair
    ASSERT_TRUE(TriggerItem(w, "actionSearch_For_angle"));
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Failed to find a matching angle for the given data")});
    // The cubic cell does have pairs at exactly 90 degrees, yet no window may open for them here.
    EXPECT_FALSE(OpenWindow<TFindReciprocalAngleTable>());
    alerts.Clear();

    answer("90", "1");
    ASSERT_TRUE(TriggerItem(w, "actionSearch_For_angle"));
    SetModalDialogHook({});
    TFindReciprocalAngleTable* table = OpenWindow<TFindReciprocalAngleTable>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Angle Search Result"));
    // At least one row is needed before item(0, 0) can be read.
    ASSERT_GT(table->Table()->rowCount(), 0);
    EXPECT_EQ(table->Table()->item(0, 0)->text(), QStringLiteral("90.00"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();

    const QString path = dir.filePath(QStringLiteral("pairs.txt"));
    QString error;
    ASSERT_TRUE(table->SaveAsText(path, error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines[0].startsWith("Reflection Pairs\tAngle [Deg.]"));
    // Besides the rows there are the header line and the empty piece that split() leaves after the
    // final newline: 3 rows would give 5 pieces.
    EXPECT_EQ(lines.size(), table->Table()->rowCount() + 2);
    // value(1) yields an empty array if the column is absent, where an index would be out of
    // range. The file has the plain number 90, the table 90.00.
    EXPECT_TRUE(lines[1].split('\t').value(1) == "90") << lines[1].toStdString();
    // The function returns a reference, so this assignment restores the shared settings for the
    // tests that follow.
    AngleSearchSettings() = before;
    delete table;
    delete w;
}

} // namespace tables_test
