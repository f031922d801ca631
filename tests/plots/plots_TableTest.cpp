// The table window's cells and the selection messages it trades with linked
// lists and tables.
#include "core/TListArray.h"
#include "core/TListener.h"
#include "image/TImage.h"
#include "plots/TTable.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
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
