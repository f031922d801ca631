// The table window's cells and the selection messages it trades with linked
// lists and tables.
#include "core/TListArray.h"
#include "core/TListener.h"
#include "image/TImage.h"
#include "plots/TTable.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace table_test {

struct TSent {
    TCommandCode code;
    int a, b;
    bool operator==(const TSent&) const = default;
};

// Records every message a table sends.
class TRecorder : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        const int* d = m->DataAs<const int>();
        sent.push_back({m->code, d ? d[0] : 0, m->code == 'sCel' && d ? d[1] : 0});
        return true;
    }
    std::vector<TSent> sent;
};

TImage* Ramp(int w, int h)
{
    auto* image = new TImage(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->GetArray()->At(x, y)[0] = float(10 * y + x);
    return image;
}

void ClickCell(TTable* t, int row, int column)
{
    const QRect r = t->View()->visualRect(t->View()->model()->index(row, column));
    QTest::mouseClick(t->View()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

bool Send(TTable* t, TCommandCode code, int value)
{
    TMessage m(code, &value);
    return t->HandleMessage(&m);
}

} // namespace table_test

using table_test::TSent;

TEST(Table, CountsTableIsANumberedGridOfTexts)
{
    auto t = std::make_unique<TTable>(3, 2, 60, 28);
    EXPECT_EQ(t->Rows(), 2);
    EXPECT_EQ(t->Columns(), 3);
    EXPECT_EQ(t->width(), 240);  // (3 + 1) columns of 60
    EXPECT_EQ(t->GetRowTitle(2).toStdString(), "R2");
    EXPECT_EQ(t->GetColumnTitle(3).toStdString(), "C3");
    EXPECT_EQ(t->GetCellText(1, 2).toStdString(), "1002");
    EXPECT_EQ(t->GetCellText(TTable::TCell{1, 1}).toStdString(), "0");
    // 1-based and 0-based forms name the same cell.
    t->SetCellText(TTable::TCell{2, 3}, QStringLiteral("1.25"));
    EXPECT_EQ(t->GetCellText(1, 2).toStdString(), "1.25");
    t->SetCellText(0, 0, QStringLiteral("h k l"));
    EXPECT_EQ(t->GetCellText(TTable::TCell{1, 1}).toStdString(), "h k l");
    // Outside the grid nothing is set and the text is empty.
    t->SetCellText(2, 0, QStringLiteral("x"));
    t->SetCellText(TTable::TCell{0, 1}, QStringLiteral("x"));
    EXPECT_TRUE(t->GetCellText(2, 0).isEmpty());
    EXPECT_TRUE(t->GetCellText(TTable::TCell{1, 4}).isEmpty());
    t->SetRowTitle(1, QStringLiteral("(1 0 0)"));
    t->SetColumnTitle(2, QStringLiteral("|F|"));
    EXPECT_EQ(t->GetRowTitle(1).toStdString(), "(1 0 0)");
    EXPECT_EQ(t->GetColumnTitle(2).toStdString(), "|F|");
    EXPECT_EQ(t->GetColumnTitle(1).toStdString(), "C1");
    float v = -7.0f;
    EXPECT_FALSE(t->GetCellValue({1, 1}, &v)) << "a grid of texts has no values";
    EXPECT_EQ(v, -7.0f);
    // Forty columns stop at 800 pixels.
    EXPECT_EQ(TTable(40, 2, 60, 28).width(), 800);
}

TEST(Table, ImageValuesFollowWrittenPixelsAndKeepSetTexts)
{
    TImage* image = table_test::Ramp(4, 3);
    auto t = std::make_unique<TTable>(image, 60, 16);
    float v = 0.0f;
    ASSERT_TRUE(t->GetCellValue({3, 2}, &v));
    EXPECT_EQ(v, 21.0f);  // row 3, column 2: pixel (1, 2)
    EXPECT_FALSE(t->GetCellValue({4, 1}, &v));
    // What a script does: write the pixel, tell the table, update the window.
    image->GetArray()->At(1, 2)[0] = 0.5f;
    t->SetEntry({3, 2}, 0.5f);
    t->UpdateDisplay();
    ASSERT_TRUE(t->GetCellValue({3, 2}, &v));
    EXPECT_EQ(v, 0.5f);
    EXPECT_EQ(t->GetCellText(2, 1).toStdString(), "0.5000");
    // A text set for a cell stays over updates of the same image.
    t->SetCellText(0, 0, QStringLiteral("origin"));
    t->UpdateDisplay();
    EXPECT_EQ(t->GetCellText(0, 0).toStdString(), "origin");
}

TEST(Table, UserSelectionIsSentRowColumnThenCell)
{
    auto t = std::make_unique<TTable>(table_test::Ramp(4, 3), 60, 16);
    t->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.get()));
    table_test::TRecorder rec;
    t->AddListener(&rec);
    table_test::ClickCell(t.get(), 1, 2);
    EXPECT_EQ(rec.sent, (std::vector<TSent>{{'sRow', 2, 0}, {'sCol', 3, 0}, {'sCel', 1, 2}}));
    EXPECT_EQ(t->SelectedCell().row, 2);
    EXPECT_EQ(t->SelectedCell().column, 3);
    rec.sent.clear();
    table_test::ClickCell(t.get(), 1, 2);  // the same cell: only the cell again
    EXPECT_EQ(rec.sent, (std::vector<TSent>{{'sCel', 1, 2}}));
    rec.sent.clear();
    table_test::ClickCell(t.get(), 1, 0);  // same row, new column
    EXPECT_EQ(rec.sent, (std::vector<TSent>{{'sCol', 1, 0}, {'sCel', 1, 0}}));
}

TEST(Table, CodeSelectsOnceAndFollowsOthersWithoutEcho)
{
    auto t = std::make_unique<TTable>(table_test::Ramp(4, 3), 60, 16);
    table_test::TRecorder rec;
    t->AddListener(&rec);
    t->SelectRow(3);
    EXPECT_EQ(rec.sent, (std::vector<TSent>{{'sRow', 3, 0}})) << "one message, not one per grid report";
    EXPECT_EQ(t->View()->currentIndex().row(), 2);
    EXPECT_EQ(t->RememberedRow(), 3);
    t->SelectRow(3);  // again: the remembered row is forgotten
    EXPECT_EQ(t->RememberedRow(), -1);
    t->SelectRow(4);  // beyond the table
    t->SelectColumn(2);
    EXPECT_EQ(rec.sent.back(), (TSent{'sCol', 2, 0}));
    EXPECT_EQ(t->RememberedColumn(), -1);
    rec.sent.clear();

    // Followed messages: taken, never sent back.
    EXPECT_TRUE(table_test::Send(t.get(), 'sRow', 2));
    EXPECT_EQ(t->View()->currentIndex().row(), 1);
    EXPECT_EQ(t->RememberedRow(), 2);
    EXPECT_TRUE(table_test::Send(t.get(), 'sCol', 4));
    EXPECT_EQ(t->RememberedColumn(), 4);
    EXPECT_TRUE(rec.sent.empty());
    // Out of range: taken, nothing changes.
    EXPECT_TRUE(table_test::Send(t.get(), 'sRow', 0));
    EXPECT_TRUE(table_test::Send(t.get(), 'sRow', 4));
    EXPECT_EQ(t->RememberedRow(), 2);
    // The remembered row again clears the memory and leaves the grid.
    EXPECT_TRUE(table_test::Send(t.get(), 'sRow', 2));
    EXPECT_EQ(t->RememberedRow(), -1);
    EXPECT_EQ(t->View()->currentIndex().row(), 1);
    EXPECT_TRUE(rec.sent.empty());

    // Closing tells the listeners that nothing is selected.
    t.reset();
    EXPECT_EQ(rec.sent, (std::vector<TSent>{{'sRow', -1, 0}, {'sCol', -1, 0}}));
}

TEST(Table, LinkedListFollowsTheSelectedRow)
{
    TListArray<int> list;
    for (int i = 0; i < 3; ++i)
        list.Append(new int(i));
    auto t = std::make_unique<TTable>(table_test::Ramp(2, 3), 60, 16);
    t->AddListener(&list);
    t->SelectRow(2);
    EXPECT_EQ(list.GetSelectedIndex(), 1) << "selected once, not selected and toggled off again";
    t->SelectRow(3);
    EXPECT_EQ(list.GetSelectedIndex(), 2);
}

// An image table: titled "<tag> : <name>" with the image keeping the tag,
// sized to its grid; SetTitle renames the image and takes the tag anew,
// SetWindowTag gives the number asked for.
TEST(Table, ImageTablesAreTaggedTitledAndSizedToTheirGrid)
{
    TImage* image = table_test::Ramp(3, 2);
    image->SetName(QStringLiteral("ramp"));
    auto t = std::make_unique<TTable>(image, 60, 16);
    ASSERT_GE(t->TagNumber(), 0);
    EXPECT_EQ(t->windowTitle(), QString::fromLatin1(t->ShortName()) + QStringLiteral(" : ramp"));
    EXPECT_EQ(image->WindowTagStart(), t->TagNumber());
    EXPECT_EQ(t->width(), 240); // (3 + 1) columns of 60
    EXPECT_EQ(std::make_unique<TTable>(table_test::Ramp(50, 100), 60, 16)->size(), QSize(800, 700));

    const int before = t->TagNumber();
    t->SetTitle(QStringLiteral("Peak List"));
    EXPECT_EQ(image->GetName(), QStringLiteral("Peak List"));
    EXPECT_NE(t->TagNumber(), before) << "the image's own number is taken: the first free one";
    EXPECT_EQ(image->WindowTagStart(), t->TagNumber());
    EXPECT_EQ(t->windowTitle(), QString::fromLatin1(t->ShortName()) + QStringLiteral(" : Peak List"));

    t->SetWindowTag(42);
    EXPECT_STREQ(t->ShortName(), "A42");
    EXPECT_EQ(image->WindowTagStart(), 42);
    EXPECT_EQ(t->windowTitle(), QStringLiteral("A42 : Peak List"));

    // Without an image the text is the title.
    TTable grid(2, 2, 60, 28);
    grid.SetTitle(QStringLiteral("R-val"));
    EXPECT_EQ(grid.windowTitle(), QStringLiteral("R-val"));
}

// Cells of a grid of texts can be edited by the user; values of an image
// cannot.
TEST(Table, GridCellsAreEditedInPlaceImageValuesAreNot)
{
    // A click on the cell, then typing: the first key opens the editor.
    auto edit = [](TTable* t, int row, int column, const QString& text) {
        t->show();
        QCoreApplication::processEvents();
        const QRect r = t->View()->visualRect(t->View()->model()->index(row, column));
        QTest::mouseClick(t->View()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::keyClick(t->View(), text.at(0).toLatin1());
        auto* editor = t->View()->viewport()->findChild<QLineEdit*>();
        if (!editor)
            return false;
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        return true;
    };
    TTable grid(3, 2, 60, 28);
    ASSERT_TRUE(edit(&grid, 1, 2, QStringLiteral("7.5")));
    EXPECT_EQ(grid.GetCellText(1, 2).toStdString(), "7.5");
    EXPECT_EQ(grid.GetCellText(1, 1).toStdString(), "1001");

    auto values = std::make_unique<TTable>(table_test::Ramp(2, 2), 60, 16);
    EXPECT_FALSE(edit(values.get(), 1, 1, QStringLiteral("3"))) << "no editor over an image's value";
    EXPECT_EQ(values->GetCellText(1, 1).toStdString(), "11.00");
}

// A table that its subclass fills: kind 'Tabl', no grid until SetDimensions,
// which numbers the rows "1".. and the columns "C1".. and sizes the window.
// A table of an array shows its values without an image.
TEST(Table, FilledAndArrayTables)
{
    TTable filled;
    EXPECT_EQ(filled.Kind(), TTable::kFilledKind);
    EXPECT_EQ(filled.Rows(), 0);
    EXPECT_EQ(filled.Columns(), 0);
    filled.SetColumnWidth(50);
    filled.SetDimensions(2, 3);
    EXPECT_EQ(filled.Rows(), 2);
    EXPECT_EQ(filled.Columns(), 3);
    EXPECT_EQ(filled.GetRowTitle(2).toStdString(), "2");
    EXPECT_EQ(filled.GetColumnTitle(3).toStdString(), "C3");
    EXPECT_EQ(filled.GetCellText(1, 2).toStdString(), "1002");
    EXPECT_EQ(filled.width(), 200);
    EXPECT_EQ(filled.View()->horizontalHeader()->sectionSize(2), 50);

    auto* data = new TArray(2, 2, TArray::kComplex);
    data->At(1, 1)[0] = 3.0f;
    data->At(1, 1)[1] = -2.5f;
    TTable fitted(data, 80, 24);
    EXPECT_EQ(fitted.Kind(), TTable::kKind);
    EXPECT_EQ(fitted.Image(), nullptr);
    EXPECT_EQ(fitted.windowTitle(), QStringLiteral("Fitted Gaussians"));
    EXPECT_TRUE(fitted.isVisible());
    ASSERT_EQ(fitted.Columns(), 4);
    EXPECT_EQ(fitted.GetRowTitle(1).toStdString(), "1");
    EXPECT_EQ(fitted.GetColumnTitle(4).toStdString(), "C4");
    float v = 0.0f;
    ASSERT_TRUE(fitted.GetCellValue({2, 4}, &v));
    EXPECT_EQ(v, -2.5f); // column 4: imaginary part of element 2
    EXPECT_EQ(fitted.GetCellText(1, 2).toStdString(), "3.000");
    EXPECT_FALSE(fitted.View()->model()->flags(fitted.View()->model()->index(0, 0)) & Qt::ItemIsEditable);
}
