// Tables > Reciprocal Space Info... on a plain structure document: reachable
// from the menu, asks for the largest |g| (Cancel opens nothing) and shows the
// reflections in a table window titled after the document window; a click on
// a row header re-sorts.
#include "WindowFixtures.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>

#include "core/ui/DialogRunner.h"
#include "simulation/windows/TReciprocalSpaceTable.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace tables_test {

std::vector<TReciprocalSpaceTable*> OpenTables()
{
    std::vector<TReciprocalSpaceTable*> tables;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<TReciprocalSpaceTable*>(w))
            tables.push_back(t);
    return tables;
}

TEST(TablesTest, ReciprocalSpaceInfoAsksForGMaxAndShowsTheReflections)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;

    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    EXPECT_TRUE(OpenTables().empty()) << "Cancel opens no table";

    SetModalDialogHook([](QDialog* d) {
        QLineEdit* value = d->findChild<QLineEdit*>();
        EXPECT_TRUE(value);
        if (value)
            value->setText(QStringLiteral("1.5"));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    SetModalDialogHook({});
    const std::vector<TReciprocalSpaceTable*> tables = OpenTables();
    ASSERT_EQ(tables.size(), 1u);
    TReciprocalSpaceTable* table = tables.front();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Reciprocal Space Data for ") + w->windowTitle());
    const int rows = int(table->List().Entries().size());
    ASSERT_GT(rows, 10);
    EXPECT_EQ(table->Table()->rowCount(), rows);
    EXPECT_EQ(table->Table()->item(0, 0)->text(), QStringLiteral("  0  0  0"));
    for (const TReflectionEntry& e : table->List().Entries())
        EXPECT_LE(e.g, 1.5f);

    // Row header 3 (section 2) sorts by structure factor: the strongest first.
    emit table->Table()->verticalHeader()->sectionClicked(2);
    const auto& sorted = table->List().Entries();
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(sorted[i - 1].amplitude, sorted[i].amplitude);
    EXPECT_EQ(table->Table()->item(0, 3)->text(), table->List().RowTexts(0)[3]);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    delete table;
    delete w;
}

} // namespace tables_test
