#include "AppFixture.h"
#include "app/MicroscopeSettings.h"
#include <QSettings>
#include <memory>

using Settings = ShellTest;

TEST(RecentListRules, NewestFirstNoDuplicatesAtMostEight)
{
    QStringList list;
    for (int i = 1; i <= 9; ++i)
        list = AddToRecentList(list, QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.first(), QStringLiteral("/f9"));
    EXPECT_EQ(list.last(), QStringLiteral("/f2")); // the oldest fell out
    list = AddToRecentList(list, QStringLiteral("/f7"));  // third moves to the front
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(list[0], QStringLiteral("/f7"));
    EXPECT_EQ(list.count(QStringLiteral("/f7")), 1);
    EXPECT_EQ(AddToRecentList({QStringLiteral("/A")}, QStringLiteral("/a")).size(), 2); // case-sensitive
}

TEST_F(Settings, RecentListsRoundTripThroughTheStore)
{
    AddToRecentFiles(QStringLiteral("/x/one.mrc"));
    AddToRecentFiles(QStringLiteral("/x/two.tif"));
    AddToRecentFiles(QStringLiteral("/x/one.mrc"));
    AddToRecentStructureFiles(QStringLiteral("/s/si.at"));
    EXPECT_EQ(RecentFiles(kRecentImagesKey), (QStringList{QStringLiteral("/x/one.mrc"), QStringLiteral("/x/two.tif")}));
    EXPECT_EQ(RecentFiles(kRecentStructuresKey), QStringList{QStringLiteral("/s/si.at")});
    RemoveFromRecentFiles(QLatin1String(kRecentImagesKey), QStringLiteral("/x/one.mrc"));
    EXPECT_EQ(RecentFiles(kRecentImagesKey), QStringList{QStringLiteral("/x/two.tif")});
}

TEST_F(Settings, FirstStartWritesTheSixBuiltInMicroscopes)
{
    LoadMicroscopeList();
    ASSERT_EQ(gMicroscopeList.size(), 6);
    EXPECT_EQ(gMicroscopeList[1].name, QStringLiteral("4000EX"));
    EXPECT_FLOAT_EQ(gMicroscopeList[3].voltage, 800.0f);
    std::unique_ptr<QSettings> s(NewSettings());
    EXPECT_EQ(s->value(QStringLiteral("microscopes/size")).toInt(), 6);
    LoadDefaultMicroscope();
    SaveDefaultMicroscope();
    s.reset(NewSettings());
    EXPECT_EQ(s->value(QStringLiteral("defaultMicroscope/mName")).toString(), QStringLiteral("CM300"));
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mCs")).toDouble(), 0.6, 1e-6);
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mTheta")).toDouble(), 0.15, 1e-6);
}

TEST_F(Settings, StoredListsLoadAndAZeroVoltageListIsReplaced)
{
    {
        std::unique_ptr<QSettings> s(NewSettings());
        s->beginWriteArray(QStringLiteral("microscopes"), 0);
        s->endArray();
    }
    LoadMicroscopeList();
    EXPECT_TRUE(gMicroscopeList.isEmpty()); // size 0 is kept
    gMicroscopeList = {TMicroscopeRecord{}};
    gMicroscopeList[0].voltage = 0.0f;
    gMicroscopeList[0].name = QStringLiteral("broken");
    SaveMicroscopeList();
    LoadMicroscopeList();
    ASSERT_EQ(gMicroscopeList.size(), 6);
    EXPECT_EQ(gMicroscopeList[0].name, QStringLiteral("CM300"));
}

TEST_F(Settings, DefaultMicroscopeUnitsConvertBothWays)
{
    {
        std::unique_ptr<QSettings> s(NewSettings());
        s->setValue(QStringLiteral("defaultMicroscope/mCs"), 1.2);
    }
    LoadDefaultMicroscope();
    EXPECT_NEAR(gDefaultMicroscope.cs, 12000000.0f, 1.0f);
    EXPECT_FLOAT_EQ(gReconstructionMicroscope.cs, 1.2f);
    EXPECT_NEAR(gDefaultMicroscope.theta, 0.00015f, 1e-9f);
    SaveDefaultMicroscope();
    std::unique_ptr<QSettings> s(NewSettings());
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mCs")).toDouble(), 1.2, 1e-6);
}
