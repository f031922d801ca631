// The focal-series run dialogs as a user fills them: a series chosen as a
// numbered image file, a MAL file, a parameter file of a previous run, a
// multi-image file or an open stack; its focus values made or customised per
// image; the optics typed or copied from a predefined microscope (the default
// microscope taken by the Shiske form, by the other only when asked); counts
// the run cannot hold refused by name; and Cancel leaving the record as it was.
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
#include <QRadioButton>
#include <QTemporaryDir>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/OpenQuestions.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/open/TIERecord.h"
#include "fileformats/save/ImageWriters.h"
#include "fileformats/ui/FileFormatWindowSeams.h"
#include "image/ImageFileSeams.h"
#include "image/PixelDataType.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/MALInputFile.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"
#include "reconstruction/ui/TCustomizeExitWaveReconstructionDialog.h"
#include "reconstruction/ui/TRunGSReconstructionDialog.h"
#include "reconstruction/ui/TRunShiskeFilterDialog.h"
#include "reconstruction/ui/TRunTIESeriesDialog.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

namespace rundialogstest {

// Numbered 8 x 8 floating-point TIFF files name_001.tif .. name_00n.tif.
void WriteTiffSeries(const QTemporaryDir& dir, const char* name, int count)
{
    // Files are numbered from 1 and padded to three digits, so a count of 28 runs from
    // name_001.tif to name_028.tif. The tests rely on that first number when they work out the
    // last file of a series.
    for (int i = 1; i <= count; ++i) {
        TImage image(TArray(8, 8, TArray::kReal), 90.0f);
        const QString path =
            QDir(dir.path()).filePath(QStringLiteral("%1_%2.tif").arg(QLatin1String(name)).arg(i, 3, 10, QLatin1Char('0')));
        // A fatal assertion in a helper returns from the helper only: the failure is recorded, but
        // the calling test carries on with fewer files than it asked for.
        ASSERT_TRUE(WriteImageFormatOnly(image, path, 5)) << path.toStdString();
    }
}

QString InDir(const QTemporaryDir& dir, const char* name) { return QDir(dir.path()).filePath(QLatin1String(name)); }

// Opening with WriteOnly truncates the file, so a test can write run.mal again with other
// contents. The file is closed when f goes out of scope, so the bytes are on disk before a dialog
// reads them.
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

// The button box is found by its object name. findChild gives null for a name that is not in the
// form, and the result is used at once, so a box renamed in the form has to be renamed here too.
QPushButton* RunOk(QDialog& d)
{
    return d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

// The name must be the object name of a QLineEdit. A label, check box or combo box of that name is
// not found and gives null, which is why the tests look those up with their own types.
QLineEdit* RunField(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QLatin1String(name)); }

// Fills the fields, clicks OK and reports whether the dialog accepted. The dialog is not executed:
// click() runs the connected slots before it returns, and the result of a new QDialog is Rejected,
// so a refused OK leaves the return value false.
bool PressRunOk(TFocalSeriesRunDialog& d, const std::vector<std::pair<const char*, QString>>& edits)
{
    // The texts are set in the given order, so when a field is named twice the later text stands.
    // The table of refused counts depends on this.
    for (const auto& [name, text] : edits)
        RunField(d, name)->setText(text);
    QPushButton* ok = RunOk(d);
    // Fatal assertions need a function returning void, so this one is an EXPECT. A click on a
    // disabled button does nothing, and the function then returns false.
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    return d.result() == QDialog::Accepted;
}

// Answers "Open Reconstruction File" with a path (empty: cancels) and any
// question with OK.
void ChooseFile(TFocalSeriesRunDialog& d, const QString& path)
{
    // The hook answers the modal dialogs that the click below opens, so no window waits for a
    // user. The path is captured by value and the file dialog is recognised by its type; any other
    // dialog, such as the question about an existing MAL file, is accepted.
    SetModalDialogHook([path](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            if (path.isEmpty())
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Accepted);
    });
    d.findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
    // An empty hook ends the automatic answers here, so that a dialog opened later in the test is
    // not given this path.
    SetModalDialogHook({});
}

// Builds either form behind the common base class, so one test body can check both. An accepted OK
// writes into the record passed here, so the record has to live at least as long as the dialog is
// in use.
std::unique_ptr<TFocalSeriesRunDialog> MakeDialog(TIERecord& record, bool gs)
{
    if (gs)
        return std::make_unique<TRunGSReconstructionDialog>(&record, nullptr);
    return std::make_unique<TRunShiskeFilterDialog>(&record, nullptr);
}

// Gives the program a microscope store made of the fixture's own members. GoogleTest builds a new
// fixture for each test, so changes to the default microscope or the list do not carry over to the
// next test, though they do carry over between the passes of a loop inside one.
class ReconstructionRunDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        fDefault.name = "JEM";
        // The default microscope keeps Cs in Angstrom, where 1 mm is 1e7 A, so 6e6 is the 0.6 that
        // the forms show in their Cs field.
        fDefault.cs3 = 6e6f;
        fDefault.voltage = 120;
        SetMicroscopeStore({&fList, &fDefault, &fReconstruction, [] {}});
    }
    // The store holds pointers to members of this fixture, which is destroyed after the test, so
    // they have to be withdrawn here. TearDown also runs after a fatal assertion, which clears a
    // hook that the test had no chance to remove.
    void TearDown() override
    {
        SetModalDialogHook({});
        SetMicroscopeStore({});
    }
    QList<TMicroscopeListEntry> fList;
    TMicroscope fDefault, fReconstruction;
};

} // namespace rundialogstest

using namespace rundialogstest;

// The Gerchberg-Saxton form changes the default microscope only when asked;
// the Shiske form on every accept.
TEST_F(ReconstructionRunDialogs, SeriesVerifiedFocusMadeAndDefaultMicroscopeTaken)
{
    QTemporaryDir dir;
    WriteTiffSeries(dir, "series", 3);
    for (const bool gs : {true, false}) {
        SCOPED_TRACE(gs ? "Gerchberg-Saxton" : "Shiske");
        TIERecord record;
        // An accepted dialog overwrites the default microscope, so each pass sets it back to 0.6
        // mm and 0.2 mrad, both different from the values typed below.
        fDefault.cs3 = 6e6f;
        fDefault.divergence = 2e-4f;
        const float oldCs = fDefault.cs3;
        testsupport::AlertRecorder alerts;
        auto d = MakeDialog(record, gs);
        EXPECT_FALSE(RunOk(*d)->isEnabled()) << "no series yet";
        EXPECT_EQ(RunOk(*d)->text(), gs ? QStringLiteral("Run") : QStringLiteral("Reconstruct"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fileName"))->text(), gs ? QStringLiteral("-") : QString());
        EXPECT_EQ(RunField(*d, "baseName")->text(), QStringLiteral(" -"));
        EXPECT_EQ(RunField(*d, "startingFocus")->text(), QStringLiteral("-2400"));
        EXPECT_EQ(RunField(*d, "cs")->text(), QStringLiteral("0.6"));
        EXPECT_EQ(RunField(*d, "phaseCorrelationCutoff")->text(), QStringLiteral("0.67"));
        // The chosen name is split into base name, number and extension: series_001.tif gives
        // "series_", 1 and ".tif". The fields show the result at once, while the record gets it
        // only on OK.
        ChooseFile(*d, InDir(dir, "series_001.tif"));
        EXPECT_EQ(RunField(*d, "baseName")->text(), QStringLiteral("series_"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("series_001.tif"));
        EXPECT_FALSE(record.seriesReady) << "the dialog works on its own copy";
        ASSERT_TRUE(PressRunOk(*d, {{"numImages", "3"}, {"increment", "1"}, {"startingFocus", "-2400"},
                                    {"focusStep", "20"}, {"cs", "1.2"}, {"divergence", "0.5"}}))
            << alerts.Alerts().join('\n').toStdString();
        EXPECT_TRUE(record.seriesReady);
        // Three images from -2400 in steps of 20 give -2400, -2380 and -2360. With an increment of
        // 1 the last number is 1 + 2 x 1 = 3.
        EXPECT_EQ(record.imageFocus, (std::vector<float>{-2400, -2380, -2360}));
        // The three digits of 001 are held as 2, one less than the digits in the name. The record
        // written for p_001.tif in the parameter file test uses the same value.
        EXPECT_EQ(record.numberDigits, 2);
        EXPECT_EQ(record.firstNumber, 1);
        EXPECT_EQ(record.lastNumber, 3);
        EXPECT_EQ(record.fileExtension, QStringLiteral(".tif"));
        EXPECT_EQ(record.imageWidth, 8);
        // The same optics are kept in two sets of units. The record takes the typed 1.2 mm and 0.5
        // mrad as they are, while the default microscope gets 1.2 x 1e7 = 1.2e7 A and 0.5 / 1000 =
        // 5e-4 rad.
        EXPECT_FLOAT_EQ(record.microscope.cs3, 1.2f) << "the record keeps mm";
        EXPECT_FLOAT_EQ(record.microscope.divergence, 0.5f) << "and mrad";
        // Every Run makes its optics the program's default microscope.
        EXPECT_FLOAT_EQ(fDefault.cs3, 1.2e7f) << "mm to A";
        EXPECT_FLOAT_EQ(fDefault.divergence, 5e-4f) << "mrad to rad";
        // With Cs back at 0.6 mm, the 1.3e7 A expected further down can only come from the second
        // dialog's OK.
        fDefault.cs3 = oldCs;
        // Neither form has a check box for this: both passes expect the default microscope to
        // change on an accepted OK.
        EXPECT_EQ(d->findChild<QCheckBox*>(QStringLiteral("setDefaultMicroscope")), nullptr);

        // Every opening starts without a series.
        auto again = MakeDialog(record, gs);
        // The record already has seriesReady set by the run above, yet a new dialog must not take
        // that as its series: OK stays disabled until a file is chosen again.
        EXPECT_FALSE(RunOk(*again)->isEnabled());
        ChooseFile(*again, InDir(dir, "series_001.tif"));
        ASSERT_TRUE(PressRunOk(*again, {{"numImages", "3"}, {"cs", "1.3"}, {"divergence", "0.5"}}));
        EXPECT_FLOAT_EQ(fDefault.cs3, 1.3e7f);
        EXPECT_FLOAT_EQ(fDefault.divergence, 5e-4f);
    }
}

// Every third file of a numbered series: the Gerchberg-Saxton dialog steps
// the focus by image number (its focus step is the step from one file to the
// next), the Shiske dialog by image used.
TEST_F(ReconstructionRunDialogs, FocusStepsByNumberOrByImageUsed)
{
    QTemporaryDir dir;
    // Ten images with an increment of 3 end at file 1 + 9 x 3 = 28, and that last file must exist
    // for OK to be accepted.
    WriteTiffSeries(dir, "series", 28);
    const struct {
        bool gs;
        // The focus change expected between neighbouring images used. With a step of 20 and an
        // increment of 3 the Gerchberg-Saxton form gives 3 x 20 = 60, ending at -2400 + 9 x 60 =
        // -1860; the Shiske form gives 20, ending at -2220.
        float stepPerImage;
    } cases[] = {{true, 60}, {false, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gs ? "Gerchberg-Saxton" : "Shiske");
        TIERecord record;
        testsupport::AlertRecorder alerts;
        auto d = MakeDialog(record, c.gs);
        ChooseFile(*d, InDir(dir, "series_001.tif"));
        ASSERT_TRUE(PressRunOk(*d, {{"numImages", "10"}, {"increment", "3"}, {"startingFocus", "-2400"},
                                    {"focusStep", "20"}}))
            << alerts.Alerts().join('\n').toStdString();
        // The size check is fatal because the loop below indexes ten values.
        ASSERT_EQ(record.imageFocus.size(), 10u);
        for (int i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ(record.imageFocus[std::size_t(i)], -2400 + i * c.stepPerImage) << "image " << i + 1;
        EXPECT_EQ(record.lastNumber, 28);
    }
}

TEST_F(ReconstructionRunDialogs, CancelAndRefusedCountsLeaveTheRecordAsItWas)
{
    QTemporaryDir dir;
    WriteTiffSeries(dir, "series", 3);
    // One refused OK: the fields that differ from a valid run, and the text that the first alert
    // must contain.
    struct TCase {
        std::vector<std::pair<const char*, QString>> edits;
        const char* named;
    };
    // The chosen file is number 1. Five images in steps of 1 end at 1 + 4 = 5, and three images in
    // steps of 2 also end at 1 + 2 x 2 = 5, so both name series_005.tif. A base name of other_ is
    // refused with number 1 + 1 = 2. The count 40000 must be refused by its field's name and not
    // by an absent last file, so the count is checked before the files.
    const TCase cases[] = {
        {{{"numImages", "0"}}, "Number of Images"},
        {{{"numImages", "-2"}}, "Number of Images"},
        {{{"numImages", "40000"}}, "Number of Images"},
        {{{"numImages", "lots"}}, "Number of Images"},
        {{{"numImages", "5"}}, "The last file series_005.tif"},
        {{{"increment", "0"}}, "Increment"},
        {{{"increment", "2"}}, "The last file series_005.tif"}, // the last file checked whatever the increment
        {{{"baseName", "other_"}}, "The first file other_002.tif"},
        {{{"sampling", "0"}}, "Sampling"},
        {{{"cs", "x"}}, "Cs"},
    };
    for (const TCase& c : cases) {
        TIERecord record;
        // Two focus values unlike anything the form would make from -2400 let the test see whether
        // a refused OK has touched the record.
        record.AllocateImageArrays(2);
        record.imageFocus = {-10, -20};
        testsupport::AlertRecorder alerts;
        TRunGSReconstructionDialog d(&record, nullptr);
        ChooseFile(d, InDir(dir, "series_001.tif"));
        // A valid count and increment come first and the case's own edits are appended. As
        // PressRunOk sets the fields in order, {"numImages", "0"} replaces the 3.
        std::vector<std::pair<const char*, QString>> edits = {{"numImages", "3"}, {"increment", "1"}};
        edits.insert(edits.end(), c.edits.begin(), c.edits.end());
        EXPECT_FALSE(PressRunOk(d, edits)) << c.named;
        ASSERT_FALSE(alerts.Alerts().isEmpty()) << c.named;
        // Only the first alert is compared, so the fault typed in has to be reported before
        // anything that follows from it.
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(c.named))) << alerts.Alerts().first().toStdString();
        EXPECT_EQ(record.imageFocus, (std::vector<float>{-10, -20})) << "a refused OK changes nothing";
        EXPECT_FALSE(record.seriesReady);
    }
    // Cancel after choosing a series and typing values: nothing reaches the record.
    TIERecord record;
    // The record keeps Cs in mm, so the 2.5 typed below would replace this 0.9 directly if Cancel
    // let it through.
    record.microscope.cs3 = 0.9f;
    TRunGSReconstructionDialog d(&record, nullptr);
    ChooseFile(d, InDir(dir, "series_001.tif"));
    RunField(d, "cs")->setText(QStringLiteral("2.5"));
    d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FLOAT_EQ(record.microscope.cs3, 0.9f);
    EXPECT_FALSE(record.seriesReady);
    EXPECT_TRUE(record.seriesPath.isEmpty());
    // Nor does the Shiske form's Cancel reach the default microscope.
    const float defaultCs = fDefault.cs3;
    TRunShiskeFilterDialog shiske(&record, nullptr);
    ChooseFile(shiske, InDir(dir, "series_001.tif"));
    RunField(shiske, "cs")->setText(QStringLiteral("2.5"));
    shiske.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(shiske.result(), QDialog::Rejected);
    // Had Cancel passed the typed value on, the default microscope would hold 2.5e7 A here instead
    // of the fixture's 6e6 A.
    EXPECT_FLOAT_EQ(fDefault.cs3, defaultCs);
}

// A series whose file number is near the largest int: the OK check used to
// overflow computing the second and the last number. Images numbered up to
// the largest int are accepted; one beyond is refused by name.
TEST_F(ReconstructionRunDialogs, SeriesNumbersBeyondTheLargestIntAreRefused)
{
    QTemporaryDir dir;
    // The largest 32-bit int is 2147483647. One file carries that number and the other the number
    // just below it, so the series can end exactly at the limit or go past it.
    for (const char* name : {"a2147483646.tif", "a2147483647.tif"}) {
        TImage image(TArray(8, 8, TArray::kReal), 90.0f);
        ASSERT_TRUE(WriteImageFormatOnly(image, InDir(dir, name), 5));
    }
    // With two images the last number is the first plus the increment. 2147483646 + 1 just fits;
    // 2147483647 + 1 and 2147483646 + 3 do not. The third case shows that the increment counts
    // too, not only the number of the chosen file.
    struct TCase {
        const char* file;
        const char* increment;
        bool accepted;
    } cases[] = {{"a2147483646.tif", "1", true}, {"a2147483647.tif", "1", false}, {"a2147483646.tif", "3", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        TIERecord record;
        testsupport::AlertRecorder alerts;
        TRunGSReconstructionDialog d(&record, nullptr);
        ChooseFile(d, InDir(dir, c.file));
        EXPECT_EQ(PressRunOk(d, {{"numImages", "2"}, {"increment", c.increment}}), c.accepted)
            << alerts.Alerts().join('\n').toStdString();
        if (c.accepted) {
            EXPECT_EQ(record.firstNumber, 2147483646);
            EXPECT_EQ(record.lastNumber, 2147483647);
        } else {
            ASSERT_FALSE(alerts.Alerts().isEmpty());
            // The message must say that the images cannot be numbered. A sum that wrapped round
            // would instead lead to a complaint about some file with a negative number.
            EXPECT_TRUE(alerts.Alerts().first().contains(QStringLiteral("cannot be numbered")))
                << alerts.Alerts().first().toStdString();
            EXPECT_FALSE(record.seriesReady);
        }
    }
}

TEST_F(ReconstructionRunDialogs, MalFilesFillTheSeriesAndTheOptics)
{
    QTemporaryDir dir;
    // A raw image of 16 x 16 pixels with two bytes each takes 512 bytes. The MAL file speaks of 7
    // images but two files are enough, because this test looks at what choosing a file fills in
    // and does not press OK.
    WriteBytes(InDir(dir, "run_01.dat"), QByteArray(16 * 16 * 2, '\1'));
    WriteBytes(InDir(dir, "run_02.dat"), QByteArray(16 * 16 * 2, '\2'));
    struct TCase {
        const char* alignment;
        bool simulated;
    };
    // Only the exact word "OFF" marks the images as simulated. The lower-case "off" counts as not
    // simulated, so the comparison must stay case-sensitive.
    for (const TCase& c : {TCase{"OFF", true}, TCase{"ON", false}, TCase{"off", false}}) {
        SCOPED_TRACE(c.alignment);
        WriteBytes(InDir(dir, "run.mal"), MALText(c.alignment));
        TIERecord record;
        testsupport::AlertRecorder alerts;
        // Later raw imports propose the series' layout instead of the last one used.
        const TRawImportSettings saved = RawImportDefaults().settings;
        // This is a reference to the program-wide import defaults, so the lines below change them
        // for real. Each value is chosen to differ from the MAL series: 1024 against 16, float
        // against 16-bit, offset 100 against 0, and the opposite byte order. A setting that was
        // not taken over therefore shows up in the checks.
        TRawImportSettings& importing = RawImportDefaults().settings;
        importing.width = importing.height = 1024;
        importing.pixelDataType = kPixelFloat32;
        importing.byteOffset = 100;
        importing.swapBytes = !MALFilesNeedSwap(0);
        TRunGSReconstructionDialog d(&record, nullptr);
        ChooseFile(d, InDir(dir, "run.mal"));
        // The adopted settings are copied and the saved ones put back before anything is checked,
        // so a failing assertion below cannot leave the altered defaults to other tests.
        const TRawImportSettings adopted = RawImportDefaults().settings;
        RawImportDefaults().settings = saved;
        EXPECT_EQ(adopted.width, 16);
        EXPECT_EQ(adopted.height, 16);
        EXPECT_EQ(adopted.pixelDataType, kPixelUInt16);
        EXPECT_EQ(adopted.byteOffset, 0);
        EXPECT_EQ(adopted.swapBytes, MALFilesNeedSwap(0));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        ASSERT_TRUE(RunOk(d)->isEnabled());
        // nm become A (x 10), 1/nm become 1/A (/ 10); the first image is run_01.dat.
        const std::pair<const char*, const char*> shown[] = {
            {"sampling", "0.5"},   {"voltage", "200"},     {"cs", "1.1"},      {"divergence", "0.4"},
            {"focusSpread", "30"}, {"aperture", "1.2"},    {"numImages", "7"}, {"startingFocus", "-500"},
            {"focusStep", "-20"},  {"baseName", "run_"},
        };
        // Of the values shown, 0.05 nm becomes 0.5 A, the spread of 3 nm becomes 30, the aperture
        // of 12 /nm becomes 1.2, and the focus of -50 nm in steps of -2 nm becomes -500 and -20.
        // Voltage, Cs and divergence appear as they stand in the file.
        for (const auto& [field, text] : shown)
            EXPECT_EQ(RunField(d, field)->text(), QString::fromLatin1(text)) << field;
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("run_01.dat"));
        EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->isChecked(), c.simulated);
        // The two boxes are opposites: simulated images are taken as aligned already, so the
        // alignment group is switched off for them.
        EXPECT_EQ(d.findChild<QGroupBox*>(QStringLiteral("alignImages"))->isChecked(), !c.simulated);
    }

    // A numbered ".dat" file with the MAL file beside it: asked, its numbers are taken.
    WriteBytes(InDir(dir, "run.mal"), MALText("OFF"));
    const TOpenQuestions before = OpenQuestions();
    // Starting from a copy keeps the other questions as they were and replaces only the raw
    // import.
    TOpenQuestions raw = before;
    // A raw file does not state its own layout, so the import question is answered here with the
    // layout that the files were written in. Returning true accepts the import.
    raw.rawImport = [](TRawImportRecord* r) {
        r->width = r->height = 16;
        r->dataType = kPixelUInt16;
        r->byteOffset = 0;
        return true;
    };
    SetOpenQuestions(raw);
    for (const bool useMal : {true, false}) {
        TIERecord record;
        testsupport::AlertRecorder alerts;
        QStringList asked;
        TRunShiskeFilterDialog d(&record, nullptr);
        // ChooseFile would accept the question about the MAL file. This hook also has to refuse it
        // in one pass, and it collects the label texts to prove that the question was put.
        SetModalDialogHook([&](QDialog* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                // The second file is chosen on purpose. A starting focus moved on to its place in
                // the series would read -520, while the checks below expect the MAL file's own
                // -500.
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
        ASSERT_TRUE(RunOk(d)->isEnabled());
        EXPECT_EQ(RunField(d, "baseName")->text(), QStringLiteral("run_"));
        // Comparing with useMal tests both directions: the MAL value must appear when the question
        // is accepted and must not appear when it is refused.
        EXPECT_EQ(RunField(d, "aperture")->text() == QStringLiteral("1.2"), useMal);
        // The MAL file's starting focus (-50 nm) holds whichever file of the
        // series was chosen.
        EXPECT_EQ(RunField(d, "startingFocus")->text() == QStringLiteral("-500"), useMal);
        EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->isChecked(), useMal);
    }
    // A MAL file whose own series starts at file 3 gives its starting focus
    // to the transport-of-intensity run chosen on run_01.dat.
    QByteArray fromThird = MALText("OFF");
    fromThird.replace("\n-2\n1\n", "\n-2\n3\n");
    WriteBytes(InDir(dir, "run.mal"), fromThird);
    {
        TIERecord record;
        // The transport-of-intensity form does not let the user change the number of images, so
        // the count is put in the record before the dialog is built.
        record.imageCount = 3;
        testsupport::AlertRecorder alerts;
        TRunTIESeriesDialog d(&record, nullptr);
        ChooseFile(d, InDir(dir, "run_01.dat"));
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        ASSERT_TRUE(RunOk(d)->isEnabled());
        EXPECT_EQ(RunField(d, "focusStep")->text(), QStringLiteral("-20"));
        // The series in the MAL file starts at file 3 and the chosen file is number 1. The -500 is
        // taken over unchanged; counting back two steps of -20 would have given -460. The second
        // image then lies one step further, at -520.
        EXPECT_FLOAT_EQ(d.Work().StartingFocus(), -500.0f);
        ASSERT_GE(d.Work().imageFocus.size(), 2u);
        EXPECT_FLOAT_EQ(d.Work().imageFocus[1], -520.0f);
    }
    SetOpenQuestions(before);
}

TEST_F(ReconstructionRunDialogs, ParameterFileOfAPreviousRunIsTheSeries)
{
    QTemporaryDir dir;
    WriteTiffSeries(dir, "p", 3);
    TIERecord written;
    written.folderPath = dir.path();
    written.seriesPath = InDir(dir, "p_001.tif");
    written.baseName = QStringLiteral("p_");
    written.fileExtension = QStringLiteral(".tif");
    written.numberDigits = 2;
    written.firstNumber = 1;
    written.imageCount = 3;
    written.lastNumber = 3;
    written.sampling = 0.3f;
    written.microscope.cs3 = 1.3f;
    written.fadeWidth = 12;
    written.AllocateImageArrays(3);
    // The steps are uneven, 30 and then 26, so no single focus step can describe them. This is why
    // the form shows N/A in that field and why the exact values are compared after the run.
    written.imageFocus = {-500, -470, -444};
    written.customFocii = true;
    // The name is recognised whatever its letter case.
    for (const char* name : {"p__Reconstruction.txt", "p_reconstruction.txt", "P_RECONSTRUCTION.TXT"}) {
        SCOPED_TRACE(name);
        QString error;
        const QString path = InDir(dir, name);
        // The null stands where the test of the re-read stack passes its image shifts, so this
        // parameter file is written without any.
        ASSERT_TRUE(WriteReconstructionParameterFile(path, written, nullptr, &error));
        TIERecord record;
        testsupport::AlertRecorder alerts;
        TRunGSReconstructionDialog d(&record, nullptr);
        ChooseFile(d, path);
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        EXPECT_EQ(RunField(d, "sampling")->text(), QStringLiteral("0.3"));
        EXPECT_EQ(RunField(d, "cs")->text(), QStringLiteral("1.3"));
        EXPECT_EQ(RunField(d, "fadeWidth")->text(), QStringLiteral("12"));
        EXPECT_EQ(RunField(d, "focusStep")->text(), QStringLiteral("N/A")) << "its own focus values";
        EXPECT_FALSE(RunField(d, "baseName")->isEnabled());
        // OK is pressed without editing a field, so the values read from the file must pass the
        // checks as they are, including the N/A in the focus step.
        ASSERT_TRUE(PressRunOk(d, {})) << alerts.Alerts().join('\n').toStdString();
        EXPECT_EQ(record.imageFocus, (std::vector<float>{-500, -470, -444}));
        EXPECT_EQ(record.firstNumber, 1);
    }

    // A malformed file: the reader's own message, then the dialog's.
    const QString bad = InDir(dir, "bad_Reconstruction.txt");
    // The first line is well formed and the second has no colon, so the reader gets into the file
    // before it fails.
    WriteBytes(bad, "Filepath:\t\t\"/x\"\nno colon on this line\n");
    TIERecord record;
    testsupport::AlertRecorder alerts;
    TRunShiskeFilterDialog d(&record, nullptr);
    ChooseFile(d, bad);
    // The whole list is compared, which fixes both the order of the two messages and that nothing
    // else is reported.
    EXPECT_EQ(alerts.Alerts(), (QStringList{QStringLiteral("Missing : at the end of descriptive text"),
                                            QStringLiteral("There was an error reading the file \"%1\"!").arg(bad)}));
    EXPECT_FALSE(RunOk(d)->isEnabled());
}

TEST_F(ReconstructionRunDialogs, MultiImageFilesAndOpenStacksBecomeStackSeries)
{
    QTemporaryDir dir;
    {
        // The stack lives only inside this block, so whatever the dialogs hold afterwards was read
        // from the file.
        TImageStack frames;
        for (int i = 0; i < 12; ++i) {
            auto* frame = new TStackImage(&frames, 8, 8, kPixelFloat32);
            // The first pixel of each frame carries its index, which lets the test recognise a
            // frame after it has been saved and read again.
            frame->GetData()[0] = float(i);
            ASSERT_TRUE(frames.Add(frame));
        }
        ASSERT_TRUE(frames.SaveAsMRC(InDir(dir, "frames.mrc")));
    }
    // The program's questions of the file openers, as at start.
    const TOpenQuestions questionsBefore = OpenQuestions();
    // Installing the window seams changes program-wide questions and writers. Both are saved first
    // and put back after the loop, so the other tests see what they had.
    const TImageFileWriters writersBefore = ImageFileWriters();
    InstallFileFormatWindowSeams();
    for (const bool gs : {true, false}) {
        TIERecord record;
        // A count unlike the 12 sections of the file shows that the number comes from the file and
        // not from the record.
        record.imageCount = 30;
        testsupport::AlertRecorder alerts;
        auto d = MakeDialog(record, gs);
        // A file of several sections is a series: nothing is asked about it
        // (a question cancelled here used to leave no series).
        QStringList asked;
        SetModalDialogHook([&](QDialog* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                files->selectFile(InDir(dir, "frames.mrc"));
                return int(QDialog::Accepted);
            }
            // Any dialog other than the file dialog is noted by its title and refused. The list
            // must stay empty.
            asked << dialog->windowTitle();
            return int(QDialog::Rejected);
        });
        d->findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
        SetModalDialogHook({});
        EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        EXPECT_EQ(RunField(*d, "numImages")->text(), QStringLiteral("12")) << "whatever the count before";
        // The file decides how many images there are, so the count is locked and the user narrows
        // the run with the starting and ending numbers instead.
        EXPECT_FALSE(RunField(*d, "numImages")->isEnabled());
        EXPECT_EQ(RunField(*d, "baseName")->text(), QStringLiteral("----  Multi Image ---"));
        EXPECT_FALSE(RunField(*d, "startingNumber")->isHidden());
        EXPECT_EQ(RunField(*d, "startingNumber")->text(), QStringLiteral("1"));
        EXPECT_EQ(RunField(*d, "endingNumber")->text(), QStringLiteral("12"));
        // The form numbers the images from 1 and the record from 0, so an ending number of 10 is
        // stored as 9. The range narrows the run only: the stack and the focus values keep all 12
        // entries.
        ASSERT_TRUE(PressRunOk(*d, {{"endingNumber", "10"}})) << alerts.Alerts().join('\n').toStdString();
        EXPECT_TRUE(record.seriesInOneFile);
        ASSERT_TRUE(record.imageStack);
        EXPECT_EQ(record.imageStack->GetCount(), 12);
        EXPECT_FLOAT_EQ(record.imageStack->GetImage(11)->GetData()[0], 11.0f);
        EXPECT_EQ(record.lastNumber, 9);
        EXPECT_EQ(record.imageFocus.size(), 12u);
    }
    SetOpenQuestions(questionsBefore);
    SetImageFileWriters(writersBefore);

    // An open stack calibrated in nanometres: offered by its window's title,
    // copied, and the shown image recalibrated to Angstrom.
    InstallImageWindows();
    auto* open = new TImageStack();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(open->Add(new TStackImage(open, 8, 8, kPixelFloat32)));
    // Saved once: the series names the stack's file, which a parameter file
    // of the run can read again.
    open->SetFileName(InDir(dir, "focal.mrc"));
    TImage* shown = open->GetImage(0);
    // In nanometres 0.1 and 0.2 become 1 and 2 Angstrom, so the sampling field must show 1, and
    // the height is 8 pixels x 2 A = 16 A. Unequal scales show that both axes are converted.
    shown->SetScale(0.1f, 0.2f); // pixels twice as high as wide
    shown->SetCalibrationUnit(kUnitNanometre);
    open->Display();
    TIERecord record;
    TRunShiskeFilterDialog d(&record, nullptr);
    auto* choice = d.findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"));
    ASSERT_TRUE(choice->isEnabled());
    // The first entry means no stack. Windows of other stacks may also be listed, so the test asks
    // for at least two entries and takes the last one.
    ASSERT_GE(choice->count(), 2);
    EXPECT_EQ(choice->itemText(0), QStringLiteral("- - - -"));
    choice->setCurrentIndex(choice->count() - 1);
    EXPECT_EQ(RunField(d, "numImages")->text(), QStringLiteral("5"));
    EXPECT_EQ(RunField(d, "baseName")->text(), QStringLiteral("----  Image Stack ---"));
    EXPECT_EQ(RunField(d, "sampling")->text(), QStringLiteral("1"));
    // The recalibration reaches the image in the open window itself, not just the dialog's copy,
    // which is why the window has to be marked unmodified at the end.
    EXPECT_EQ(shown->GetCalibrationUnit(), kUnitAngstrom);
    EXPECT_FLOAT_EQ(shown->YScale(), 2.0f);
    EXPECT_FLOAT_EQ(shown->PhysicalHeight(), 16.0f);
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("focal.mrc"));
    EXPECT_EQ(d.Work().seriesPath, InDir(dir, "focal.mrc"));
    // The record's base name comes from the stack's file name without its extension, while the
    // field in the form shows only a placeholder text.
    EXPECT_EQ(d.Work().baseName, QStringLiteral("focal"));
    EXPECT_TRUE(RunOk(d)->isEnabled());
    EXPECT_EQ(RunOk(d)->text(), QStringLiteral("Reconstruct"));
    EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("customizeReconstruction"))->isEnabled());
    choice->setCurrentIndex(0);
    EXPECT_EQ(RunOk(d)->text(), QStringLiteral("OK"));
    EXPECT_FALSE(RunOk(d)->isEnabled());
    EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("customizeReconstruction"))->isEnabled());
    EXPECT_TRUE(RunField(d, "baseName")->text().isEmpty());
    // A file chosen while the stack is chosen puts the combo box back on
    // "- - - -" through its own slot, which renames the button of this form.
    choice->setCurrentIndex(choice->count() - 1);
    // This is the starting point of the check below: without a stack selected, the change of the
    // button's text would prove nothing.
    ASSERT_EQ(RunOk(d)->text(), QStringLiteral("Reconstruct"));
    ChooseFile(d, InDir(dir, "frames.mrc"));
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(RunOk(d)->text(), QStringLiteral("OK"));
    // Going back to the first entry disabled OK and emptied the fields a moment ago. The same slot
    // runs here while a file is being taken, so the enabled button and the count of 12 show that
    // the file's series survives it.
    EXPECT_TRUE(RunOk(d)->isEnabled()) << "the file is the series now";
    EXPECT_EQ(RunField(d, "numImages")->text(), QStringLiteral("12"));
    // The list of windows is shared by the whole program, so the window is closed here to keep its
    // stack out of the combo boxes of later dialogs. The modified mark is cleared first, since
    // closing a changed image could lead to a question that no hook answers.
    for (TImageWindow* w : ImageWindowList())
        if (w && w->Image() == shown) {
            w->SetModified(false); // recalibrated, nothing to save
            w->close();
        }
}

// A one-file series read back from a parameter file of 10 images whose file
// now holds 12: the verification re-reads the stack; the Shiske form keeps a
// zeroed shift per image (the run then starts from a previous alignment),
// the Gerchberg-Saxton form drops them.
TEST_F(ReconstructionRunDialogs, ReReadStackOfAnotherCountZeroesOrDropsTheShifts)
{
    QTemporaryDir dir;
    {
        TImageStack frames;
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(frames.Add(new TStackImage(&frames, 8, 8, kPixelFloat32)));
        ASSERT_TRUE(frames.SaveAsMRC(InDir(dir, "frames.mrc")));
    }
    TIERecord written;
    written.folderPath = dir.path();
    written.seriesPath = InDir(dir, "frames.mrc");
    written.seriesInOneFile = true;
    // The parameter file says 10 images, numbered 0 to 9, while the MRC file has 12. This
    // difference is what makes the verification replace the stack and its arrays.
    written.imageCount = 10;
    written.firstNumber = 0;
    written.increment = 1;
    written.lastNumber = 9;
    written.AllocateImageArrays(10);
    // The shifts are not zero, so old values that were kept can be told from values that were set
    // to zero.
    const std::vector<FPoint> shifts(10, FPoint{1.5, -2.0});
    const QString path = InDir(dir, "frames_Reconstruction.txt");
    QString error;
    ASSERT_TRUE(WriteReconstructionParameterFile(path, written, &shifts, &error)) << error.toStdString();
    for (const bool gs : {false, true}) {
        SCOPED_TRACE(gs ? "Gerchberg-Saxton" : "Shiske");
        TIERecord record;
        testsupport::AlertRecorder alerts;
        auto d = MakeDialog(record, gs);
        ChooseFile(*d, path);
        ASSERT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        // Choosing the file brings in the ten shifts as written. They change only when OK verifies
        // the series and finds 12 images.
        ASSERT_EQ(d->Work().imageShifts.size(), 10u);
        ASSERT_TRUE(PressRunOk(*d, {})) << alerts.Alerts().join('\n').toStdString();
        ASSERT_TRUE(record.imageStack);
        EXPECT_EQ(record.imageCount, 12);
        if (gs) {
            EXPECT_TRUE(record.imageShifts.empty());
        } else {
            ASSERT_EQ(record.imageShifts.size(), 12u);
            for (const FPoint& p : record.imageShifts)
                EXPECT_TRUE(p.x == 0 && p.y == 0);
        }
    }
}

TEST_F(ReconstructionRunDialogs, PredefinedMicroscopesFillOnlyTheOptics)
{
    // Two entries share a name but differ in Cs, so the value shown tells whether a form looks the
    // microscope up by position or by name.
    TMicroscopeListEntry first, second, titan;
    first.name = second.name = QStringLiteral("CM300");
    first.cs = 0.7f;
    second.cs = 0.9f;
    titan.name = QStringLiteral("Titan Default");
    titan.cs = 0.01f;
    fList = {first, second, titan};
    for (const bool gs : {true, false}) {
        SCOPED_TRACE(gs ? "Gerchberg-Saxton" : "Shiske");
        TIERecord record;
        record.microscope.name = "jem"; // the default's, in other letters
        auto d = MakeDialog(record, gs);
        auto* choice = d->findChild<QComboBox*>(QStringLiteral("selectMicroscope"));
        // Five entries stand for three microscopes. The default is at 0 and the list begins at 2,
        // which puts the two CM300 at 2 and 3 and the Titan at 4.
        ASSERT_EQ(choice->count(), 5);
        EXPECT_EQ(choice->currentIndex(), 0);
        EXPECT_EQ(choice->itemText(0), QStringLiteral("Default (JEM)"));
        // A focus typed before the microscope is changed must still be there at the end, because
        // only the optics may be replaced.
        RunField(*d, "startingFocus")->setText(QStringLiteral("-1000"));
        choice->setCurrentIndex(3); // the second CM300
        // Looking up by position gives the second entry's 0.9. Looking up by name stops at the
        // first CM300 and gives 0.7.
        EXPECT_EQ(RunField(*d, "cs")->text(), gs ? QStringLiteral("0.9") : QStringLiteral("0.7"))
            << "found by position, or by name";
        choice->setCurrentIndex(4);
        EXPECT_EQ(RunField(*d, "cs")->text(), gs ? QStringLiteral("0.01") : QStringLiteral("0.6"))
            << "a name with Default in it means the default microscope to the Shiske form";
        choice->setCurrentIndex(0);
        EXPECT_EQ(RunField(*d, "cs")->text(), QStringLiteral("0.6"));
        EXPECT_EQ(RunField(*d, "voltage")->text(), QStringLiteral("120"));
        EXPECT_EQ(RunField(*d, "startingFocus")->text(), QStringLiteral("-1000"));
    }
}

TEST_F(ReconstructionRunDialogs, TransportOfIntensityDialogOnAFreshRecord)
{
    QTemporaryDir dir;
    WriteTiffSeries(dir, "t", 3);
    TIERecord record;
    record.imageCount = 3;
    TRunTIESeriesDialog d(&record, nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Transport of Intensity ExitWave Reconstruction"));
    EXPECT_EQ(d.size(), QSize(672, 375));
    EXPECT_FALSE(RunOk(d)->isEnabled());
    EXPECT_EQ(RunOk(d)->text(), QStringLiteral("Reconstruct"));
    EXPECT_EQ(RunField(d, "baseName")->text(), QStringLiteral(" -"));
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("fileName"))->text().isEmpty()) << "no file yet";
    // These are the values of a fresh record. The voltage is 300 although the fixture's default
    // microscope has 120, so this form does not fill its optics from the default when it opens.
    const std::pair<const char*, const char*> shown[] = {{"focusStep", "20"}, {"numImages", "3"},   {"increment", "1"},
                                                         {"sampling", "0.2"}, {"voltage", "300"},  {"phaseCorrelationCutoff", "0.67"},
                                                         {"lowFrequencyFilterValue", "0.1"}, {"highFrequencyFilterValue", "1.5"}};
    for (const auto& [field, text] : shown)
        EXPECT_EQ(RunField(d, field)->text(), QString::fromLatin1(text)) << field;
    EXPECT_TRUE(d.findChild<QGroupBox*>(QStringLiteral("alignImages"))->isChecked());
    EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("alignPhaseCorrelation"))->isChecked());
    ChooseFile(d, InDir(dir, "t_001.tif"));
    EXPECT_FALSE(RunField(d, "numImages")->isEnabled()) << "the run takes the count it was opened with";
    ASSERT_TRUE(PressRunOk(d, {{"focusStep", "50"}}));
    EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.67f) << "the two digits shown";
    // The starting focus was not typed: -2400 comes from the fresh record, and the step of 50
    // gives -2350 and -2300.
    EXPECT_EQ(record.imageFocus, (std::vector<float>{-2400, -2350, -2300}));
    EXPECT_EQ(record.imageCount, 3);

    // Focus values read in the customisation dialog for the numbered series
    // are the ones the run gets, whatever the step field says.
    const QString values = InDir(dir, "focus.txt");
    // The steps are 10 and then 30, so these values cannot have been made from a starting focus
    // and one step.
    WriteBytes(values, "-2000 -1990 -1960\n");
    TIERecord custom;
    custom.imageCount = 3;
    TRunTIESeriesDialog again(&custom, nullptr);
    ChooseFile(again, InDir(dir, "t_001.tif"));
    // Counting the calls proves that the customisation dialog was really opened.
    int customised = 0;
    // The hook works the customisation dialog as a user would: it reads the values, presses that
    // dialog's own OK so that its accept code runs, and hands back the result that executing it
    // would have given. Any other dialog is refused.
    SetModalDialogHook([&](QDialog* dialog) {
        auto* c = qobject_cast<TCustomizeExitWaveReconstructionDialog*>(dialog);
        if (!c)
            return int(QDialog::Rejected);
        ++customised;
        EXPECT_TRUE(c->ReadFociiFrom(values));
        c->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return c->result();
    });
    again.findChild<QPushButton*>(QStringLiteral("customizeReconstruction"))->click();
    SetModalDialogHook({});
    EXPECT_EQ(customised, 1);
    EXPECT_EQ(RunField(again, "focusStep")->text(), QStringLiteral("N/A"));
    // The step field reads N/A and is left alone, so OK must accept it and keep the three
    // customised values.
    ASSERT_TRUE(PressRunOk(again, {}));
    EXPECT_TRUE(custom.customFocii);
    EXPECT_EQ(custom.imageFocus, (std::vector<float>{-2000, -1990, -1960}));
}

// A multi-image file that gives no image leaves no series, and the log,
// which said it was reading the file, does not say it finished.
TEST_F(ReconstructionRunDialogs, AMultiImageFileThatGivesNoImageLeavesNoSeries)
{
    QTemporaryDir dir;
    // The header of an MRC file takes 1024 bytes, so 100 bytes cannot hold one and the reader has
    // to give up.
    WriteBytes(InDir(dir, "broken.mrc"), QByteArray(100, '\7'));
    // A static variable can be used in the log handler without a capture. It is cleared first
    // because it would keep its text if the test were repeated in the same process.
    static QString sLog;
    sLog.clear();
    SetLogHandler([](const QString& text) { sLog += text; });
    testsupport::AlertRecorder alerts;
    TIERecord record;
    record.imageCount = 3;
    TRunTIESeriesDialog d(&record, nullptr);
    ChooseFile(d, InDir(dir, "broken.mrc"));
    // The handler is removed before the checks, so the text compared is what was logged while the
    // dialog was built and the file chosen.
    SetLogHandler(nullptr);
    EXPECT_FALSE(alerts.Alerts().isEmpty()) << "the reader tells why";
    EXPECT_FALSE(RunOk(d)->isEnabled());
    EXPECT_FALSE(d.Work().seriesReady);
    // The first message shows that reading was really tried. Without it, the absence of "Finished"
    // would also hold for a file that was turned away before it was opened.
    EXPECT_TRUE(sLog.contains(QStringLiteral("Reading in MRC file..."))) << sLog.toStdString();
    EXPECT_FALSE(sLog.contains(QStringLiteral("Finished"))) << sLog.toStdString();
}
