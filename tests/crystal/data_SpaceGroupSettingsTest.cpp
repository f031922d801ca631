// Every setting of every space group, by its full name and by its Hall symbol,
// against the operations an independent library (python3-gemmi) lists for all the
// settings it knows. Skipped where gemmi is not installed.
#include "crystal/model/SpaceGroupSettings.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <memory>

namespace spacegroup_settings_test {

// number <TAB> qualifier <TAB> name <TAB> Hall <TAB> operations (';'), one line per setting.
QStringList GemmiSettings()
{
    const QString script = QStringLiteral(
        "import gemmi\n"
        "for s in gemmi.spacegroup_table():\n"
        "    ops = [o.triplet() for o in s.operations()]\n"
        "    print('%d\\t%s\\t%s\\t%s\\t%s' % (s.number, s.qualifier, s.xhm(), s.hall, ';'.join(ops)))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool OperationsOf(const QString& list, TSpaceGroupOperators& out)
{
    out.count = 0;
    for (const QString& op : list.split(QLatin1Char(';'))) {
        if (out.count >= kMaxSymmetryOperators || !ParseSymmetryOperator(op.toLatin1().constData(), out.ops[out.count]))
            return false;
        ++out.count;
    }
    return true;
}

} // namespace spacegroup_settings_test

TEST(SpaceGroupSettings, EveryNameAndHallSymbolGivesTheIndependentOperations)
{
    using namespace spacegroup_settings_test;
    const QStringList settings = GemmiSettings();
    if (settings.isEmpty())
        GTEST_SKIP() << "python3-gemmi is not installed";
    auto theirs = std::make_unique<TSpaceGroupOperators>();
    auto ours = std::make_unique<TSpaceGroupOperators>();
    int checked = 0;
    for (const QString& line : settings) {
        const QStringList f = line.split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 5) << line.toStdString();
        SCOPED_TRACE(line.left(60).toStdString());
        ASSERT_TRUE(OperationsOf(f[4], *theirs));
        const int number = f[0].toInt();
        // By Hall symbol, read by Hall's rules.
        std::string error;
        ASSERT_TRUE(OperatorsFromHallSymbol(f[3].toStdString(), *ours, &error)) << error;
        EXPECT_TRUE(SameOperatorSet(*ours, *theirs)) << "Hall " << f[3].toStdString();
        EXPECT_STREQ(ours->texts[0], "x,y,z");
        // By full name, and by full name with the monoclinic unique axis and cell
        // choice after a colon (":b1").
        QStringList names = {f[2]};
        static const QRegularExpression monoclinic(QStringLiteral("^-?[abc][123]?$"));
        if (monoclinic.match(f[1]).hasMatch())
            names << f[2] + QLatin1Char(':') + f[1];
        for (const QString& name : names) {
            TSpaceGroupSetting setting;
            ASSERT_TRUE(FindSpaceGroupSetting(name.toStdString(), setting)) << name.toStdString();
            EXPECT_EQ(setting.number, number) << name.toStdString();
            ASSERT_TRUE(OperatorsFromHallSymbol(setting.hall, *ours, &error)) << error;
            EXPECT_TRUE(SameOperatorSet(*ours, *theirs)) << name.toStdString() << " -> " << setting.name;
        }
        // And the setting is found again from its operators.
        TSpaceGroupSetting found;
        ASSERT_TRUE(FindSpaceGroupSettingOfOperators(*theirs, found));
        EXPECT_EQ(found.number, number);
        ++checked;
    }
    EXPECT_GE(checked, 530);
}

TEST(SpaceGroupSettings, NamesAsFilesWriteThem)
{
    const struct {
        const char* name;
        const char* setting;   // full name of the setting found, "" for none
        bool rhombohedralCell = false;
    } cases[] = {
        {"P21/n", "P 1 21/n 1"},
        {"p 21/n", "P 1 21/n 1"},
        {" 'P 21/c' ", "P 1 21/c 1"},
        {"P 21/b", "P 1 1 21/b"},
        {"C2:b1", "C 1 2 1"},
        {"C 2:c1", "A 1 1 2"},
        {"P 21/c:b3", "P 1 21/a 1"},
        {"Fd-3m", "F d -3 m:1"},
        {"F d -3 m:2", "F d -3 m:2"},
        {"F d -3 m Z", "F d -3 m:2"},
        {"F d -3 m S", "F d -3 m:1"},
        {"R -3 m", "R -3 m:H"},
        {"R -3 m", "R -3 m:R", true},
        {"R -3 m H", "R -3 m:H", true},
        {"R3:R", "R 3:R"},
        {"P 21/n 21/m 21/a", "P n m a"},
        {"P 4/m 21/b 2/m", "P 4/m b m"},
        {"C m c e", "C m c a"},
        {"Pnma", "P n m a"},
        {"P 7 q", ""},
        {"", ""},
        {"C 1 2 1:q9", ""},
    };
    for (const auto& c : cases) {
        TSpaceGroupSetting s;
        const bool found = FindSpaceGroupSetting(c.name, s, c.rhombohedralCell);
        EXPECT_EQ(found, *c.setting != '\0') << c.name;
        if (found)
            EXPECT_EQ(s.name, c.setting) << c.name;
    }
    // Hall symbols that cannot be read say so, naming the symbol.
    auto ops = std::make_unique<TSpaceGroupOperators>();
    for (const char* bad : {"", "Q 2", "P 5", "P 2 (x,y", "-P 2yn (x,x,z)", "P 2 2 2 2 2"}) {
        std::string error;
        EXPECT_FALSE(OperatorsFromHallSymbol(bad, *ops, &error)) << bad;
        EXPECT_NE(error.find(std::string("'") + bad + "'"), std::string::npos) << error;
        EXPECT_EQ(ops->count, 1);
    }
}
