// The Symmetry Transform Calculator as a user reaches it: from the Quantitative
// menu of a simulation window on SrTiO3, the cell changed, the space group
// switched with the chooser, and the new set exported and read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "analysis/ui/SymmetryWindowTests.h"
#include "analysis/ui/symmetry/InstallSymmetryWindows.h"
#include "analysis/ui/symmetry/TSymTransformWindow.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace sym_transform_window_test {

// Each test gets its own fixture, and so its own temporary folder. Open() works on a copy of the
// crystal file there, so exports land beside the copy and not in the source tree. The tests then
// drive the window through its child widgets, found by object name.
class SymTransformWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs without a usable folder.
        ASSERT_TRUE(fDir.isValid());
        InstallSymmetryWindows();
    }
    void TearDown() override
    {
        // Runs even after a failed ASSERT in the body. The fixture keeps no pointer to the
        // windows, and Open() takes the first transform window it finds, so one left open could be
        // picked up by the next test.
        symmetry_window_tests::CloseTestWindows();
    }

    // A display window on a copy of SrTiO3; the transform window from its menu.
    TSymTransformWindow* Open()
    {
        const QString source = QStringLiteral(QUOREL_SOURCE_DIR "/tests/simulation/windows/data/SrTiO3.at");
        const QString path = fDir.filePath(QStringLiteral("SrTiO3.at"));
        QFile::copy(source, path);
        // QFile::copy carries over the source's permissions, so a read-only source tree would
        // otherwise give a read-only copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        auto doc = TSimulationDocument::Open(path, error);
        // ASSERT_TRUE needs a function returning void, so the failure is recorded with EXPECT and
        // the null return lets the caller's ASSERT_NE stop the test.
        EXPECT_TRUE(doc) << error.toStdString();
        if (!doc)
            return nullptr;
        auto* display = new TDisplayWindow;
        display->SetDocument(std::move(doc));
        display->show();
        display->activateWindow();
        // Lets the pending show and activation events be handled before the menu is searched.
        QCoreApplication::processEvents();
        if (!testsupport::TriggerReachableItem(display, "actionSymmetry_Transform_Calculator"))
            return nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<TSymTransformWindow*>(t))
                return w;
        return nullptr;
    }

    static QStringList Lines(QWidget* w, const char* name)
    {
        QStringList out;
        auto* list = w->findChild<QListWidget*>(QLatin1String(name));
        // A missing list yields an empty result instead of a crash, so a wrong name shows up as a
        // size mismatch.
        for (int i = 0; list && i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    static void SetMatrix(QWidget* w, const double T[3][3])
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                w->findChild<QLineEdit*>(QString::asprintf("m%d%d", i + 1, j + 1))->setText(QString::number(T[i][j]));
    }

    QTemporaryDir fDir;
};

} // namespace sym_transform_window_test

using namespace sym_transform_window_test;

TEST_F(SymTransformWindow, OpensOnTheDocumentsCrystalAndConverts)
{
    TSymTransformWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Crystal Symmetry Transform Window - ")));
    EXPECT_EQ(w->objectName(), QStringLiteral("TSymTransformWindow"));
    // Two missing lists would also compare equal; the count of 48 below rules that out.
    EXPECT_EQ(Lines(w, "originalOperators"), Lines(w, "newOperators"));
    EXPECT_EQ(Lines(w, "originalOperators").size(), 48); // Pm-3m
    EXPECT_EQ(Lines(w, "originalAtoms").size(), 5);      // Sr, Ti, 3 O
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("m11"))->text(), QStringLiteral("1.000"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("m12"))->text(), QStringLiteral("0.000"));
    auto* number = w->findChild<QLineEdit*>(QStringLiteral("spacegroupNumber"));
    EXPECT_EQ(number->text(), QStringLiteral("221"));
    EXPECT_FALSE(number->isEnabled());
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("spacegroupChooser"))->currentIndex(), 5);

    // The face-diagonal cell (a + b, -a + b, c): twice the volume, ten atoms.
    const double diagonal[3][3] = {{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}};
    SetMatrix(w, diagonal);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("convert")), Qt::LeftButton);
    // The determinant is 1*1 - 1*(-1) = 2, so the 5 atoms of the old cell become 10.
    EXPECT_EQ(Lines(w, "newAtoms").size(), 10);
    // The new a is the length of a + b in a cubic cell: 3.905 * 1.41421 = 5.5225.
    EXPECT_NEAR(w->Transform().newA, 3.905 * std::sqrt(2.0), 1e-3);
    // A singular matrix is refused with a message; the lists stay.
    testsupport::AlertRecorder alerts;
    // The first two rows are equal, so the determinant is zero and no inverse exists.
    const double flat[3][3] = {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    SetMatrix(w, flat);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("convert")), Qt::LeftButton);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    // Still the ten atoms of the diagonal conversion.
    EXPECT_EQ(Lines(w, "newAtoms").size(), 10);
}

TEST_F(SymTransformWindow, SwitchedGroupAndExportedSet)
{
    TSymTransformWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // The monoclinic chooser, answered with C 1 2/m 1 (12).
    SetModalDialogHook([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("12"));
        return int(QDialog::Accepted);
    });
    auto* chooser = w->findChild<QComboBox*>(QStringLiteral("spacegroupChooser"));
    // Setting the index from code does not emit activated, which Qt keeps for user choices, so the
    // signal is emitted directly.
    emit chooser->activated(0);
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("spacegroupNumber"))->text(), QStringLiteral("12"));
    // Point group 2/m has 4 operations, doubled by the C centring.
    EXPECT_EQ(Lines(w, "originalOperators").size(), 8);
    // Cancelling the chooser changes nothing.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    emit chooser->activated(2);
    EXPECT_EQ(Lines(w, "originalOperators").size(), 8);

    // The microscope edited after the window opened is the one exported.
    TSimulation* sim = CurrentSimulation();
    ASSERT_NE(sim, nullptr);
    ASSERT_NE(sim->mMicroscope, nullptr);
    sim->mMicroscope->name = "Edited";
    sim->mMicroscope->voltage = 200.0f;

    // Convert with the identity, then export to "new.txt": written as "new.at".
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("convert")), Qt::LeftButton);
    // The matrix fields are untouched in this test and still hold the opening identity, so the
    // count stays at 8.
    EXPECT_EQ(Lines(w, "newOperators").size(), 8);
    const QString chosen = fDir.filePath(QStringLiteral("new.txt"));
    QString startFolder;
    SetModalDialogHook([chosen, &startFolder](QDialog* d) {
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            // Must be read before selectFile, which moves the dialog to the folder of an absolute
            // path and would hide where it started.
            startFolder = fd->directory().absolutePath();
            fd->selectFile(chosen);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("exportSet")), Qt::LeftButton);
    // Opening by the .at name fails if the chosen .txt suffix was kept.
    QFile written(fDir.filePath(QStringLiteral("new.at")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    TStructureFileRecord rec(written.readAll(), 0);
    // The fields below mean something only once the record has parsed.
    ASSERT_TRUE(rec.readOk);
    EXPECT_EQ(rec.spaceGroup, 12);
    EXPECT_EQ(rec.numberOfOperators, 8);
    EXPECT_NEAR(rec.a, 3.905, 1e-4);
    EXPECT_NEAR(rec.gamma, 90.0, 1e-4);
    EXPECT_STREQ(rec.microscopeName, "Edited");
    EXPECT_NEAR(rec.voltage, 200.0, 1e-4);
    // The dialog started in the document's folder.
    EXPECT_EQ(startFolder, QDir(fDir.path()).absolutePath());
}
