// A crystal window's Slice Unit Cell...: the slice-count dialog offers the
// count that leaves no slice empty, then a base name, and one structure
// file per slice is written; Cancel writes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>

#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TCrystalWindow.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace {

// P1, a = b = 4, c = 10 A, Si at the given fractional heights.
QByteArray Cell(const QList<double>& heights)
{
    QByteArray text = "Quorel Structure File\n1\n4 4 10 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n";
    // The count is taken from the list, so it stays in step with the rows: four heights give "4 1"
    // and then four atom rows.
    text += QByteArray::number(heights.size()) + " 1\n";
    // Fixed notation with six decimals, 0.25 becoming "0.250000", keeps exponents out of the text.
    for (double z : heights)
        text += "1 Si 0.1 0.2 " + QByteArray::number(z, 'f', 6) + " 0.5 1\n";
    text += "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\nx,y,z\n";
    return text;
}

// Returns a new crystal, which Open below hands straight to the window. The expectation cannot be
// an ASSERT, because that needs a function returning void.
TCrystal* Crystal(const QList<double>& heights)
{
    TStructureFileRecord record(Cell(heights), 0);
    EXPECT_TRUE(record.readOk);
    return new TCrystal(&record);
}

class CrystalSliceExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallCrystalWindowSeams();
        InstallSliceCountDialog();
    }
    void TearDown() override
    {
        // The hook goes first: the tests' lambdas capture their locals by reference, and those
        // locals are gone by now, so a dialog opened while the window is deleted must not reach
        // them.
        SetModalDialogHook({});
        delete fWindow;
    }
    // Call it once per test, as TearDown deletes just the window held last.
    void Open(const QList<double>& heights)
    {
        fWindow = new TCrystalWindow(Crystal(heights));
        fWindow->show();
    }
    bool Trigger(const char* action) { return testsupport::TriggerReachableItem(fWindow, action); }

    QTemporaryDir fDir;
    TCrystalWindow* fWindow = nullptr;
    testsupport::AlertRecorder fAlerts;
};

TEST_F(CrystalSliceExport, TwoSlicesOfFourHeightsGoToTwoFiles)
{
    Open({0.0, 0.25, 0.5, 0.75});
    const QString base = fDir.filePath(QStringLiteral("Si_"));
    int asked = 0;
    // One hook answers both dialogs and tells them apart by the cast. The int() conversions give
    // the lambda a single return type, matching d->result().
    SetModalDialogHook([&](QDialog* d) {
        ++asked;
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            EXPECT_EQ(files->windowTitle(), QStringLiteral("Base File Name"));
            files->selectFile(base);
            return int(QDialog::Accepted);
        }
        auto* spin = d->findChild<QSpinBox*>(QStringLiteral("numSlices"));
        EXPECT_NE(spin, nullptr);
        // ASSERT cannot be used in a lambda that returns a value, so a missing spin box is turned
        // into a rejection by hand.
        if (!spin)
            return int(QDialog::Rejected);
        // Heights 2.5 A apart: four slices at most, offered first.
        EXPECT_EQ(spin->maximum(), 4);
        EXPECT_EQ(spin->value(), 4);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("sliceThickness"))->text(), QStringLiteral("2.5"));
        spin->setValue(2);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("sliceThickness"))->text(), QStringLiteral("5"));
        // Calling accept() runs the dialog's own acceptance, which returning the Accepted code
        // alone would skip.
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(Trigger("actionSlice_Unit_Cell"));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
    // Slice k holds the atoms between 5k and 5k + 5 A, at heights (z c - 5k) / 5.
    for (int k = 0; k < 2; ++k) {
        QFile f(base + QString::number(k) + QStringLiteral(".at"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << k;
        TStructureFileRecord slice(f.readAll(), 0);
        ASSERT_TRUE(slice.readOk);
        EXPECT_NEAR(slice.c, 5.0, 1e-5);
        EXPECT_NEAR(slice.a, 4.0, 1e-5);
        ASSERT_EQ(slice.numberOfAtoms, 2);
        // Sorted because the order of atoms in the file is not part of the claim. Slice 1 gets the
        // atoms at 5 and 7.5 A, so (5 - 5) / 5 = 0 and (7.5 - 5) / 5 = 0.5: the atom on the cut
        // belongs to the upper slice.
        std::vector<double> z{slice.atoms->atoms[0].z, slice.atoms->atoms[1].z};
        std::sort(z.begin(), z.end());
        EXPECT_NEAR(z[0], 0.0, 1e-5);
        EXPECT_NEAR(z[1], 0.5, 1e-5);
    }
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("2.at")));
}

TEST_F(CrystalSliceExport, CancelOrOneSliceWritesNothing)
{
    Open({0.0, 0.5});
    const QString base = fDir.filePath(QStringLiteral("Cut_"));
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "one slice");
        bool filesAsked = false;
        SetModalDialogHook([&](QDialog* d) {
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                filesAsked = true;
                // The file dialog would be accepted with a usable name, so a wrongly asked
                // question would also leave files for the folder check to find.
                files->selectFile(base);
                return int(QDialog::Accepted);
            }
            auto* spin = d->findChild<QSpinBox*>(QStringLiteral("numSlices"));
            EXPECT_EQ(spin->maximum(), 2);
            if (cancel) {
                // Two is a count that would be written on OK, so it is the rejection that keeps
                // the folder empty in this pass.
                spin->setValue(2);
                return int(QDialog::Rejected);
            }
            spin->setValue(1);
            d->accept();
            return d->result();
        });
        // The item has to be triggered, otherwise an empty folder would prove nothing.
        ASSERT_TRUE(Trigger("actionSlice_Unit_Cell"));
        EXPECT_FALSE(filesAsked);
        EXPECT_TRUE(QDir(fDir.path()).entryList(QDir::Files).isEmpty());
    }
}

} // namespace
