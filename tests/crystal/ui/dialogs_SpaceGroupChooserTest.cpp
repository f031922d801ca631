// The six space-group choosers as the editors run them: a press on a cell of the
// picture picks that cell's group, presses beside the groups and numbers of
// other systems change nothing, and the pictures hold the symbols on the grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "core/ui/DialogRunner.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/ui/SpaceGroupChoosers.h"

namespace space_group_chooser_test {

// One known cell for a chooser. The press test turns system and cell into a point and expects the
// group and symbol back, while the picture test takes only pictureSize. Cells count from 0 at the
// system's first group, so cubic cell 26 is 195 + 26 = 221.
struct ChooserCase {
    int system;
    int cell;            // row by row
    int expected;        // group number
    const char* symbol;  // its short symbol, written out here from the tables
    QSize pictureSize;
};

const ChooserCase kChooserCases[] = {
    {0, 13, 14, "P 21/c", QSize(296, 78)},
    {0, 1, 2, "P -1", QSize(296, 78)},
    {1, 46, 62, "P n m a", QSize(582, 149)},
    {1, 48, 64, "C m c a", QSize(582, 149)},
    {2, 66, 141, "I 41/a m d", QSize(583, 170)},
    {3, 23, 166, "R -3 m", QSize(297, 124)},
    {4, 26, 194, "P 63/m m c", QSize(295, 147)},
    {5, 26, 221, "P m -3 m", QSize(467, 125)},
    {5, 32, 227, "F d -3 m", QSize(467, 125)},
};

QPoint CellCentre(int system, int cell)
{
    // Cells are 57 by 23 pixels, so 28 and 11 lead to the middle. With 8 columns, cell 26 is
    // column 2, row 3, which puts the centre 142 right of and 80 below the grid's origin.
    const TChooserGrid g = ChooserGridOfSystem(system);
    return QPoint(g.originX + (cell % g.columns) * 57 + 28, g.originY + (cell / g.columns) * 23 + 11);
}

// Runs the chooser through the service; `act` works on it before OK.
bool RunChooser(int system, int& number, std::uint8_t& setting, const std::function<void(QDialog*)>& act,
                bool accept = true)
{
    SetModalDialogHook([&](QDialog* d) {
        d->show();
        act(d);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    const bool ok = RunSpaceGroupDialog(nullptr, QPoint(10, 10), number, setting, system);
    // The hook holds references to this call's locals and arguments, so it has to be gone before
    // the function returns.
    SetModalDialogHook({});
    return ok;
}

// The point is in the map's own coordinates. A missing map ends only this helper, because
// ASSERT_TRUE returns from the function it stands in, and the calling test runs on.
void PressMap(QDialog* d, const QPoint& at)
{
    auto* map = d->findChild<TClickableMap*>(QStringLiteral("mapLabel"));
    ASSERT_TRUE(map);
    QTest::mouseClick(map, Qt::LeftButton, {}, at);
}

TEST(SpaceGroupChooser, PressOnACellPicksItsGroup)
{
    for (const ChooserCase& k : kChooserCases) {
        // -5 is no group number, so the expected value can only come from the press.
        int number = -5;
        std::uint8_t setting = 0;
        ASSERT_TRUE(RunChooser(k.system, number, setting, [&](QDialog* d) {
            PressMap(d, CellCentre(k.system, k.cell));
            EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), QString::number(k.expected));
        }));
        EXPECT_EQ(number, k.expected) << k.symbol;
        // Groups count from 1 and the table from 0, so 221 reads entry 220.
        EXPECT_STREQ(SpaceGroupSymbols[number - 1], k.symbol);
    }
}

TEST(SpaceGroupChooser, PicturesHaveTheirSizesAndTheSymbolsOnTheGrid)
{
    for (int system = 0; system < 6; ++system) {
        const QImage picture = SpaceGroupChooserPicture(system).toImage();
        const TChooserGrid g = ChooserGridOfSystem(system);
        for (const ChooserCase& k : kChooserCases)
            if (k.system == system)
                EXPECT_EQ(picture.size(), k.pictureSize) << system;
        // Ruling at the grid's left edge and top.
        EXPECT_LT(qGray(picture.pixel(g.originX, g.originY + 11)), 100) << system;
        EXPECT_LT(qGray(picture.pixel(g.originX + 28, g.originY)), 100) << system;
        // Counts dark pixels in a 51 by 17 window about the centre. It starts 3 pixels inside the
        // cell's left and top lines and stops short of the next ones, so the ruling does not count
        // as ink and an empty cell gives exactly 0.
        auto inkIn = [&](int cell) {
            int dark = 0;
            const QPoint c = CellCentre(system, cell);
            for (int y = c.y() - 8; y <= c.y() + 8; ++y)
                for (int x = c.x() - 25; x <= c.x() + 25; ++x)
                    dark += qGray(picture.pixel(x, y)) < 128;
            return dark;
        };
        const int cells = g.columns * g.rows;
        // Groups in each system, 230 together. Cells beyond the count must be blank: the cubic
        // grid has 40 cells for 36 groups, leaving 36 to 39.
        const int count[6] = {15, 59, 68, 25, 27, 36};
        for (int cell = 0; cell < cells; ++cell) {
            if (cell < count[system])
                EXPECT_GT(inkIn(cell), 5) << system << " cell " << cell;
            else
                EXPECT_EQ(inkIn(cell), 0) << system << " cell " << cell;
        }
    }
}

TEST(SpaceGroupChooser, CubicMapPointsMarginsAndEmptyCells)
{
    TClickableMap map;
    map.originX = 4;
    map.originY = 6;
    map.columns = 8;
    map.rows = 5;
    map.cellCount = 36;
    // (128 - 4) / 57 is column 2 and (85 - 6) / 23 is row 3, giving 3 * 8 + 2 = 26.
    EXPECT_EQ(map.CellAtPoint(QPoint(128, 85)), 26);
    // One pixel left of the grid. Integer division takes (3 - 4) / 57 to 0, so division alone
    // would report column 0.
    EXPECT_EQ(map.CellAtPoint(QPoint(3, 10)), -1);
    EXPECT_EQ(map.CellAtPoint(QPoint(10, 5)), -1);
    // The far edges are exclusive: x = 460 is the first pixel past column 7, as y = 121 is past
    // row 4.
    EXPECT_EQ(map.CellAtPoint(QPoint(4 + 8 * 57, 10)), -1);
    EXPECT_EQ(map.CellAtPoint(QPoint(10, 6 + 5 * 23)), -1);
    EXPECT_EQ(map.CellAtPoint(QPoint(4, 6)), 0);

    // Empty trailing cells, margins and numbers of other systems keep the choice.
    int number = 225;
    std::uint8_t setting = 0;
    ASSERT_TRUE(RunChooser(5, number, setting, [](QDialog* d) {
        for (int cell : {36, 37, 38, 39})
            PressMap(d, CellCentre(5, cell));
        PressMap(d, QPoint(1, 1));
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
        field->clear();
        // 100 is a real group but not a cubic one, so the field keeps the text while the choice
        // stays at 225.
        QTest::keyClicks(field, QStringLiteral("100"));
        EXPECT_EQ(field->text(), QStringLiteral("100"));
    }));
    EXPECT_EQ(number, 225);

    // Typing reaches a cubic group only at its last digit.
    ASSERT_TRUE(RunChooser(5, number, setting, [](QDialog* d) {
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
        auto* map = d->findChild<TClickableMap*>(QStringLiteral("mapLabel"));
        field->clear();
        QTest::keyClicks(field, QStringLiteral("22"));
        // Neither 2 nor 22 is cubic, so the cell of 225 stays selected until the last digit makes
        // 221.
        EXPECT_EQ(map->selectedCell, 225 - 195);
        QTest::keyClicks(field, QStringLiteral("1"));
        EXPECT_EQ(map->selectedCell, 26);
        EXPECT_EQ(26 / map->columns, 3);
        EXPECT_EQ(26 % map->columns, 2);
    }));
    EXPECT_EQ(number, 221);
}

TEST(SpaceGroupChooser, StartValuesSettingAndCancel)
{
    // A number of another system starts on the system's first group, setting off.
    int number = 225;
    std::uint8_t setting = 1;
    ASSERT_TRUE(RunChooser(3, number, setting, [](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), QStringLiteral("143"));
        auto* box = d->findChild<QCheckBox*>(QStringLiteral("secondSetting"));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(box->text(), QStringLiteral(" Rhombohedral Axes"));
        PressMap(d, CellCentre(3, 23));
        box->setChecked(true);
    }));
    EXPECT_EQ(number, 166);
    EXPECT_EQ(setting, 1);

    // Monoclinic and hexagonal choosers have no box and leave the flag alone.
    for (int system : {0, 4}) {
        // Set again for each system, so that one chooser's result cannot hide the other's.
        setting = 1;
        ASSERT_TRUE(RunChooser(system, number, setting, [](QDialog* d) {
            EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("secondSetting")));
        }));
        EXPECT_EQ(setting, 1);
    }

    number = 62;
    setting = 1;
    // The press picks another group before the dialog is rejected, which shows that a choice
    // reaches number only on acceptance.
    EXPECT_FALSE(RunChooser(1, number, setting, [](QDialog* d) { PressMap(d, CellCentre(1, 0)); }, false));
    EXPECT_EQ(number, 62);
    EXPECT_EQ(setting, 1);

    bool shown = false;
    SetModalDialogHook([&](QDialog*) {
        shown = true;
        // Accepting here means that a false result cannot be put down to a cancelled dialog.
        return int(QDialog::Accepted);
    });
    // 6 and -1 lie just outside the systems 0 to 5, and the call must refuse them before any
    // dialog appears.
    EXPECT_FALSE(RunSpaceGroupDialog(nullptr, QPoint(), number, setting, 6));
    EXPECT_FALSE(RunSpaceGroupDialog(nullptr, QPoint(), number, setting, -1));
    SetModalDialogHook({});
    EXPECT_FALSE(shown);
}

} // namespace space_group_chooser_test
