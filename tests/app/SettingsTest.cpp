/*
 * Exercises the persistent settings: the recent-file lists, the microscope list and the default
 * microscope. Load and save functions move values between the store and globals such as
 * gMicroscopeList and gDefaultMicroscope, and several tests open the store directly with
 * NewSettings to plant keys or read back what was saved. Order matters: a load must run before a
 * save that is expected to write built-in or stored values, because saving takes what the globals
 * hold at that moment.
 */
#include "AppFixture.h"
#include "app/MicroscopeSettings.h"
#include "stack/StackSeams.h"
#include <QSettings>
#include <cmath>
#include <memory>

using Settings = ShellTest;

TEST(RecentListRules, NewestFirstNoDuplicatesAtMostEight)
{
    QStringList list;
    // Nine adds against a limit of eight, so adding /f9 pushes out /f1 and leaves /f9 down to /f2.
    for (int i = 1; i <= 9; ++i)
        list = AddToRecentList(list, QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.first(), QStringLiteral("/f9"));
    EXPECT_EQ(list.last(), QStringLiteral("/f2")); // the oldest fell out
    list = AddToRecentList(list, QStringLiteral("/f7"));  // third moves to the front
    // A move rather than an insert: f9 f8 f7 f6 becomes f7 f9 f8 f6, so a full list loses no
    // entry.
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(list[0], QStringLiteral("/f7"));
    EXPECT_EQ(list.count(QStringLiteral("/f7")), 1);
    EXPECT_EQ(AddToRecentList({QStringLiteral("/A")}, QStringLiteral("/a")).size(), 2); // case-sensitive
}

TEST_F(Settings, RecentListsRoundTripThroughTheStore)
{
    AddToRecentFiles(QStringLiteral("/x/one.mrc"));
    AddToRecentFiles(QStringLiteral("/x/two.tif"));
    // Adding one.mrc again puts it ahead of two.tif, so the stored list has two entries, not
    // three. The structure file goes under its own key and must not turn up among the images.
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
    // NewSettings hands over ownership, so reset deletes the previous object; the new one reads
    // what SaveDefaultMicroscope stored.
    s.reset(NewSettings());
    EXPECT_EQ(s->value(QStringLiteral("defaultMicroscope/mName")).toString(), QStringLiteral("CM300"));
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mCs")).toDouble(), 0.6, 1e-6);
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mTheta")).toDouble(), 0.15, 1e-6);
}

TEST_F(Settings, StoredListsLoadAndAZeroVoltageListIsReplaced)
{
    {
        std::unique_ptr<QSettings> s(NewSettings());
        // A size of 0 is written explicitly, which differs from having no stored list: the latter
        // yields the six built-in microscopes.
        s->beginWriteArray(QStringLiteral("microscopes"), 0);
        s->endArray();
    }
    LoadMicroscopeList();
    EXPECT_TRUE(gMicroscopeList.isEmpty()); // size 0 is kept
    gMicroscopeList = {TMicroscopeRecord{}};
    gMicroscopeList[0].voltage = 0.0f;
    gMicroscopeList[0].name = QStringLiteral("broken");
    // The load reads the store, not the global, so the zero-voltage record has to be saved first;
    // otherwise the stored size 0 would give an empty list again.
    SaveMicroscopeList();
    LoadMicroscopeList();
    ASSERT_EQ(gMicroscopeList.size(), 6);
    EXPECT_EQ(gMicroscopeList[0].name, QStringLiteral("CM300"));
}

TEST_F(Settings, DefaultMicroscopeUnitsConvertBothWays)
{
    {
        std::unique_ptr<QSettings> s(NewSettings());
        // Only mCs is stored, so the divergence checked below comes from the built-in 0.15, scaled
        // by 1e-3 to 0.00015.
        s->setValue(QStringLiteral("defaultMicroscope/mCs"), 1.2);
    }
    LoadDefaultMicroscope();
    // The stored 1.2 is scaled by 1e7, millimetres to angstroms, for the default microscope, while
    // the reconstruction microscope keeps 1.2 as it is. A tolerance of 1 is one float step at this
    // size.
    EXPECT_NEAR(gDefaultMicroscope.cs3, 12000000.0f, 1.0f);
    EXPECT_FLOAT_EQ(gReconstructionMicroscope.cs3, 1.2f);
    EXPECT_NEAR(gDefaultMicroscope.divergence, 0.00015f, 1e-9f);
    SaveDefaultMicroscope();
    std::unique_ptr<QSettings> s(NewSettings());
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mCs")).toDouble(), 1.2, 1e-6);
}

// The default microscope is the model's TMicroscope: a stored 200 kV entry
// keeps every key, and the wavelength label of stack files reads and sets
// that microscope's wavelength once the seam is installed.
TEST_F(Settings, DefaultMicroscopeIsTheModelMicroscopeBehindTheWavelengthSeam)
{
    {
        std::unique_ptr<QSettings> s(NewSettings());
        s->beginGroup(QStringLiteral("defaultMicroscope"));
        s->setValue(QStringLiteral("mName"), QStringLiteral("Titan"));
        s->setValue(QStringLiteral("mVoltage"), 200.0);
        s->setValue(QStringLiteral("mCs"), 0.01);
        s->setValue(QStringLiteral("mCs5"), 2.5);
        s->setValue(QStringLiteral("mDelta"), 35.0);
        s->setValue(QStringLiteral("mTheta"), 0.2);
        s->setValue(QStringLiteral("mAperture"), 2.0);
        s->endGroup();
    }
    // Starts from a fresh object, since the wavelength check below relies on the constructor's
    // value and the global may carry changes from an earlier test.
    gDefaultMicroscope = TMicroscope();
    LoadDefaultMicroscope();
    EXPECT_EQ(gDefaultMicroscope.name, "Titan");
    EXPECT_FLOAT_EQ(gDefaultMicroscope.voltage, 200.0f);
    EXPECT_NEAR(gDefaultMicroscope.cs3, 1.0e5f, 1.0f);
    EXPECT_NEAR(gDefaultMicroscope.cs5, 2.5e7f, 10.0f);
    EXPECT_FLOAT_EQ(gDefaultMicroscope.focusSpread, 35.0f);
    EXPECT_NEAR(gDefaultMicroscope.divergence, 2.0e-4f, 1e-9f);
    EXPECT_FLOAT_EQ(gDefaultMicroscope.objectiveApertureOuter, 2.0f);

    // Relativistic wavelength at 300 kV from h, m0, e, c: 0.019687 A.
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    // Uses 300 kV although the loaded voltage is 200, because the load does not touch the
    // wavelength. The relativistic factor is about 1.29 here; without it the result would be near
    // 0.0224 A.
    const double u = 300e3;
    const double lambda300 = h / std::sqrt(2 * m0 * e * u * (1 + e * u / (2 * m0 * c * c))) * 1e10;
    // Loading leaves the wavelength the constructor gave.
    EXPECT_NEAR(gDefaultMicroscope.wavelength, lambda300, 2e-6);

    InstallMicroscopeSeams();
    EXPECT_NEAR(DefaultMicroscopeWavelength(), lambda300, 2e-6);
    // This is the 200 kV wavelength, far enough from 0.019687 to show that the setter really
    // reached the global.
    SetDefaultMicroscopeWavelength(0.025079);
    EXPECT_NEAR(gDefaultMicroscope.wavelength, 0.025079, 1e-7);
    EXPECT_NEAR(DefaultMicroscopeWavelength(), 0.025079, 1e-7);

    // Saving writes the seven keys back in the user's units.
    SaveDefaultMicroscope();
    std::unique_ptr<QSettings> s(NewSettings());
    EXPECT_EQ(s->value(QStringLiteral("defaultMicroscope/mName")).toString(), QStringLiteral("Titan"));
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mCs")).toDouble(), 0.01, 1e-7);
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mCs5")).toDouble(), 2.5, 1e-6);
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mTheta")).toDouble(), 0.2, 1e-6);
    EXPECT_NEAR(s->value(QStringLiteral("defaultMicroscope/mDelta")).toDouble(), 35.0, 1e-6);
    // The handlers and the microscope are shared by the whole process, so both are put back for
    // later tests.
    SetDefaultWavelengthHandlers(nullptr, nullptr);
    gDefaultMicroscope = TMicroscope();
}
