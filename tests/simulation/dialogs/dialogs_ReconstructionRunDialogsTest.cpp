// The focal-series run dialogs as a user fills them: a series chosen as a
// numbered image file, a MAL file, a multi-image file or an open stack, its
// focus values made or customised per image, the optics typed or copied from
// a predefined microscope and handed to the run (to the default microscope
// only when asked), and counts the run cannot hold refused by name before
// anything changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

#include "core/ui/DialogRunner.h"
#include "fileformats/open/OpenQuestions.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/save/ImageWriters.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "simulation/dialogs/ReconstructionRunDialogs.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

namespace reconstruction_run_test {

// Numbered 8 x 8 floating-point TIFF files name_001.tif .. name_00n.tif.
void WriteTiffSeries(const QTemporaryDir& dir, const char* name, int count)
{
    // Numbers start at 1 and are padded with zeros to three digits, so a count of 3 gives _001 to
    // _003. The tests rely on that width when they name a first or last file.
    for (int i = 1; i <= count; ++i) {
        TImage image(TArray(8, 8, TArray::kReal), 90.0f);
        const QString path =
            QDir(dir.path()).filePath(QStringLiteral("%1_%2.tif").arg(QLatin1String(name)).arg(i, 3, 10, QLatin1Char('0')));
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // with an incomplete series and the failure recorded. The macro also needs the function to
        // return void.
        ASSERT_TRUE(WriteImageFormatOnly(image, path, 5)) << path.toStdString();
    }
}

QString InDir(const QTemporaryDir& dir, const char* name) { return QDir(dir.path()).filePath(QLatin1String(name)); }

// Opening for writing empties an existing file, which lets a test rewrite the same MAL file with
// another alignment word. The file is closed when f goes out of scope, so the dialog then reads
// all the bytes.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A MAL file of 26 lines for the raw series run_01.dat...: 16 x 16 pixels,
// 0.05 nm per pixel, 200 kV, Cs 1.1 mm, 0.4 mrad, spread 3 nm, aperture
// 12 /nm, 7 images from -50 nm in steps of -2 nm, alignment line 26.
QByteArray MALText(const char* alignment)
{
    QByteArray t = "run\n0\nsomething\n0,16,0\n0.05\n6\n7\n0.1\n9\n200\n1.1\n0.4\n3\n12\n15\n7\n-50\n-2\n1\n";
    for (int line = 20; line < 26; ++line)
        t += "x\n";
    return t + alignment + "\n";
}

// Finds the button by its role and not by its text, because the caption is "Run" in one form and
// "Reconstruct" in the other.
QPushButton* RunOk(QDialog& d)
{
    return d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

// The name must be the object name of a line edit in this dialog, since callers use the pointer
// without testing it for null.
QLineEdit* RunField(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QLatin1String(name)); }

bool PressRunOk(TReconstructionRunDialog& d, const std::vector<std::pair<const char*, QString>>& edits,
                bool asDefault = false)
{
    // Edits are typed in order, so a later entry for the same field replaces an earlier one. The
    // refusal test depends on this to put a bad value over a good one.
    for (const auto& [name, text] : edits)
        RunField(d, name)->setText(text);
    // Set on each call, checked or not, so that the result does not depend on how the dialog
    // initialises the box.
    d.findChild<QCheckBox*>(QStringLiteral("setDefaultMicroscope"))->setChecked(asDefault);
    QPushButton* ok = RunOk(d);
    // Clicking a disabled button does nothing in Qt. Without this check, a dialog that never
    // enabled OK would look just like one that refused the values.
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    return d.result() == QDialog::Accepted;
}

// Answers "Open Reconstruction File" with a path (empty: cancels) and the
// MAL question with OK.
void ChooseFile(TReconstructionRunDialog& d, const QString& path)
{
    SetModalDialogHook([path](QDialog* dialog) {
        // Choosing one file can bring up two dialogs, the file dialog and then the MAL question.
        // The cast picks out the first; whatever else appears is accepted.
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            if (path.isEmpty())
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Accepted);
    });
    QPushButton* select = d.findChild<QPushButton*>(QStringLiteral("selectImage"));
    EXPECT_TRUE(select->isEnabled());
    select->click();
    // The click returns after the dialogs it opened have been answered, so the hook can go at once
    // and a later dialog is not accepted by accident.
    SetModalDialogHook({});
}

// Removes the hook even when an ASSERT ends a test early. Some hooks capture locals of the test by
// reference and must not be called after it has returned.
class ReconstructionRunDialogs : public ::testing::Test {
protected:
    void TearDown() override { SetModalDialogHook({}); }
};

} // namespace reconstruction_run_test

using namespace reconstruction_run_test;

TEST_F(ReconstructionRunDialogs, SeriesVerifiedFocusMadeAndDefaultMicroscopeLeftAlone)
{
    QTemporaryDir dir;
    WriteTiffSeries(dir, "series", 3);
    // Both forms are run through the same steps; the flag selects the form and with it the caption
    // of the OK button.
    for (const bool gs : {true, false}) {
        TReconstructionRun run;
        TMicroscope fallback;
        fallback.comaMagnitude = 5.0f;
        const float oldCs = fallback.cs3, oldDivergence = fallback.divergence;
        testsupport::AlertRecorder alerts;
        TReconstructionRunDialog d(run, &fallback, gs, nullptr);
        EXPECT_FALSE(RunOk(d)->isEnabled()) << "no series yet";
        EXPECT_EQ(RunOk(d)->text(), gs ? QStringLiteral("Run") : QStringLiteral("Reconstruct"));
        ChooseFile(d, InDir(dir, "series_001.tif"));
        // The base name is the chosen file name without its number and extension: series_001.tif
        // gives "series_", and the three digits are kept as the number width used to build the
        // other names.
        EXPECT_EQ(RunField(d, "baseName")->text(), QStringLiteral("series_"));
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("series_001.tif"));
        ASSERT_TRUE(PressRunOk(d, {{"numImages", "3"}, {"increment", "1"}, {"startingFocus", "-2400"},
                                   {"focusStep", "20"}, {"cs", "1.2"}, {"divergence", "0.5"}}))
            << alerts.Alerts().join('\n').toStdString();
        // Image i gets the starting focus plus i steps: -2400, then -2400 + 20 = -2380, then -2400
        // + 40 = -2360.
        EXPECT_EQ(run.series.focus, (std::vector<float>{-2400, -2380, -2360}));
        EXPECT_EQ(run.series.numberWidth, 3);
        EXPECT_EQ(run.series.width, 8);
        // The form takes Cs in millimetres and the divergence in milliradians, while the record
        // holds Angstrom and radians: 1.2 mm is 1.2e7 A and 0.5 mrad is 5e-4 rad.
        EXPECT_FLOAT_EQ(run.microscope.cs3, 1.2e7f);
        EXPECT_FLOAT_EQ(run.microscope.divergence, 5e-4f);
        EXPECT_FLOAT_EQ(fallback.cs3, oldCs) << "not asked: the default microscope stays";
        EXPECT_FLOAT_EQ(fallback.divergence, oldDivergence);

        // Every opening starts without a series; asked, the default takes the optics.
        TReconstructionRunDialog again(run, &fallback, gs, nullptr);
        EXPECT_FALSE(RunOk(again)->isEnabled());
        ChooseFile(again, InDir(dir, "series_001.tif"));
        // The last argument ticks the box for the default microscope. Cs and divergence must now
        // reach it, while the coma of 5 set above must survive because the optics are copied field
        // by field, not as a whole record.
        ASSERT_TRUE(PressRunOk(again, {{"numImages", "3"}, {"cs", "1.2"}, {"divergence", "0.5"}}, true));
        EXPECT_FLOAT_EQ(fallback.cs3, 1.2e7f);
        EXPECT_FLOAT_EQ(fallback.divergence, 5e-4f);
        EXPECT_FLOAT_EQ(fallback.comaMagnitude, 5.0f) << "the form has no coma: the default keeps its own";
    }
}

TEST_F(ReconstructionRunDialogs, CountsAndSeriesTheRunCannotUseAreRefused)
{
    QTemporaryDir dir;
    WriteTiffSeries(dir, "series", 3);
    struct TCase {
        std::vector<std::pair<const char*, QString>> edits;
        const char* named;
    };
    // The files on disk end at 003. Five images in steps of 1 from 001 would end at 005, which
    // does not exist. With the base name changed, the message names other_002.tif, one increment
    // past the chosen 001.
    const TCase cases[] = {
        {{{"numImages", "0"}}, "Number of Images"},
        {{{"numImages", "-2"}}, "Number of Images"},
        {{{"numImages", "40000"}}, "Number of Images"},
        {{{"numImages", "lots"}}, "Number of Images"},
        {{{"numImages", "5"}}, "The last file series_005.tif"},
        {{{"increment", "0"}}, "Increment"},
        {{{"baseName", "other_"}}, "The first file other_002.tif"},
        {{{"sampling", "0"}}, "Sampling"},
        {{{"cs", "x"}}, "Cs"},
    };
    for (const TCase& c : cases) {
        TReconstructionRun run;
        testsupport::AlertRecorder alerts;
        TReconstructionRunDialog d(run, nullptr, true, nullptr);
        ChooseFile(d, InDir(dir, "series_001.tif"));
        // Written after the choice, because choosing a file fills the same series record. These
        // marker values show whether a refused OK has already started to store its own focus list.
        run.series.numImages = 2;
        run.series.focus = run.series.nominalFocus = {-10, -20};
        std::vector<std::pair<const char*, QString>> edits = {{"numImages", "3"}, {"increment", "1"}};
        // The case's edits go behind the valid ones, so they win where both name the same field
        // and the rest of the form stays acceptable.
        edits.insert(edits.end(), c.edits.begin(), c.edits.end());
        EXPECT_FALSE(PressRunOk(d, edits)) << c.named;
        ASSERT_FALSE(alerts.Alerts().isEmpty()) << c.named;
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(c.named))) << alerts.Alerts().first().toStdString();
        EXPECT_EQ(run.series.focus, (std::vector<float>{-10, -20})) << "a refused OK changes nothing";
    }

    // A cancelled second choice forgets the series; OK then names the missing number.
    TReconstructionRun run;
    testsupport::AlertRecorder alerts;
    TReconstructionRunDialog d(run, nullptr, false, nullptr);
    ChooseFile(d, InDir(dir, "series_001.tif"));
    ChooseFile(d, QString());
    EXPECT_TRUE(run.series.firstFile.isEmpty());
    // OK is still enabled after the cancelled choice, so the refusal has to come from pressing it.
    // The message ends right after the colon because there is no file name left to quote.
    EXPECT_FALSE(PressRunOk(d, {{"numImages", "3"}}));
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().first(), QStringLiteral("No number sequence in the file name: "));
}

TEST_F(ReconstructionRunDialogs, MalFilesFillTheSeriesAndTheOptics)
{
    QTemporaryDir dir;
    // 16 x 16 pixels of two bytes each make 512 bytes. Two files are enough here although the MAL
    // file announces seven, since the series is only chosen and never run.
    WriteBytes(InDir(dir, "run_01.dat"), QByteArray(16 * 16 * 2, '\1'));
    WriteBytes(InDir(dir, "run_02.dat"), QByteArray(16 * 16 * 2, '\2'));
    struct TCase {
        const char* alignment;
        bool simulated;
    };
    // The alignment word is compared with its case: "OFF" marks the images as simulated, while
    // "off" counts like "ON" and leaves alignment switched on.
    for (const TCase& c : {TCase{"OFF", true}, TCase{"ON", false}, TCase{"off", false}}) {
        SCOPED_TRACE(c.alignment);
        WriteBytes(InDir(dir, "run.mal"), MALText(c.alignment));
        TReconstructionRun run;
        testsupport::AlertRecorder alerts;
        TReconstructionRunDialog d(run, nullptr, true, nullptr);
        ChooseFile(d, InDir(dir, "run.mal"));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        ASSERT_TRUE(RunOk(d)->isEnabled());
        // nm become A (x 10), 1/nm become 1/A (/ 10); the first image is run_01.dat.
        const std::pair<const char*, const char*> shown[] = {
            {"sampling", "0.5"}, {"voltage", "200"},     {"cs", "1.1"},         {"divergence", "0.4"},
            {"focusSpread", "30"}, {"aperture", "1.2"}, {"numImages", "7"},    {"startingFocus", "-500"},
            {"focusStep", "-20"}, {"baseName", "run_"},
        };
        // The fields are compared as text, so the conversions must also print cleanly: 0.4 has to
        // appear as "0.4" and not with rounding digits behind it.
        for (const auto& [field, text] : shown)
            EXPECT_EQ(RunField(d, field)->text(), QString::fromLatin1(text)) << field;
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("run_01.dat"));
        EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->isChecked(), c.simulated);
        EXPECT_EQ(d.findChild<QGroupBox*>(QStringLiteral("alignImages"))->isChecked(), !c.simulated);
        EXPECT_EQ(run.series.width, 16);
    }

    // A numbered ".dat" file with the MAL file beside it: asked, its numbers are taken.
    WriteBytes(InDir(dir, "run.mal"), MALText("OFF"));
    // The question table is shared by the whole program, so it is saved here and put back at the
    // end of the test.
    const TOpenQuestions before = OpenQuestions();
    TOpenQuestions raw = before;
    // A raw file carries no description of its pixels, so the importer asks for one. This answer
    // matches the 512 bytes written above: 16 x 16 unsigned 16-bit values from offset 0.
    raw.rawImport = [](TRawImportRecord* r) {
        r->width = r->height = 16;
        r->dataType = kPixelUInt16;
        r->byteOffset = 0;
        return true;
    };
    SetOpenQuestions(raw);
    for (const bool useMal : {true, false}) {
        TReconstructionRun run;
        testsupport::AlertRecorder alerts;
        QStringList asked;
        TReconstructionRunDialog d(run, nullptr, false, nullptr);
        // ChooseFile cannot be used here because it accepts every question. This hook also
        // collects the label texts, to prove that the MAL question was asked in both rounds, and
        // answers it with useMal.
        SetModalDialogHook([&](QDialog* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                files->selectFile(InDir(dir, "run_02.dat"));
                return int(QDialog::Accepted);
            }
            for (auto* label : dialog->findChildren<QLabel*>())
                asked << label->text();
            return int(useMal ? QDialog::Accepted : QDialog::Rejected);
        });
        d.findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
        SetModalDialogHook({});
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("Do you want to use existing MAL file ?"))) << asked.join('|').toStdString();
        ASSERT_TRUE(run.series.seriesReady);
        EXPECT_EQ(RunField(d, "baseName")->text(), QStringLiteral("run_"));
        // The file the user picked stays the chosen one, unlike above, where opening the MAL file
        // itself led to run_01.dat.
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("run_02.dat"));
        // Comparing the match with useMal checks both directions at once: the MAL value must
        // appear after a yes and must not appear after a no.
        EXPECT_EQ(RunField(d, "aperture")->text() == QStringLiteral("1.2"), useMal);
        EXPECT_EQ(RunField(d, "startingFocus")->text() == QStringLiteral("-500"), useMal);
        EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->isChecked(), useMal);
    }
    SetOpenQuestions(before);
}

TEST_F(ReconstructionRunDialogs, MultiImageFilesAndOpenStacksBecomeStackSeries)
{
    QTemporaryDir dir;
    {
        TImageStack frames;
        for (int i = 0; i < 12; ++i) {
            auto* frame = new TStackImage(&frames, 8, 8, kPixelFloat32);
            // The first pixel carries the frame's index, so a frame read back later can be
            // recognised by its value.
            frame->GetData()[0] = float(i);
            ASSERT_TRUE(frames.Add(frame));
        }
        ASSERT_TRUE(frames.SaveAsMRC(InDir(dir, "frames.mrc")));
    }
    for (const bool gs : {true, false}) {
        TReconstructionRun run;
        // A leftover count that the file must override: the 12 frames decide, and the field is
        // locked so that it cannot disagree with them.
        run.series.numImages = 30;
        testsupport::AlertRecorder alerts;
        TReconstructionRunDialog d(run, nullptr, gs, nullptr);
        ChooseFile(d, InDir(dir, "frames.mrc"));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        EXPECT_EQ(RunField(d, "numImages")->text(), QStringLiteral("12")) << "whatever the count before";
        EXPECT_FALSE(RunField(d, "numImages")->isEnabled());
        EXPECT_EQ(RunField(d, "baseName")->text(), QStringLiteral("----  Multi Image ---"));
        EXPECT_FALSE(RunField(d, "startingNumber")->isHidden());
        EXPECT_EQ(RunField(d, "startingNumber")->text(), QStringLiteral("1"));
        EXPECT_EQ(RunField(d, "endingNumber")->text(), QStringLiteral("12"));
        ASSERT_TRUE(PressRunOk(d, {{"endingNumber", "10"}})) << alerts.Alerts().join('\n').toStdString();
        // The ending number limits the range without cutting the stack. All 12 images stay loaded,
        // frame 11 still holds its marker, and the typed 10, counted from 1, becomes the
        // zero-based last index 9.
        EXPECT_EQ(run.series.stackImages, 12);
        ASSERT_TRUE(run.series.stack);
        EXPECT_EQ(run.series.stack->GetCount(), 12);
        EXPECT_FLOAT_EQ(run.series.stack->GetImage(11)->GetData()[0], 11.0f);
        EXPECT_EQ(run.series.lastIndex, 9);
    }

    // An open stack calibrated in nanometres: offered by its title, copied,
    // and the shown image recalibrated to Angstrom.
    TImageStack open;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(open.Add(new TStackImage(&open, 8, 8, kPixelFloat32)));
    TImage* shown = open.GetImage(0);
    // 0.1 nm per pixel equals 1 A per pixel, which is the sampling and the scale expected once the
    // stack has been chosen.
    shown->SetScale(0.1f, 0.1f);
    shown->SetCalibrationUnit(kUnitNanometre);
    TReconstructionRun run;
    // Built without any open stacks, so the list and its label are greyed out.
    TReconstructionRunDialog none(run, nullptr, true, nullptr);
    EXPECT_FALSE(none.findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"))->isEnabled());
    EXPECT_FALSE(none.findChild<QLabel*>(QStringLiteral("imageStackLabel"))->isEnabled());

    TReconstructionRunDialog d(run, nullptr, false, nullptr, {}, {{QStringLiteral("focal.mrc"), shown}});
    auto* choice = d.findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"));
    ASSERT_TRUE(choice->isEnabled());
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->itemText(0), QStringLiteral("- - - -"));
    // Changing the index is enough to load the stack; no file dialog takes part, so no hook is
    // needed.
    choice->setCurrentIndex(1);
    EXPECT_EQ(RunField(d, "numImages")->text(), QStringLiteral("5"));
    EXPECT_EQ(RunField(d, "baseName")->text(), QStringLiteral("----  Image Stack ---"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("focal.mrc"));
    EXPECT_EQ(RunField(d, "sampling")->text(), QStringLiteral("1"));
    // Although the series works on a copy of the stack, the recalibration is made on the image
    // that is shown.
    EXPECT_EQ(shown->GetCalibrationUnit(), kUnitAngstrom);
    EXPECT_FLOAT_EQ(shown->XScale(), 1.0f);
    EXPECT_TRUE(RunOk(d)->isEnabled());
    EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("customizeReconstruction"))->isEnabled());
    ASSERT_TRUE(run.series.stack);
    EXPECT_NE(run.series.stack.get(), &open) << "a copy: the window keeps its stack";
    // Going back to the placeholder undoes the choice: the base name is emptied, and OK and the
    // customise button are disabled again.
    choice->setCurrentIndex(0);
    EXPECT_FALSE(RunOk(d)->isEnabled());
    EXPECT_EQ(RunOk(d)->text(), QStringLiteral("Reconstruct"));
    EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("customizeReconstruction"))->isEnabled());
    EXPECT_TRUE(RunField(d, "baseName")->text().isEmpty());
}

TEST_F(ReconstructionRunDialogs, PredefinedMicroscopesFillOnlyTheOptics)
{
    TMicroscope fallback;
    fallback.name = "JEM";
    // 6e6 A is 0.6 mm, the value the Cs field must show whenever the default microscope is
    // selected.
    fallback.cs3 = 6e6f;
    fallback.voltage = 120;
    TMicroscopeListEntry first, second, titan;
    // Two entries share a name but differ in Cs, so the number in the field reveals whether the
    // form looked the entry up by position or by name.
    first.name = second.name = QStringLiteral("CM300");
    first.cs = 0.7f;
    second.cs = 0.9f;
    titan.name = QStringLiteral("Titan Default");
    titan.cs = 0.01f;
    const QList<TMicroscopeListEntry> list = {first, second, titan};
    for (const bool gs : {true, false}) {
        SCOPED_TRACE(gs ? "Gerchberg-Saxton" : "Shiske");
        TReconstructionRun run;
        run.microscope.name = "jem";  // the default's, in other letters
        TReconstructionRunDialog d(run, &fallback, gs, nullptr, list);
        auto* choice = d.findChild<QComboBox*>(QStringLiteral("selectMicroscope"));
        // The default takes index 0 and the three list entries sit at 2, 3 and 4, so the box has
        // one more row than the microscopes account for. Indices used below must allow for it.
        ASSERT_EQ(choice->count(), 5);
        EXPECT_EQ(choice->currentIndex(), 0);
        EXPECT_EQ(choice->itemText(0), QStringLiteral("Default (JEM)"));
        // Typed before any microscope is chosen, to prove at the end of the loop that the three
        // changes of microscope leave focus and sampling alone.
        RunField(d, "startingFocus")->setText(QStringLiteral("-1000"));
        RunField(d, "sampling")->setText(QStringLiteral("0.3"));
        choice->setCurrentIndex(3);  // the second CM300
        EXPECT_EQ(RunField(d, "cs")->text(), gs ? QStringLiteral("0.9") : QStringLiteral("0.7"))
            << "found by position, or by name";
        choice->setCurrentIndex(4);
        EXPECT_EQ(RunField(d, "cs")->text(), gs ? QStringLiteral("0.01") : QStringLiteral("0.6"))
            << "a name with Default in it means the default microscope to the Shiske form";
        choice->setCurrentIndex(0);
        EXPECT_EQ(RunField(d, "cs")->text(), QStringLiteral("0.6"));
        EXPECT_EQ(RunField(d, "voltage")->text(), QStringLiteral("120"));
        EXPECT_EQ(RunField(d, "startingFocus")->text(), QStringLiteral("-1000"));
        EXPECT_EQ(RunField(d, "sampling")->text(), QStringLiteral("0.3"));
    }
    // A run microscope named like a list entry starts on that entry.
    TReconstructionRun run;
    // The match ignores case, as it does for the default microscope above, and selects index 4,
    // the Titan entry.
    run.microscope.name = "titan default";
    TReconstructionRunDialog d(run, &fallback, true, nullptr, list);
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("selectMicroscope"))->currentIndex(), 4);
}

TEST_F(ReconstructionRunDialogs, CustomisedFocusValuesReachTheRun)
{
    QTemporaryDir dir;
    WriteTiffSeries(dir, "f", 3);
    TReconstructionRun run;
    testsupport::AlertRecorder alerts;
    TReconstructionRunDialog d(run, nullptr, true, nullptr);
    auto* customize = d.findChild<QPushButton*>(QStringLiteral("customizeReconstruction"));
    EXPECT_FALSE(customize->isEnabled());
    ChooseFile(d, InDir(dir, "f_001.tif"));
    ASSERT_TRUE(customize->isEnabled());
    // The customise dialog builds its table from these fields, so they have to be filled before
    // the button is clicked.
    RunField(d, "numImages")->setText(QStringLiteral("3"));
    RunField(d, "startingFocus")->setText(QStringLiteral("-100"));
    RunField(d, "focusStep")->setText(QStringLiteral("10"));

    // Makes a hook that fills the customise dialog. The flag switches individual focus values on
    // or off, and second is the focus text for image 2, or null to leave that cell as it is.
    auto answer = [](bool individual, const char* second) {
        return [individual, second](QDialog* dialog) {
            if (dialog->objectName() != QLatin1String("TCustomizeExitWaveReconstructionDialog"))
                return int(QDialog::Rejected);
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("focusTable"));
            EXPECT_EQ(table->rowCount(), 3);
            // The first column shows the regular focus, here for image 3: -100 + 2 * 10 = -80.
            EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("-80"));
            dialog->findChild<QCheckBox*>(QStringLiteral("customizeFocus"))->setChecked(individual);
            if (second)
                table->item(1, 1)->setText(QLatin1String(second));
            // Ticks the third column for image 2, which comes back as the 1 in the middle of
            // focusFixed.
            table->item(1, 2)->setCheckState(Qt::Checked);
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            // The real OK button was clicked, so a refused value leaves the dialog unaccepted and
            // this result reports it as cancelled.
            return dialog->result();
        };
    };
    // A focus that is not a number is refused naming the image; nothing changes.
    SetModalDialogHook(answer(true, "near"));
    customize->click();
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_TRUE(alerts.Alerts().last().contains(QStringLiteral("image 2")));
    EXPECT_EQ(RunField(d, "focusStep")->text(), QStringLiteral("10"));

    SetModalDialogHook(answer(true, "-95"));
    customize->click();
    EXPECT_EQ(RunField(d, "startingFocus")->text(), QStringLiteral("-100"));
    // With -100, -95 and -80 the steps are 5 and 15, so no single number could stand in the field.
    EXPECT_EQ(RunField(d, "focusStep")->text(), QStringLiteral("N/A"));
    SetModalDialogHook({});
    alerts.Clear();
    // No edits are passed, so OK has to accept the "N/A" in the step field and use the individual
    // values instead of reading a step.
    ASSERT_TRUE(PressRunOk(d, {})) << alerts.Alerts().join('\n').toStdString();
    EXPECT_TRUE(run.series.perImageFocus);
    EXPECT_EQ(run.series.focus, (std::vector<float>{-100, -95, -80})) << "kept while the count stays";
    EXPECT_EQ(run.series.focusFixed, (std::vector<std::uint8_t>{0, 1, 0}));

    // Switched off again: the fields show the series' first focus and step.
    TReconstructionRunDialog again(run, nullptr, true, nullptr);
    ChooseFile(again, InDir(dir, "f_001.tif"));
    RunField(again, "numImages")->setText(QStringLiteral("3"));
    RunField(again, "startingFocus")->setText(QStringLiteral("-100"));
    RunField(again, "focusStep")->setText(QStringLiteral("10"));
    auto* customizeAgain = again.findChild<QPushButton*>(QStringLiteral("customizeReconstruction"));
    // No focus is altered this time, yet the step field still turns to "N/A": it follows the check
    // box, not whether the values happen to be evenly spaced.
    SetModalDialogHook(answer(true, nullptr));
    customizeAgain->click();
    EXPECT_EQ(RunField(again, "focusStep")->text(), QStringLiteral("N/A"));
    SetModalDialogHook(answer(false, nullptr));
    customizeAgain->click();
    EXPECT_EQ(RunField(again, "focusStep")->text(), QStringLiteral("10"));
    EXPECT_EQ(RunField(again, "startingFocus")->text(), QStringLiteral("-100"));

    // A series that fails verification opens nothing.
    int opened = 0;
    // Counts the dialogs that appear. Nine images would end at f_009.tif, but only three files
    // exist, so the check of the series has to stop the click before the customise dialog opens.
    SetModalDialogHook([&opened](QDialog*) { return ++opened, int(QDialog::Rejected); });
    RunField(again, "numImages")->setText(QStringLiteral("9"));
    alerts.Clear();
    customizeAgain->click();
    EXPECT_EQ(opened, 0);
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_TRUE(alerts.Alerts().first().contains(QStringLiteral("f_009.tif")));
}
