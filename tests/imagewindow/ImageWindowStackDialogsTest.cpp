// New Stack... from a numbered series of files, the series inspection and
// the process-mode question, run as a user runs them: the item is reached
// through the menus, every dialog (the file dialog included) is answered
// through the modal-dialog hook.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "app/QuorelApplication.h"
#include "app/services/RecentFiles.h"
#include "app/window/ApplicationCommands.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/common/TImageFileData.h"
#include "fileformats/open/TIERecord.h"
#include "fileformats/tiff/TIFFWriter.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TImageSeriesInspectionDialog.h"
#include "imagewindow/dialogs/TImagestackProcessModeDialog.h"
#include "imagewindow/dialogs/TRunCreateImageStackDialog.h"
#include "stack/TImageStack.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace {

// A float TIFF whose pixels hold value + x / 100.
void WriteSeriesTIFF(const QString& path, int w, int h, float value)
{
    TImageFileData d;
    d.width = w;
    d.height = h;
    d.pixelDataType = kPixelFloat32;
    std::vector<float> v(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[std::size_t(y) * w + x] = value + float(x) / 100.0f;
    // The writer takes raw bytes, 4 for each float: a 12 x 10 image has 120 values and 480 bytes.
    d.pixels.assign(reinterpret_cast<char*>(v.data()), reinterpret_cast<char*>(v.data()) + v.size() * 4);
    QString error;
    // A fatal failure here ends this helper alone; the calling SetUp carries on with its next
    // file.
    ASSERT_TRUE(WriteTIFFFile(path, d, 5, error)) << error.toStdString();
}

class StackDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        // Settings written during a test land in the temporary folder and vanish with it.
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        InstallImageWindows();
        // Menu items that name an application slot arrive here as text. The QByteArray makes the
        // comparison one of characters, not of pointers; other slots are ignored.
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject, [](const char* slot) {
            if (QByteArray(slot) == "doCommandNewImageStack()")
                RunNewImageStackCommand();
        });
        // Writes ten files, image005.tif to image014.tif. Their pixels start at the file number,
        // so a value tells both file and column: 14.03 is column 3 of image014.tif.
        for (int n = 5; n <= 14; ++n)
            WriteSeriesTIFF(fDir.filePath(QString::asprintf("image%03d.tif", n)), 12, 10, float(n));
    }
    void TearDown() override
    {
        // The hook installed by Answer can still refer to locals of the finished test body, so it
        // is cleared before the windows are closed.
        SetModalDialogHook({});
        SetApplicationSlotTarget(nullptr, {});
        // A copy of the list is walked because the windows are deleted inside the loop.
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        SetSettingsFileForTests(QString());
    }

    static TImageWindow* OpenPlain()
    {
        // The image itself does not matter: its window supplies the menus through which New Stack
        // is reached.
        auto* image = new TImage(8, 8, kPixelFloat32);
        image->SetName(QStringLiteral("start"));
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    static bool Trigger(TImageWindow* w, const char* action)
    {
        // The failure is reported here with the action's name, and the returned value lets the
        // caller stop with ASSERT_TRUE.
        const bool reached = testsupport::TriggerReachableItem(w, action);
        EXPECT_TRUE(reached) << action;
        return reached;
    }

    // Answers file dialogs with `file`, and the create dialog with `fill`
    // (which may press its buttons); the create dialog's result is its own.
    void Answer(const QString& file, const std::function<void(QDialog*)>& fill)
    {
        // The hook outlives this call, so file and fill are captured by value. It is also entered
        // a second time while fill runs: clicking selectImage opens the file dialog, which comes
        // back to the same hook.
        SetModalDialogHook([file, fill](QDialog* d) {
            // File dialogs are recognised before fill is called, since fill expects the widgets of
            // the create dialog.
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                // An empty name stands for Cancel in the file dialog.
                if (file.isEmpty())
                    return int(QDialog::Rejected);
                files->selectFile(file);
                return int(QDialog::Accepted);
            }
            if (qobject_cast<TImageSeriesInspectionDialog*>(d))
                return int(QDialog::Accepted);
            if (fill)
                fill(d);
            // Whatever fill pressed has set the result. With no fill, or no button pressed, it is
            // still QDialog's initial value, which equals Rejected.
            return d->result();
        });
    }

    static QPushButton* CreateButton(QDialog* d)
    {
        return d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    }

    QTemporaryDir fDir;
};

TEST_F(StackDialogsTest, NewStackReadsTheSeriesTheFirstFileStarts)
{
    TImageWindow* w = OpenPlain();
    ASSERT_NE(w, nullptr);
    // Starts as true so that the EXPECT_FALSE below also fails if the hook never ran.
    bool offeredBefore = true;
    QString label, base;
    Answer(fDir.filePath("image005.tif"), [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Create Image Stack from Files"));
        // Read before a file is chosen, when Create Stack must still be disabled.
        offeredBefore = CreateButton(d)->isEnabled();
        EXPECT_EQ(CreateButton(d)->text(), QStringLiteral("Create Stack"));
        d->findChild<QPushButton*>("selectImage")->click();
        label = d->findChild<QLabel*>("fileName")->text();
        base = d->findChild<QLineEdit*>("baseName")->text();
        EXPECT_TRUE(CreateButton(d)->isEnabled());
        CreateButton(d)->click();
    });
    const int before = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionNewStack"));
    EXPECT_FALSE(offeredBefore);
    EXPECT_EQ(label, QStringLiteral("image005.tif"));
    EXPECT_EQ(base, QStringLiteral("image"));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    // The new stack's window is the last one in the list.
    TImageStack* stack = ImageWindowList().last()->Image()->GetOwningStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetCount(), 10);
    EXPECT_EQ(stack->GetName(), QStringLiteral("image"));
    // Index 9 is the tenth file, image014.tif: 14 + 3 / 100 = 14.03.
    EXPECT_NEAR(stack->GetImage(9)->GetPixelValue(3, 0), 14.03f, 1e-5f);

    // Increment 3 over 10 numbers: files 5, 8, 11 and 14.
    Answer(fDir.filePath("image005.tif"), [&](QDialog* d) {
        // The increment is typed before the file is chosen, so the series is worked out with it:
        // (14 - 5) / 3 + 1 = 4 files.
        d->findChild<QLineEdit*>("numberIncrement")->setText("3");
        d->findChild<QPushButton*>("selectImage")->click();
        CreateButton(d)->click();
    });
    ASSERT_TRUE(Trigger(w, "actionNewStack"));
    stack = ImageWindowList().last()->Image()->GetOwningStack();
    ASSERT_EQ(stack->GetCount(), 4);
    // Index 3 is file number 5 + 3 * 3 = 14.
    EXPECT_NEAR(stack->GetImage(3)->GetPixelValue(0, 0), 14.0f, 1e-5f);
}

TEST_F(StackDialogsTest, SeriesThatDoNotCheckOutKeepTheDialogOpen)
{
    TImageWindow* w = OpenPlain();
    struct Step {
        const char* images;
        const char* increment;
        const char* alert;
    };
    // Eleven images from number 5 in steps of 1 would end at 5 + 10 = 15, which was not written.
    // The other rows cover an increment of zero, a negative one, and a count that is not a number
    // and is refused like one below 1.
    const Step steps[] = {
        {"11", "1", "The last file image015.tif does not exist! Error in the number (11) of images?"},
        {"10", "0", "The image number increment must be at least 1"},
        {"10", "-2", "The image number increment must be at least 1"},
        {"ten", "1", "The number of images must be at least 1"},
    };
    for (const Step& s : steps) {
        // A new recorder for each step keeps the alerts of earlier steps out of its checks.
        testsupport::AlertRecorder alerts;
        bool stayedOpen = false;
        Answer(fDir.filePath("image005.tif"), [&](QDialog* d) {
            // The file is chosen first, so the values typed next replace whatever the choice put
            // into the fields.
            d->findChild<QPushButton*>("selectImage")->click();
            d->findChild<QLineEdit*>("numberOfImages")->setText(QLatin1String(s.images));
            d->findChild<QLineEdit*>("numberIncrement")->setText(QLatin1String(s.increment));
            CreateButton(d)->click();
            // The hook answers in place of the modal loop, so the result is what shows whether the
            // click closed the dialog. The reject that follows ends the step without creating a
            // stack.
            stayedOpen = d->result() != QDialog::Accepted;
            d->reject();
        });
        const int before = ImageWindowList().size();
        ASSERT_TRUE(Trigger(w, "actionNewStack"));
        EXPECT_TRUE(stayedOpen) << s.alert;
        EXPECT_EQ(ImageWindowList().size(), before);
        // Guards the call of last(), which must not be made on an empty list.
        ASSERT_FALSE(alerts.Alerts().isEmpty());
        EXPECT_EQ(alerts.Alerts().last(), QLatin1String(s.alert));
    }
    // Cancel in the file dialog changes nothing and offers nothing.
    Answer(QString(), [&](QDialog* d) {
        // The nested file dialog gets the empty name and is rejected, so the label keeps its dash
        // and the button stays disabled.
        d->findChild<QPushButton*>("selectImage")->click();
        EXPECT_EQ(d->findChild<QLabel*>("fileName")->text(), QStringLiteral("-"));
        EXPECT_FALSE(CreateButton(d)->isEnabled());
        d->reject();
    });
    ASSERT_TRUE(Trigger(w, "actionNewStack"));
}

// Opening forgets a series held as a stack; choosing the first file marks a
// series as chosen and its focus values as no longer set by hand.
TEST_F(StackDialogsTest, ChoosingTheFirstFileMarksTheSeriesChosen)
{
    // The record starts in the state the dialog has to undo. It is declared before the dialog,
    // which is given a pointer to it, and is therefore destroyed after it.
    TIERecord r;
    r.seriesInOneFile = true;
    r.customFocii = true;
    r.imageStack = std::make_unique<TImageStack>();
    TRunCreateImageStackDialog d(&r, nullptr);
    EXPECT_FALSE(r.seriesInOneFile);
    EXPECT_EQ(r.imageStack, nullptr);
    EXPECT_FALSE(r.seriesReady);
    // No fill is needed: the dialog is used directly without being run, and the hook answers just
    // the file dialog behind selectImage.
    Answer(fDir.filePath("image005.tif"), nullptr);
    d.findChild<QPushButton*>("selectImage")->click();
    EXPECT_EQ(r.seriesPath, fDir.filePath("image005.tif"));
    EXPECT_TRUE(r.seriesReady);
    EXPECT_FALSE(r.customFocii);
}

TEST_F(StackDialogsTest, InspectionStepsThroughTheSeriesAndItsTransforms)
{
    TIERecord r;
    r.folderPath = fDir.path();
    r.seriesPath = fDir.filePath("image005.tif");
    r.baseName = "image";
    r.fileExtension = ".tif";
    // A value of 2 goes with three-digit names here, as the labels image005.tif and image006.tif
    // checked below show.
    r.numberDigits = 2;
    r.firstNumber = 5;
    r.increment = 1;
    r.imageCount = 3;
    r.fileFormat = 1;
    // The record still promises three images, 5, 6 and 7, so the gap is not met until Next asks
    // for the third.
    QFile::remove(fDir.filePath("image007.tif"));
    testsupport::AlertRecorder alerts;
    TImageSeriesInspectionDialog d(&r, nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Image Series Inspection Window"));
    auto* next = d.findChild<QPushButton*>("nextImage");
    auto* previous = d.findChild<QPushButton*>("previousImage");
    auto* name = d.findChild<QLabel*>("imageName");
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_EQ(name->text(), QStringLiteral("image005.tif"));
    const TImage* shown = d.View()->Image();
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->GetPixelValue(0, 0), 5.0f, 1e-5f);
    // The view zooms with the wheel over the image.
    const double zoom = d.View()->Zoom();
    // The wheel event needs a point in view coordinates. ImageToScreen converts q in place, and
    // the braces keep the inner r, a rectangle, from hiding the record outside the block.
    QPointF centre;
    {
        const TIntRect r = shown->DisplayRect();
        QPointF q((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
        d.View()->ImageToScreen(q);
        centre = q;
    }
    // An angle delta of 240 is two standard wheel notches of 120, and the zoom is expected to grow
    // by a factor of 1.2 for them together.
    QWheelEvent wheel(centre, d.View()->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.View(), &wheel);
    EXPECT_NEAR(d.View()->Zoom(), zoom * 1.2, 1e-6 * zoom);

    // Fourier transform, then Next: the next image's transform, whose zero
    // frequency is the sum of its pixels.
    d.findChild<QRadioButton*>("viewFourierTransform")->click();
    // Stepping must keep the chosen view: the new image appears as its transform, not as pixels.
    next->click();
    EXPECT_EQ(name->text(), QStringLiteral("image006.tif"));
    EXPECT_TRUE(previous->isEnabled());
    TImage* transform = d.View()->Image();
    // The check below reads the first float as the real part of the zero frequency, which holds
    // only for complex data.
    ASSERT_TRUE(transform->IsComplex());
    // Ten equal rows of 12 pixels: 10 * (12 * 6 + 0.66) = 726.6, with 0.66 the sum of x / 100 for
    // x from 0 to 11. The tolerance is a thousandth of that, about 0.73.
    double sum = 0.0;
    for (int x = 0; x < 12; ++x)
        sum += 10.0 * (6.0 + x / 100.0);
    EXPECT_NEAR(transform->GetArray()->Data()[0], sum, 1e-3 * sum);
    // Back to the image: as read.
    d.findChild<QRadioButton*>("viewImage")->click();
    // 6 + 4 / 100 = 6.04, so the transform has not altered the values that are shown again.
    EXPECT_NEAR(d.View()->Image()->GetPixelValue(4, 2), 6.04f, 1e-4f);

    // The third file is missing: the alert, and the second image stays.
    next->click();
    // Exactly one alert also means that the steps before this one raised none.
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), QStringLiteral("The file image007.tif does not exist!"));
    // The index must stay at 1 after the failed step; otherwise Previous would not lead back to
    // the first image.
    EXPECT_EQ(d.Index(), 1);
    EXPECT_EQ(name->text(), QStringLiteral("image006.tif"));
    previous->click();
    EXPECT_EQ(d.Index(), 0);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
}

TEST_F(StackDialogsTest, ProcessModeQuestionTellsTheChoiceOrNothingOnCancel)
{
    // In the last case the single image is picked and the dialog then cancelled: the function
    // reports no answer, and whole keeps the value it had before the call.
    const struct {
        bool pickImage;
        int result;
        bool answered;
        bool whole;
    } cases[] = {{false, QDialog::Accepted, true, true},
                 {true, QDialog::Accepted, true, false},
                 {true, QDialog::Rejected, false, true}};
    for (const auto& c : cases) {
        SetModalDialogHook([&c](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Imagestack Process Mode"));
            // The whole stack is the preselected choice, so accepting without a click answers
            // true.
            EXPECT_TRUE(d->findChild<QRadioButton*>("imageStack")->isChecked());
            if (c.pickImage)
                d->findChild<QRadioButton*>("image")->setChecked(true);
            return c.result;
        });
        // Set anew for each case, as the second one turns it to false. In the cancelled case it
        // would become false if the picked button were written back.
        bool whole = true;
        EXPECT_EQ(AskImageStackProcessMode(nullptr, &whole), c.answered);
        EXPECT_EQ(whole, c.whole);
    }
}

} // namespace
