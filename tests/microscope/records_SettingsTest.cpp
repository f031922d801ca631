/*
 * Checks the parameter records for tilt series, focus searches and the microscope list: their
 * defaults, the values they take over from a simulation or microscope, and the input they refuse.
 * Each test passes values from a source into a record and compares the fields, including unit
 * changes on the way to another record. Two of the refusing calls are also checked for leaving
 * their output as it was.
 */
#include <gtest/gtest.h>

#include "microscope/FocusSearchRecord.h"
#include "microscope/MicroscopeList.h"
#include "microscope/TMicroscope.h"
#include "microscope/TiltSeriesSettings.h"

TEST(TiltSeriesSettings, DefaultsSimulationValuesAndCopies)
{
    TTiltSeriesSettings d;
    EXPECT_EQ(d.baseName, QStringLiteral("tiltseries_"));
    EXPECT_EQ(d.rotateAboutX, 1);
    EXPECT_EQ(d.openImageStack, 1);
    EXPECT_EQ(d.zoneAxis[2], 1.0);

    TTiltSeriesSource s;
    s.name = QStringLiteral("Si110");
    s.zoneAxis[0] = 1;
    s.zoneAxis[1] = 1;
    s.zoneAxis[2] = 0;
    s.firstFocus = -450;
    s.sliceCount = 6;
    s.subSlicing = true;
    s.slicesPerCell = 2;
    // This address is not a real object. The test only compares the pointer, so InitFromSimulation
    // and the copy constructor may store the owner but must not dereference it.
    auto* owner = reinterpret_cast<TSimulation*>(0x1000);
    TTiltSeriesSettings t;
    t.InitFromSimulation(owner, s);
    EXPECT_EQ(t.owner, owner);
    EXPECT_EQ(t.baseName, QStringLiteral("Si110_"));
    EXPECT_EQ(t.startAngle, 0.0f);
    EXPECT_EQ(t.endAngle, 180.0f);
    EXPECT_EQ(t.incrementAngle, 10.0f);
    EXPECT_EQ(t.rotateAboutX, 0);  // about y
    // Start and end both come from firstFocus and the increment is 0, so the range holds a single
    // focus.
    EXPECT_EQ(t.startFocus, -450.0f);
    EXPECT_EQ(t.endFocus, -450.0f);
    EXPECT_EQ(t.incrementFocus, 0.0f);
    EXPECT_EQ(t.numSlices, 6);
    EXPECT_EQ(t.subDivide, 1);
    EXPECT_EQ(t.openImageStack, 0);
    EXPECT_EQ(t.zoneAxis[0], 1.0);
    // One slice per cell leaves nothing to divide, so subDivide falls to 0 although subSlicing is
    // still true.
    s.slicesPerCell = 1;
    s.name = QString(400, QLatin1Char('x'));
    t.InitFromSimulation(owner, s);
    EXPECT_EQ(t.subDivide, 0);
    EXPECT_EQ(t.baseName.size(), TTiltSeriesSettings::kMaxBaseName);

    auto* other = reinterpret_cast<TSimulation*>(0x2000);
    TTiltSeriesSettings copy(t, other);
    EXPECT_EQ(copy.owner, other);
    EXPECT_EQ(copy.baseName, t.baseName);
    EXPECT_EQ(copy.numSlices, 6);
}

TEST(FocusSearchRecord, DefaultsMicroscopeValuesAndValidation)
{
    TFocusSearchRecord r;
    EXPECT_EQ(r.baseName, QStringLiteral(" -"));
    EXPECT_EQ(r.numMaxRingsToUse, 3);
    EXPECT_FLOAT_EQ(r.divergence, 0.2f);
    TakeMicroscopeValues(r, TMicroscope());
    EXPECT_FLOAT_EQ(r.cs, 0.6f);
    EXPECT_FLOAT_EQ(r.divergence, 0.15f);
    EXPECT_FLOAT_EQ(r.voltage, 300);
    QString error;
    EXPECT_TRUE(ValidateFocusSearchRecord(r, error));
    TFocusWorkingValues v;
    WorkingValuesFromRecord(r, v);
    EXPECT_NEAR(v.wavelength, 0.0196865f, 1e-7);
    EXPECT_FLOAT_EQ(v.pixelSizeX, 0.2f);

    // Each refusal starts again from the valid record, so exactly one condition is broken at a
    // time.
    TFocusSearchRecord zero = r;
    zero.voltage = 0;  // letters typed as the voltage
    EXPECT_FALSE(ValidateFocusSearchRecord(zero, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Improper Value for Accelerating Voltage")));
    zero = r;
    zero.calibration = 0;
    EXPECT_FALSE(ValidateFocusSearchRecord(zero, error));
    zero = r;
    zero.useFocusRange = true;
    zero.minFocus = -500;
    zero.maxFocus = -900;
    EXPECT_FALSE(ValidateFocusSearchRecord(zero, error));
    // A refused voltage must leave the caller's wavelength alone; the starting value 1 would show
    // a write.
    float lambda = 1;
    EXPECT_FALSE(FocusWavelength(0, &lambda));
    EXPECT_EQ(lambda, 1.0f);
}

TEST(MicroscopeList, RowsAreCheckedAndTheDefaultWriteConvertsUnits)
{
    TMicroscopeListEntry e;
    QString error;
    const QStringList arm = {QStringLiteral("ARM"), QStringLiteral("800"), QStringLiteral("2.0"), QStringLiteral("0"),
                             QStringLiteral("150"), QStringLiteral("0.85"), QStringLiteral("1.5")};
    ASSERT_TRUE(MicroscopeEntryFromCells(arm, e, error));
    TMicroscope def, recon;
    WriteDefaultMicroscope(e, def, recon);
    EXPECT_EQ(def.name, "ARM");
    EXPECT_FLOAT_EQ(def.voltage, 800);
    // The default microscope gets converted units: 2.0 times 1e7 for Cs and 0.85 divided by 1000
    // for divergence. The reconstruction microscope keeps the numbers as typed.
    EXPECT_FLOAT_EQ(def.cs3, 2.0e7f);
    EXPECT_FLOAT_EQ(def.focusSpread, 150);
    EXPECT_FLOAT_EQ(def.divergence, 8.5e-4f);
    EXPECT_FLOAT_EQ(recon.cs3, 2.0f);
    EXPECT_NEAR(recon.divergence, 0.85f, 1e-6);
    const TMicroscopeListEntry back = EntryFromMicroscope(def);
    EXPECT_NEAR(back.divergence, 0.85f, 1e-6);

    QStringList letters = arm;
    letters[1] = QStringLiteral("abc");
    EXPECT_FALSE(MicroscopeEntryFromCells(letters, e, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Voltage"))) << error.toStdString();
    letters[1] = QStringLiteral("0");
    EXPECT_FALSE(MicroscopeEntryFromCells(letters, e, error));
    letters = arm;
    letters[5] = QString();
    EXPECT_FALSE(MicroscopeEntryFromCells(letters, e, error));
    EXPECT_FALSE(MicroscopeEntryFromCells(QStringList{QStringLiteral("x")}, e, error));
    // Only the one-cell row carries a different name, so it is the one that would reveal an entry
    // written before the row was checked.
    EXPECT_EQ(e.name, QStringLiteral("ARM"));  // untouched by the refusals
}
