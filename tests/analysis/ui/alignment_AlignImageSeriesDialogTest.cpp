// The image-series dialog of Align Image Series as a user fills it: the first
// file of a numbered series chosen in the file dialog, the series found on
// disk, the width of its numbers, missing files named, a multi-image file
// taken whole, base names kept in the series' folder, and the options
// written on Align only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "analysis/ui/alignment/TAlignImageSeriesDialog.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/OpenQuestions.h"
#include "fileformats/open/TIERecord.h"
#include "fileformats/save/ImageWriters.h"
#include "fileformats/ui/FileFormatWindowSeams.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "support/TestSupport.h"

namespace align_series_dialog_test {

QStringList gSeriesAlerts;
int gOtherDialogs = 0; // dialogs other than the file dialog during a choice
void RecordSeriesAlert(const QString& text) { gSeriesAlerts << text; }

class AlignImageSeriesDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        // Each case runs in a process of its own: the series is written here.
        InstallImageFileWriters();
        gSeriesAlerts.clear();
        fPreviousAlerts = CurrentAlertHandler();
        SetAlertHandler(&RecordSeriesAlert);
        fPreviousQuestions = OpenQuestions();
        gOtherDialogs = 0;
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetAlertHandler(fPreviousAlerts);
        SetOpenQuestions(fPreviousQuestions);
    }

    void WriteSeries(const char* pattern, int first, int count)
    {
        TImage image(16, 16, kPixelFloat32);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(image.SaveInFormat(fDir.filePath(QString::asprintf(pattern, first + i)), kPixelFloat32, false, 5));
    }

    // The file dialog answers with the file; Select First Image is pressed.
    static void Choose(TAlignImageSeriesDialog& dialog, const QString& path)
    {
        SetModalDialogHook([path](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files) {
                ++gOtherDialogs;
                return int(QDialog::Rejected);
            }
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
            return int(QDialog::Accepted);
        });
        dialog.findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
        SetModalDialogHook({});
    }

    static QPushButton* AlignButton(TAlignImageSeriesDialog& d)
    {
        return d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    }

    QTemporaryDir fDir;
    TAlertHandler fPreviousAlerts = nullptr;
    TOpenQuestions fPreviousQuestions;
};

TEST_F(AlignImageSeriesDialogTest, ANumberedSeriesFromItsFirstFile)
{
    ASSERT_NO_FATAL_FAILURE(WriteSeries("img_%03d.tif", 5, 10));
    TIERecord record;
    TAlignImageSeriesDialog dialog(&record);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Align Image Series"));
    EXPECT_EQ(AlignButton(dialog)->text(), QStringLiteral("Align"));
    EXPECT_FALSE(AlignButton(dialog)->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("checkImageSeries"))->isEnabled());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("alignPhaseCorrelation"))->isChecked());
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("phaseCorrelationCutoff"))->text(), QStringLiteral("0.67"));

    Choose(dialog, fDir.filePath("img_005.tif"));
    EXPECT_TRUE(gSeriesAlerts.isEmpty()) << gSeriesAlerts.join("; ").toStdString();
    EXPECT_EQ(record.baseName, QStringLiteral("img_"));
    EXPECT_EQ(record.firstNumber, 5);
    EXPECT_EQ(record.numberDigits, 2);
    EXPECT_EQ(record.fileExtension, QStringLiteral(".tif"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("img_005.tif"));
    EXPECT_EQ(record.imageWidth, 16);
    ASSERT_TRUE(AlignButton(dialog)->isEnabled());

    // The options reach the record on Align only.
    dialog.findChild<QRadioButton*>(QStringLiteral("alignCrossCorrelation"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("exportImageShifts"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("phaseCorrelationCutoff"))->setText(QStringLiteral("0.4"));
    EXPECT_EQ(record.alignmentMethod, 1);
    AlignButton(dialog)->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(record.alignmentMethod, 0);
    EXPECT_TRUE(record.exportImageShifts);
    EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.4f);
    EXPECT_EQ(record.imageCount, 10);
    EXPECT_EQ(record.folderPath, QFileInfo(fDir.path()).absoluteFilePath());
}

TEST_F(AlignImageSeriesDialogTest, MissingFilesAndNumberWidths)
{
    // 10 images from 5 would end at img_014.tif; only 9 are there.
    ASSERT_NO_FATAL_FAILURE(WriteSeries("img_%03d.tif", 5, 9));
    TIERecord record;
    TAlignImageSeriesDialog dialog(&record);
    Choose(dialog, fDir.filePath("img_005.tif"));
    ASSERT_EQ(gSeriesAlerts.size(), 1);
    EXPECT_EQ(gSeriesAlerts[0],
              QStringLiteral("The last file img_014.tif does not exist! Error in the number (10) of images?"));
    EXPECT_FALSE(AlignButton(dialog)->isEnabled());
    AlignButton(dialog)->setEnabled(true);
    AlignButton(dialog)->click();
    EXPECT_NE(dialog.result(), int(QDialog::Accepted)); // the check runs again and fails
    // Nine images check out.
    gSeriesAlerts.clear();
    dialog.findChild<QLineEdit*>(QStringLiteral("numberOfImages"))->setText(QStringLiteral("9"));
    EXPECT_TRUE(dialog.ValidateImageSeries());

    // A number of four digits is written plainly: after img_0012 comes img_13.
    struct Case {
        const char* file;
        int code;
        const char* message;
    } cases[] = {{"img_05.tif", 1, "The first file img_06.tif does not exist! Error in the base name?"},
                 {"img_0012.tif", 0, "The first file img_13.tif does not exist! Error in the base name?"},
                 {"img_5.tif", 0, "The first file img_6.tif does not exist! Error in the base name?"}};
    for (const Case& c : cases) {
        QFile(fDir.filePath(QLatin1String(c.file))).open(QIODevice::WriteOnly);
        TImage image(16, 16, kPixelFloat32);
        ASSERT_TRUE(image.SaveInFormat(fDir.filePath(QLatin1String(c.file)), kPixelFloat32, false, 5));
        TIERecord r;
        TAlignImageSeriesDialog d(&r);
        gSeriesAlerts.clear();
        Choose(d, fDir.filePath(QLatin1String(c.file)));
        EXPECT_EQ(r.numberDigits, c.code) << c.file;
        ASSERT_EQ(gSeriesAlerts.size(), 1) << c.file;
        EXPECT_EQ(gSeriesAlerts[0], QLatin1String(c.message));
    }
}

TEST_F(AlignImageSeriesDialogTest, BaseNamesStayInTheSeriesFolder)
{
    ASSERT_NO_FATAL_FAILURE(WriteSeries("img_%03d.tif", 5, 10));
    TIERecord record;
    TAlignImageSeriesDialog dialog(&record);
    Choose(dialog, fDir.filePath("img_005.tif"));
    ASSERT_TRUE(AlignButton(dialog)->isEnabled());
    dialog.findChild<QLineEdit*>(QStringLiteral("baseName"))->setText(QStringLiteral("../img_"));
    AlignButton(dialog)->click();
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    ASSERT_FALSE(gSeriesAlerts.isEmpty());
    EXPECT_TRUE(gSeriesAlerts.last().contains(QStringLiteral("folder")));
    EXPECT_EQ(record.baseName, QStringLiteral("img_"));
    // A file name without any digit says so, and names no series.
    TImage image(16, 16, kPixelFloat32);
    ASSERT_TRUE(image.SaveInFormat(fDir.filePath("plain.tif"), kPixelFloat32, false, 5));
    TIERecord other;
    TAlignImageSeriesDialog plain(&other);
    gSeriesAlerts.clear();
    Choose(plain, fDir.filePath("plain.tif"));
    ASSERT_GE(gSeriesAlerts.size(), 1);
    EXPECT_EQ(gSeriesAlerts[0], QStringLiteral("File name does not contain a sequence number"));
    EXPECT_FALSE(AlignButton(plain)->isEnabled());
}

TEST_F(AlignImageSeriesDialogTest, AMultiImageFileIsTakenWhole)
{
    const QString copy = fDir.filePath("series.mrc");
    ASSERT_TRUE(QFile::copy(testsupport::RealDataPath(QStringLiteral("mrc/temp.mrc")), copy));
    // The program's opener asks whether an MRC file is a stack or a volume;
    // the series is read whole without that question.
    InstallFileFormatWindowSeams();
    TIERecord record;
    TAlignImageSeriesDialog dialog(&record);
    Choose(dialog, copy);
    EXPECT_EQ(gOtherDialogs, 0);
    ASSERT_TRUE(record.imageStack);
    EXPECT_TRUE(record.seriesInOneFile);
    EXPECT_EQ(record.imageCount, 3);
    auto* count = dialog.findChild<QLineEdit*>(QStringLiteral("numberOfImages"));
    auto* increment = dialog.findChild<QLineEdit*>(QStringLiteral("numberIncrement"));
    EXPECT_EQ(count->text(), QStringLiteral("3"));
    EXPECT_FALSE(count->isEnabled());
    EXPECT_EQ(increment->text(), QStringLiteral("1"));
    EXPECT_FALSE(increment->isEnabled());
    EXPECT_EQ(record.baseName, QStringLiteral("series"));
    EXPECT_TRUE(AlignButton(dialog)->isEnabled());
    // A numbered series chosen afterwards releases the stack.
    ASSERT_NO_FATAL_FAILURE(WriteSeries("img_%03d.tif", 5, 10));
    Choose(dialog, fDir.filePath("img_005.tif"));
    EXPECT_FALSE(record.imageStack);
    EXPECT_FALSE(record.seriesInOneFile);
}

} // namespace align_series_dialog_test
