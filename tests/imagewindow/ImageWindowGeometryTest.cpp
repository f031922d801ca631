// Geometry, statistics and correlation commands of the image window, run as
// the user runs them: the menu item is checked reachable, then triggered;
// dialogs are answered through the modal-dialog hook.
#include <array>
#include "app/floating/ImageControlWindow.h"
#include "core/Alerts.h"
#include "core/TObject.h"
#include "core/ui/CoreWindowSeams.h"
#include "core/ui/DialogRunner.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/RulerCalibration.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"
#include "app/window/WindowRegistry.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Checks what image window commands leave behind: new windows with their names, sizes and pixels,
// log reports, alerts and dialog contents. Open or ShowStack puts a synthetic image on screen,
// Answer or a hand-written hook is installed to answer dialogs, and then Trigger goes through the
// menu, or handleCommand sends the command's code directly. Results are picked up through Newest
// and compared with a formula, a worked number or the image class's own operation. The log lines,
// the dialog hook, the ruler access and the window registry are global state, which the fixture
// sets up and clears around each test. A hook has to be in place before the command starts,
// because the dialog is answered while the command runs.
QStringList gLogLines;
void RecordLog(const QString& text) { gLogLines << text; }

class GeometryCommandTest : public ::testing::Test {
protected:
    // The lines are held in a global, so what an earlier test logged must be cleared before the
    // handler starts to collect again.
    void SetUp() override
    {
        InstallImageWindows();
        gLogLines.clear();
        SetLogHandler(&RecordLog);
    }
    // The dialog hook goes first because the tests' hooks often hold references to local variables
    // that no longer exist once the test body has returned.
    void TearDown() override
    {
        SetModalDialogHook({});
        SetRulerAccess({});
        InstallCoreWindowSeams(); // the log goes back to its window
        // The loop walks a copy of the registry's list, so the iteration stays valid even if
        // deleting a window takes it off that list.
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    // Gives each pixel its own value while x stays below 1000, so a misplaced pixel shows up as a
    // wrong number: (3,2) holds 2004. No pixel is 0, which keeps image content apart from zero
    // fill, and the values used here are small enough for a float to hold exactly.
    static float Value(int x, int y) { return float(1 + x + 1000 * y); }

    // Fills a row-major float buffer from f, shows it as an image and returns its window. The
    // result can be null, so callers assert on it before they use it.
    static TImageWindow* Open(int w, int h, const QString& name,
                              const std::function<float(int, int)>& f = &GeometryCommandTest::Value)
    {
        // The cast comes before the multiplication, so the product is formed in size_t and not in
        // int.
        std::vector<float> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = f(x, y);
        auto* image = new TImage(w, h, kPixelFloat32, v.data());
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    // Makes one flat image per entry of values, so a single pixel read later tells which image of
    // the stack it came from.
    static TImageStack* ShowStack(const std::vector<float>& values, int w, int h, const char* name)
    {
        auto* stack = new TImageStack();
        stack->SetName(name);
        for (float value : values) {
            std::vector<float> v(std::size_t(w) * h, value);
            // EXPECT and not ASSERT, because a fatal Google Test assertion can only be used in a
            // function that returns void.
            EXPECT_TRUE(stack->Add(new TStackImage(stack, w, h, v.data(), kPixelFloat32)));
        }
        stack->SetCurrentImage(0);
        stack->Display();
        return stack;
    }

    // Relies on new windows being appended to the registry. A command that opened nothing leaves
    // an older window here, so tests compare the window count or the name and size as well.
    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    // Opens the item's menus as a user does, checks it can be reached, then
    // triggers it. False (and a failed expectation) when it cannot.
    static bool Trigger(TImageWindow* w, const char* action)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w)) {
            if (item.action != QLatin1String(action))
                continue;
            // Opening the menus brings the enabled state of the items up to date. QAction::trigger
            // does nothing on a disabled action, so without this check a blocked command would
            // look like one that ran and had no effect.
            const bool reachable = testsupport::OpenMenusOf(w, item);
            EXPECT_TRUE(reachable) << action << " blocked at " << item.blockedAt.toStdString();
            if (!reachable)
                return false;
            // A dialog of the command runs inside this call, so the hook has answered it by the
            // time trigger returns. The true that follows means the item was triggered, not that
            // the command produced a result.
            w->findChild<QAction*>(QLatin1String(action))->trigger();
            return true;
        }
        // Reached when the loop finds no item with this action name; a misspelt name therefore
        // fails the test at once.
        ADD_FAILURE() << action << " is in no menu";
        return false;
    }

    // The item's state after its menus were opened.
    static bool Reachable(TImageWindow* w, const char* action)
    {
        // Unlike Trigger this records no failure: false stands for a blocked item and also for a
        // name that is in no menu.
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w))
            if (item.action == QLatin1String(action))
                return testsupport::OpenMenusOf(w, item);
        return false;
    }

    // Answers every dialog: `fill` edits it, then OK.
    static void Answer(const std::function<void(QDialog*)>& fill)
    {
        // The hook stays installed until another replaces it, so one Answer serves several
        // commands in a row. fill is captured by value and may be empty, in which case the dialog
        // is accepted with what it proposes.
        SetModalDialogHook([fill](QDialog* d) {
            if (fill)
                fill(d);
            d->accept();
            // The dialog's own result is returned and not a fixed Accepted, because a dialog may
            // refuse OK over a bad entry and then still reports Rejected.
            return d->result();
        });
    }

    // Imitates typing. QLineEdit::setText emits textChanged but not textEdited, so the second
    // signal is sent by hand for dialogs that update linked fields only on a user's edit.
    static void Type(QDialog* d, const char* field, const QString& text)
    {
        auto* e = d->findChild<QLineEdit*>(QLatin1String(field));
        // A failed ASSERT leaves only this helper, before the null pointer is used; the calling
        // test goes on with the failure recorded.
        ASSERT_NE(e, nullptr) << field;
        e->setText(text);
        emit e->textEdited(text);
    }

    // Stops at the first wrong pixel, so a shifted image gives one message and not thousands. The
    // comparison allows the few units in the last place of ASSERT_FLOAT_EQ.
    static void ExpectPixels(const TImage& image, const std::function<float(int, int)>& expected)
    {
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                ASSERT_FLOAT_EQ(image.GetPixelValue(x, y), expected(x, y)) << x << "," << y;
    }
};

// ---- geometry

TEST_F(GeometryCommandTest, BinTwoByTwoAveragesBlocksAndDropsTheOddEdge)
{
    // An odd size on purpose: 101 / 2 gives 50 blocks, and column 100 and row 100 belong to no
    // full block. The first block must give 1 + 2 + 1001 + 1002 = 2006.
    TImageWindow* w = Open(101, 101, "grain");
    ASSERT_NE(w, nullptr);
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionBin2x2"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Binned 2x2 grain");
    ASSERT_EQ(r->Width(), 50);
    ASSERT_EQ(r->Height(), 50);
    // Sum of the four pixels of each block (binning adds counts), from the
    // formula of the source.
    ExpectPixels(*r, [](int x, int y) {
        return Value(2 * x, 2 * y) + Value(2 * x + 1, 2 * y) + Value(2 * x, 2 * y + 1) + Value(2 * x + 1, 2 * y + 1);
    });
}

TEST_F(GeometryCommandTest, BinNAndOversampleTakeTheTypedFactorAndCancelKeepsTwo)
{
    TImageWindow* w = Open(30, 30, "n");
    ASSERT_NE(w, nullptr);
    // This hook stays in force for both commands that follow, so each of them has its question
    // cancelled.
    SetModalDialogHook([](QDialog* d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    // A cancelled question keeps the 2 it offered, and the command goes on.
    ASSERT_TRUE(Trigger(w, "actionBinNxN"));
    EXPECT_EQ(Newest()->Image()->GetName(), "Binned 2x2 n");
    EXPECT_EQ(Newest()->Image()->Width(), 15);
    // Started from w again and not from the binned result, so the width expected is 2 * 30 = 60.
    ASSERT_TRUE(Trigger(w, "actionOversample"));
    EXPECT_EQ(Newest()->Image()->GetName(), "Oversampled (x2) n");
    EXPECT_EQ(Newest()->Image()->Width(), 60);
    const int count = ImageWindowList().size();

    testsupport::AlertRecorder alerts;
    Answer([](QDialog* d) { Type(d, "valueString", "0"); });
    // Sent by code, which skips the menu walk. The hook types 0 for both commands, and each has to
    // raise its own alert and open no window.
    w->handleCommand('BinN');
    w->handleCommand('oSmp');
    EXPECT_EQ(ImageWindowList().size(), count);
    EXPECT_EQ(alerts.Alerts().size(), 2) << "factors below 1 are refused";

    // With the factor 3, 30 pixels become 30 / 3 = 10 when binned and 30 * 3 = 90 when
    // oversampled.
    Answer([](QDialog* d) { Type(d, "valueString", "3"); });
    ASSERT_TRUE(Trigger(w, "actionBinNxN"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    EXPECT_EQ(Newest()->Image()->GetName(), "Binned 3x3 n");
    EXPECT_EQ(Newest()->Image()->Width(), 10);
    ASSERT_TRUE(Trigger(w, "actionOversample"));
    ASSERT_EQ(ImageWindowList().size(), count + 2);
    EXPECT_EQ(Newest()->Image()->GetName(), "Oversampled (x3) n");
    EXPECT_EQ(Newest()->Image()->Width(), 90);
}

// The two factor questions ask on one line, under an empty heading, and offer 2.
TEST_F(GeometryCommandTest, FactorQuestionsAskOnOneLineAndOffer2)
{
    TImageWindow* w = Open(30, 30, "q");
    ASSERT_NE(w, nullptr);
    // Copies of the texts, since they are compared after the command has returned and the dialog
    // may be gone by then.
    struct Asked {
        QString heading, prompt, value;
    } asked;
    SetModalDialogHook([&asked](QDialog* d) {
        auto* heading = d->findChild<QLabel*>(QStringLiteral("firstString"));
        auto* prompt = d->findChild<QLabel*>(QStringLiteral("secondString"));
        auto* value = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
        // Filled only when all three widgets exist. An empty heading is also what an untouched
        // struct holds, so it is the prompt and the value that prove the dialog was really read.
        if (heading && prompt && value)
            asked = {heading->text(), prompt->text(), value->text()};
        d->reject();
        return int(QDialog::Rejected);
    });
    const struct {
        const char* action;
        const char* prompt;
    } cases[] = {{"actionBinNxN", "Enter Integer Value"}, {"actionOversample", "Enter oversampling factor (2,3,4..):"}};
    for (const auto& c : cases) {
        // Cleared for each case, so the second command cannot pass on the texts left by the first.
        asked = {};
        ASSERT_TRUE(Trigger(w, c.action)) << c.action;
        EXPECT_EQ(asked.heading, QString()) << c.action;
        EXPECT_EQ(asked.prompt, QLatin1String(c.prompt)) << c.action;
        EXPECT_EQ(asked.value, QStringLiteral("2")) << c.action;
    }
}

TEST_F(GeometryCommandTest, RotationsByNinetyDegreesAreTransposeAndFlip)
{
    // Unequal sides make a missing swap of width and height visible. Both are constants, so the
    // lambdas below may use their values without capturing them.
    const int W = 7, H = 4;
    TImageWindow* w = Open(W, H, "r");
    ASSERT_NE(w, nullptr);
    // The top left pixel of the result is Value(0, 3) = 3001, the bottom left one of the source.
    ASSERT_TRUE(Trigger(w, "actionRotate_90_Deg_Clockwise"));
    TImage* right = Newest()->Image();
    EXPECT_EQ(right->GetName(), "Rotated Right r");
    ASSERT_EQ(right->Width(), H);
    ASSERT_EQ(right->Height(), W);
    // Clockwise: the transposed image with its columns reversed.
    ExpectPixels(*right, [](int x, int y) { return Value(y, H - 1 - x); });
    // Run on the source again, not on the image just turned. Its top left pixel is Value(6, 0) =
    // 7, the top right one of the source.
    ASSERT_TRUE(Trigger(w, "actionRotate_90_Deg_Counter_Clockwise"));
    TImage* left = Newest()->Image();
    EXPECT_EQ(left->GetName(), "Rotated Left r");
    ExpectPixels(*left, [](int x, int y) { return Value(W - 1 - y, x); });
}

TEST_F(GeometryCommandTest, FlipsWithASelectionMirrorOnlyThatPartAndLeaveTheSource)
{
    TImageWindow* w = Open(20, 10, "f");
    ASSERT_NE(w, nullptr);
    // Right and bottom are exclusive: the selection covers columns 3 to 7 and rows 2 to 5, which
    // makes the results 5 x 4.
    w->SetCurrentSelection(new TSelection(TDoubleRect{2.0, 3.0, 6.0, 8.0})); // top, left, bottom, right
    ASSERT_TRUE(Trigger(w, "actionFlip_about_Vertical_Axis"));
    TImage* h = Newest()->Image();
    EXPECT_EQ(h->GetName(), "Mirrored about vertical axis f");
    ASSERT_EQ(h->Width(), 5);
    ASSERT_EQ(h->Height(), 4);
    // Column 0 of the result reads source column 7, so its first pixel is Value(7, 2) = 2008.
    ExpectPixels(*h, [](int x, int y) { return Value(3 + 4 - x, 2 + y); });
    ASSERT_TRUE(Trigger(w, "actionFlip_About_Horizontal_Axis"));
    TImage* v = Newest()->Image();
    EXPECT_EQ(v->GetName(), "Mirrored about horizontal axis f");
    // Here the rows run backwards: row 0 reads source row 5, so the first pixel is Value(3, 5) =
    // 5004.
    ExpectPixels(*v, [](int x, int y) { return Value(3 + x, 2 + 3 - y); });
    // The commands put their result in a new image, so the full source must still match its
    // formula.
    ExpectPixels(*w->Image(), &Value);
}

// A selection a command makes (no window of its own) is drawn through the
// window's zoom and origin, over the same pixels as the image.
TEST_F(GeometryCommandTest, SelectionsMadeByCodeFollowTheWindowsZoom)
{
    TImageWindow* w = Open(20, 10, "z");
    ASSERT_NE(w, nullptr);
    w->show();
    w->ZoomAbout(QPoint(0, 0), 3.0);
    const double z = w->Zoom();
    // Guards the checks below, which allow 1 screen pixel. Above a zoom of 1.5 even the shortest
    // distance, the 2 rows to the top edge, is off by more than that if the zoom is ignored.
    ASSERT_GT(z, 1.5);
    auto* s = new TSelection(TDoubleRect{2.0, 3.0, 6.0, 8.0});  // top, left, bottom, right
    w->SetCurrentSelection(s);
    EXPECT_EQ(s->GetWindow(), w);
    const std::array<QPointF, 4> screen = s->ScreenCorners();
    // Corner 0 is the top left one, at column 3 and row 2; corner 2 lies opposite, 5 columns and 4
    // rows away.
    EXPECT_NEAR(screen[0].x(), w->Origin().x() + 3.0 * z, 1.0);
    EXPECT_NEAR(screen[0].y(), w->Origin().y() + 2.0 * z, 1.0);
    EXPECT_NEAR(screen[2].x() - screen[0].x(), 5.0 * z, 1.0);
    EXPECT_NEAR(screen[2].y() - screen[0].y(), 4.0 * z, 1.0);
}

TEST_F(GeometryCommandTest, RotateTakesTheSignedAngleAndZeroOpensNothing)
{
    TImageWindow* w = Open(40, 30, "a");
    ASSERT_NE(w, nullptr);
    const int count = ImageWindowList().size();
    // Zero is accepted as an answer but leaves nothing to turn, so the window count must not
    // change.
    Answer([](QDialog* d) { Type(d, "angle", "0"); });
    ASSERT_TRUE(Trigger(w, "actionRotate"));
    EXPECT_EQ(ImageWindowList().size(), count);

    Answer([](QDialog* d) { Type(d, "angle", "30"); }); // counter-clockwise is preset
    ASSERT_TRUE(Trigger(w, "actionRotate"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    // Works on a copy, so the source in the window stays as it was. Rotate counts clockwise as
    // positive, hence the minus sign for the preset direction. Since the image's own Rotate is the
    // reference, the test pins down the angle and sign the command passes, not the interpolation.
    TImage expected(*w->Image());
    expected.Rotate(-30.0f);
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Rotated a");
    ASSERT_EQ(r->Width(), expected.Width());
    ASSERT_EQ(r->Height(), expected.Height());
    ExpectPixels(*r, [&expected](int x, int y) { return expected.GetPixelValue(x, y); });
    // A 30 degree turn of a 40 x 30 frame needs 40 cos 30 + 30 sin 30 = 49.6 columns.
    EXPECT_NEAR(r->Width(), 40 * std::cos(M_PI / 6) + 30 * std::sin(M_PI / 6), 1.0);
}

TEST_F(GeometryCommandTest, ScaleDialogKeepsTheFieldsInStep)
{
    TImageWindow* w = Open(512, 256, "s");
    ASSERT_NE(w, nullptr);
    std::vector<QString> seen;
    Answer([&seen](QDialog* d) {
        // Reads a field at the moment of the call, so that each entry of seen records the state
        // between two edits.
        auto text = [d](const char* n) { return d->findChild<QLineEdit*>(QLatin1String(n))->text(); };
        // 256 of 512 columns is 50 percent. With the aspect ratio kept the height follows to 50
        // percent, and 256 rows become 128.
        Type(d, "widthInPixels", "256");
        seen = {text("widthInPercent"), text("heightInPercent"), text("heightInPixels")};
        // An edit of the height drives the width in the same way: 150 percent gives 384 rows and
        // 768 columns.
        Type(d, "heightInPercent", "150");
        seen.push_back(text("heightInPixels"));
        seen.push_back(text("widthInPercent"));
        seen.push_back(text("widthInPixels"));
        // Once the fields are unlinked, 128 columns give 25 percent while the height keeps its
        // 150. The image made on OK is therefore 128 x 384.
        d->findChild<QCheckBox*>(QStringLiteral("keepAspectRatio"))->setChecked(false);
        Type(d, "widthInPixels", "128");
        seen.push_back(text("widthInPercent"));
        seen.push_back(text("heightInPercent"));
    });
    ASSERT_TRUE(Trigger(w, "actionScale"));
    const std::vector<QString> expected = {"50", "50", "128", "384", "150", "768", "25", "150"};
    EXPECT_EQ(seen, expected);
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Scaled s");
    EXPECT_EQ(r->Width(), 128);
    EXPECT_EQ(r->Height(), 384);
}

TEST_F(GeometryCommandTest, ScaleRefusesSizesOfNoPixels)
{
    TImageWindow* w = Open(64, 64, "z");
    ASSERT_NE(w, nullptr);
    testsupport::AlertRecorder alerts;
    const int count = ImageWindowList().size();
    // Zero, a negative number, text that is no number, and a size that is positive but too small:
    // 0.1 percent of 64 pixels is 0.064 of a pixel. Each one must raise exactly one alert.
    for (const char* p : {"0", "-20", "abc", "0.1"}) {
        Answer([p](QDialog* d) {
            // Unlinked first, so the bad width is not carried over to the height.
            d->findChild<QCheckBox*>(QStringLiteral("keepAspectRatio"))->setChecked(false);
            Type(d, "widthInPercent", p);
        });
        w->handleCommand('scal');
    }
    EXPECT_EQ(ImageWindowList().size(), count);
    EXPECT_EQ(alerts.Alerts().size(), 4);
}

TEST_F(GeometryCommandTest, PadProposesTwiceTheSizeAndRefusesSmallerSizes)
{
    TImageWindow* w = Open(100, 80, "p");
    ASSERT_NE(w, nullptr);
    QString proposed;
    Answer([&proposed](QDialog* d) {
        proposed = d->findChild<QLineEdit*>("width")->text() + "x" + d->findChild<QLineEdit*>("height")->text();
        EXPECT_TRUE(d->findChild<QRadioButton*>("padWithValue")->isChecked());
        // Only the width is too small, 99 against 100, while the height keeps the proposed 160.
        // One bad side is enough for the refusal.
        d->findChild<QLineEdit*>("width")->setText("99");
    });
    testsupport::AlertRecorder alerts;
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionPad"));
    EXPECT_EQ(proposed, "200x160");
    EXPECT_EQ(ImageWindowList().size(), count);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), "New Dimensions must be greater than the original image dimension");

    // Four extra columns and four extra rows leave a border of 2 on each side, so the source's
    // (0,0) must land on (2,2). Padding with a value is already preset, so no radio button has to
    // be set.
    Answer([](QDialog* d) {
        d->findChild<QLineEdit*>("width")->setText("104");
        d->findChild<QLineEdit*>("height")->setText("84");
        d->findChild<QLineEdit*>("value")->setText("-5");
    });
    ASSERT_TRUE(Trigger(w, "actionPad"));
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Padded p");
    ASSERT_EQ(r->Width(), 104);
    ASSERT_EQ(r->Height(), 84);
    EXPECT_FLOAT_EQ(r->GetPixelValue(0, 0), -5.0f);
    EXPECT_FLOAT_EQ(r->GetPixelValue(2, 2), Value(0, 0)) << "old pixels in the centre";
}

// The padded copy's name is cut to 255 bytes of UTF-8, never inside a
// character: "Padded " and 247 letters are 254 bytes, the next character
// takes two.
TEST_F(GeometryCommandTest, PadCutsALongNameTo255Bytes)
{
    TImageWindow* w = Open(10, 8, "x");
    ASSERT_NE(w, nullptr);
    // The prefix takes 7 bytes, so 247 letters leave exactly one byte free, too little for the
    // next character.
    const QString letters(247, QLatin1Char('b'));
    // The plain t would fit into the free byte. That it is missing from the expected name shows
    // that the cut ends the name and does not skip over a character that is too long.
    w->Image()->SetName(letters + QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    Answer([](QDialog*) {});
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionPad"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    const QString name = Newest()->Image()->GetName();
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_EQ(name, QStringLiteral("Padded ") + letters);
}

TEST_F(GeometryCommandTest, PadWithMeanUsesTheSelectedPart)
{
    TImageWindow* w = Open(100, 80, "m");
    ASSERT_NE(w, nullptr);
    w->SetCurrentSelection(new TSelection(TDoubleRect{10.0, 20.0, 40.0, 60.0})); // 40 x 30
    QString proposed;
    // The proposal is twice the selection's 40 x 30 and not twice the image's size.
    Answer([&proposed](QDialog* d) {
        proposed = d->findChild<QLineEdit*>("width")->text() + "x" + d->findChild<QLineEdit*>("height")->text();
        d->findChild<QRadioButton*>("padWithMean")->setChecked(true);
    });
    ASSERT_TRUE(Trigger(w, "actionPad"));
    EXPECT_EQ(proposed, "80x60");
    TImage* r = Newest()->Image();
    ASSERT_EQ(r->Width(), 80);
    // Mean of 1 + x + 1000 y over x 20..59, y 10..39.
    const double mean = 1.0 + 39.5 + 1000.0 * 24.5;
    // Pixel (0,0) lies in the border, 20 columns wide. The selection's mean is 24540.5 and that of
    // the whole image 39550.5, so the wrong region cannot pass.
    EXPECT_NEAR(r->GetPixelValue(0, 0), mean, 0.01);
}

TEST_F(GeometryCommandTest, RepeatTilesTheImageAndRefusesCountsBelowOne)
{
    TImageWindow* w = Open(5, 3, "t");
    ASSERT_NE(w, nullptr);
    Answer([](QDialog* d) {
        // The first number counts copies across and the second copies down: 3 * 5 = 15 columns and
        // 2 * 3 = 6 rows.
        d->findChild<QLineEdit*>("firstNumber")->setText("3");
        d->findChild<QLineEdit*>("secondNumber")->setText("2");
    });
    ASSERT_TRUE(Trigger(w, "actionRepeat"));
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Repeated t");
    ASSERT_EQ(r->Width(), 15);
    ASSERT_EQ(r->Height(), 6);
    // Pixel (7,4) lies in the second tile of the second row of tiles and must equal Value(2, 1) =
    // 1003.
    ExpectPixels(*r, [](int x, int y) { return Value(x % 5, y % 3); });
    // Created only here, so it counts the alert of the refused command alone.
    testsupport::AlertRecorder alerts;
    const int count = ImageWindowList().size();
    Answer([](QDialog* d) { d->findChild<QLineEdit*>("firstNumber")->setText("0"); });
    w->handleCommand('RePt');
    EXPECT_EQ(ImageWindowList().size(), count);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(GeometryCommandTest, ExtractTakesImagesInEitherOrderAndClampsTheBox)
{
    // Image number i is filled with the value i, so the extracted pixels name the images they were
    // taken from.
    std::vector<float> values;
    for (int i = 1; i <= 10; ++i)
        values.push_back(float(i));
    TImageStack* stack = ShowStack(values, 12, 8, "series.mrc");
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    QString title;
    Answer([&title](QDialog* d) {
        title = d->findChild<QLineEdit*>("title")->text();
        // The numbers are given in reverse; images 3 to 7 must come out in ascending order. They
        // count from 1, as number 3 is the image that holds 3.0.
        d->findChild<QLineEdit*>("z1")->setText("7");
        d->findChild<QLineEdit*>("z2")->setText("3");
        // Past the last column, so the box is cut back to the 12 columns there are. The rows count
        // from 0: starting at 2 leaves 6 of the 8.
        d->findChild<QLineEdit*>("x2")->setText("50");
        d->findChild<QLineEdit*>("y1")->setText("2");
    });
    ASSERT_TRUE(Trigger(w, "actionExtract_Volume_to_New_Stack"));
    // The proposed title drops the .mrc ending of the stack's name.
    EXPECT_EQ(title, "Extracted Stack From series");
    TImageStack* out = Newest()->Image()->GetOwningStack();
    ASSERT_NE(out, nullptr);
    // If the command had opened nothing, Newest would still be the source window; this tells the
    // two apart.
    ASSERT_NE(out, stack);
    ASSERT_EQ(out->GetCount(), 5);
    EXPECT_EQ(out->GetName(), "Extracted Stack From series");
    for (int i = 0; i < 5; ++i) {
        TImage* image = out->GetImage(i);
        EXPECT_EQ(image->Width(), 12);
        EXPECT_EQ(image->Height(), 6);
        EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), float(3 + i));
    }
    // With a selection: every image cut to it, no question.
    SetModalDialogHook([](QDialog* d) {
        ADD_FAILURE() << "unexpected dialog";
        d->reject();
        return int(QDialog::Rejected);
    });
    w->SetCurrentSelection(new TSelection(TDoubleRect{2.0, 3.0, 6.0, 8.0}));
    ASSERT_TRUE(Trigger(w, "actionExtract_Volume_to_New_Stack"));
    TImageStack* cut = Newest()->Image()->GetOwningStack();
    ASSERT_EQ(cut->GetCount(), 10);
    // Without the dialog the stack's name is used whole, ending included.
    EXPECT_EQ(cut->GetName(), "Extracted Stack From series.mrc");
    EXPECT_EQ(cut->GetImage(9)->Width(), 5);
    EXPECT_EQ(cut->GetImage(9)->Height(), 4);
    // The last pixel of the last cut image, which shows that all ten images were cut and kept in
    // order.
    EXPECT_FLOAT_EQ(cut->GetImage(9)->GetPixelValue(4, 3), 10.0f);
    // The selection has to go, or the command would again skip the dialog that the next check
    // needs.
    w->SetCurrentSelection(nullptr);
    testsupport::AlertRecorder alerts;
    // Columns run from 0 to 11, so a start at 12 leaves a box with no columns.
    Answer([](QDialog* d) { d->findChild<QLineEdit*>("x1")->setText("12"); });
    w->handleCommand('ExSt');
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), "Width must be greater than zero");
}

TEST_F(GeometryCommandTest, SectionsAndReciprocalImagesDisableTheGeometryItems)
{
    TImageWindow* w = Open(32, 32, "k");
    ASSERT_NE(w, nullptr);
    // Transforms the image in place, so the same window now shows reciprocal space and its menus
    // must follow.
    w->Image()->FFT();
    for (const char* a : {"actionBin2x2", "actionRotate", "actionScale", "actionPad"})
        EXPECT_FALSE(Reachable(w, a)) << a;
    const int count = ImageWindowList().size();
    w->handleCommand('Bin2'); // by its code anyway: nothing
    EXPECT_EQ(ImageWindowList().size(), count);
}

// ---- calibration

struct FakeRuler : TObject {
    // In pixels, as the dialog shows it; multiplied by scale it is the length in calibrated units.
    float length = 200.0f;
    float scale = 1.0f;
    int unit = 0;
    // The kind is what marks the object as a ruler for code that sees only a TObject.
    FakeRuler() { SetType(kRulerKind); }
};

void InstallFakeRulers()
{
    // The window code reaches rulers only through these functions, so a plain struct can take a
    // ruler's place. The casts are unchecked and hold because FakeRuler is the only object with
    // the ruler kind that these tests add. TearDown puts empty access back.
    TRulerAccess access;
    access.length = [](TObject* o) { return static_cast<FakeRuler*>(o)->length; };
    access.setCalibration = [](TObject* o, float s, int u) {
        static_cast<FakeRuler*>(o)->scale = s;
        static_cast<FakeRuler*>(o)->unit = u;
    };
    SetRulerAccess(access);
}

TEST_F(GeometryCommandTest, CalibrateFromARulerSetsImageAndRuler)
{
    InstallFakeRulers();
    TImageWindow* w = Open(64, 64, "c");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Reachable(w, "actionCalibrate")) << "no ruler selected";
    w->handleCommand('clbr'); // no ruler: nothing, no bad cast
    auto* ruler = new FakeRuler;
    w->AddDisplayObject(ruler);
    w->doCommandSelectAll(); // the user picks the ruler
    // Collects the fields in the order they are read: four at the start, two after the valid
    // length and one after the ignored length.
    QStringList shown;
    Answer([&shown](QDialog* d) {
        for (const char* n : {"calibratedLength", "inverseCalibratedLength", "calibration"})
            shown << d->findChild<QLineEdit*>(QLatin1String(n))->text();
        shown << d->findChild<QLabel*>("lengthInPixels")->text();
        EXPECT_TRUE(d->findChild<QRadioButton*>("pixel")->isChecked());
        // 50 units over 200 pixels give a calibration of 0.25 per pixel, and the inverse length
        // becomes 1 / 50 = 0.02. Before this edit they were 1 and 1 / 200 = 0.005.
        Type(d, "calibratedLength", "50");
        shown << d->findChild<QLineEdit*>("inverseCalibratedLength")->text()
              << d->findChild<QLineEdit*>("calibration")->text();
        // The field shows -3 when OK is pressed, yet the last valid length counts and the scale
        // stays 0.25.
        Type(d, "calibratedLength", "-3"); // ignored
        shown << d->findChild<QLineEdit*>("calibration")->text();
        d->findChild<QRadioButton*>("nanometer")->setChecked(true);
    });
    ASSERT_TRUE(Trigger(w, "actionCalibrate"));
    EXPECT_EQ(shown, QStringList({"200", "0.005", "1", "200", "0.02", "0.25", "0.25"}));
    EXPECT_FLOAT_EQ(w->Image()->XScale(), 0.25f);
    EXPECT_FLOAT_EQ(w->Image()->YScale(), 0.25f);
    EXPECT_EQ(w->Image()->GetCalibrationUnit(), 2);
    // 64 pixels of 0.25 nm each.
    EXPECT_FLOAT_EQ(w->Image()->PhysicalWidth(), 16.0f);
    EXPECT_FLOAT_EQ(ruler->scale, 0.25f);
    EXPECT_EQ(ruler->unit, 2);
    EXPECT_NEAR(ruler->length * ruler->scale, 50.0f, 1e-4) << "the ruler now reports 50 nm";
}

TEST_F(GeometryCommandTest, CalibratingShowsTheImageInTheControlWindow)
{
    InstallFakeRulers();
    TImageWindow* w = Open(64, 64, "k");
    ASSERT_NE(w, nullptr);
    auto* ruler = new FakeRuler;
    w->AddDisplayObject(ruler);
    w->doCommandSelectAll();
    TImageControlWindow control;
    TImageControlWindow* saved = gImageControlWindow;
    // The command finds the control window through this global, so a local window can show whether
    // the command reported the image to it.
    gImageControlWindow = &control;
    ASSERT_EQ(control.Target(), nullptr);
    Answer([](QDialog* d) { Type(d, "calibratedLength", "50"); });
    ASSERT_TRUE(Trigger(w, "actionCalibrate"));
    ASSERT_NE(control.Target(), nullptr);
    // Compared by identity, so another image of the same size would not pass.
    EXPECT_EQ(control.Target()->Identity(), w->Image());
    gImageControlWindow = saved;
}

TEST_F(GeometryCommandTest, CalibrationKeepsFullPrecisionAndUneditedScales)
{
    InstallFakeRulers();
    TImageWindow* w = Open(64, 64, "q");
    ASSERT_NE(w, nullptr);
    auto* ruler = new FakeRuler;
    // 3 / 7 has no short decimal form. The field can show only something like 0.4286, so a scale
    // read back from the text would differ from the exact quotient.
    ruler->length = 7.0f;
    w->AddDisplayObject(ruler);
    w->doCommandSelectAll(); // the user picks the ruler
    Answer([](QDialog* d) { Type(d, "calibratedLength", "3"); });
    ASSERT_TRUE(Trigger(w, "actionCalibrate"));
    // Compared with EXPECT_EQ, bit for bit, since the tolerance of a float comparison is not
    // wanted where precision is the subject.
    EXPECT_EQ(w->Image()->XScale(), float(3.0 / 7.0)) << "not the 4 digits the field shows";
    // OK without a typed length keeps a scale the fields cannot show exactly.
    w->Image()->SetScale(0.123456789f, 0.123456789f);
    // Only the unit changes. No length is typed, so no textEdited arrives and the scale must not
    // be recomputed from the rounded text.
    Answer([](QDialog* d) { d->findChild<QRadioButton*>("angstrom")->setChecked(true); });
    ASSERT_TRUE(Trigger(w, "actionCalibrate"));
    EXPECT_EQ(w->Image()->XScale(), 0.123456789f);
    EXPECT_EQ(w->Image()->GetCalibrationUnit(), 1);
}

// ---- statistics and averages

TEST_F(GeometryCommandTest, StatisticsReportsGoToTheLog)
{
    // Indexed as [y][x]. The 9 appears twice, at (2,0) and (1,2), and the report must name the one
    // met first in row order.
    const float values[3][4] = {{1, 0, 9, 2}, {3, -4, 5, 6}, {7, 9, 8, 1}};
    TImageWindow* w = Open(4, 3, "s", [&values](int x, int y) { return values[y][x]; });
    ASSERT_NE(w, nullptr);
    // Each report brings the log forward, where it is read.
    static int logsShown = 0;
    logsShown = 0;
    SetShowLogHandler([] { ++logsShown; });
    ASSERT_TRUE(Trigger(w, "actionMin_and_Max"));
    ASSERT_EQ(gLogLines.size(), 1);
    EXPECT_EQ(logsShown, 1);
    EXPECT_EQ(gLogLines.back(), "Min = -4.000000 at (1,1)\nMax = 9.000000 at (2,0)\n");
    // In a flat image each pixel is both minimum and maximum, so both are reported at the first
    // one. The sum is 100 * 100 * 2 = 20000.
    TImageWindow* flat = Open(100, 100, "two", [](int, int) { return 2.0f; });
    ASSERT_TRUE(Trigger(flat, "actionStatisticsAll"));
    EXPECT_EQ(gLogLines.back(), "Min = 2.000000 at (0,0)\nMax = 2.000000 at (0,0)\nMean = 2.000000\n"
                                "Stdv = 0.00\nSum = 20000.00\n");
    ASSERT_TRUE(Trigger(w, "actionMean_and_Std_Dev"));
    // Mean 47/12; population deviation from the values themselves.
    double mean = 0.0, sq = 0.0;
    for (const auto& row : values)
        for (float v : row)
            mean += v / 12.0;
    for (const auto& row : values)
        for (float v : row)
            sq += (v - mean) * (v - mean) / 12.0;
    // The mean is narrowed to float before it is printed, because rounding to single precision can
    // change the six decimals compared here.
    EXPECT_EQ(gLogLines.back(), QString::asprintf("Mean = %f\nStdv = %.2f\n", float(mean), std::sqrt(sq)));
    EXPECT_EQ(logsShown, 3);
    // The counter belongs to this test alone, so its handler is removed here.
    SetShowLogHandler(nullptr);
}

TEST_F(GeometryCommandTest, StackAverageIsTheMeanAndRefusesUnequalSizes)
{
    // The mean is (1 + 2 + 6) / 3 = 3 while the middle value is 2, so the two cannot be confused.
    ShowStack({1.0f, 2.0f, 6.0f}, 8, 6, "trio");
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(w, "actionCreate_Average_of_Stack"));
    TImage* a = Newest()->Image();
    EXPECT_EQ(a->GetName(), "Average Image From trio");
    ExpectPixels(*a, [](int, int) { return 3.0f; });
    // Not offered for a plain image; its code does nothing there.
    TImageWindow* plain = Open(8, 6, "plain");
    EXPECT_FALSE(Reachable(plain, "actionCreate_Average_of_Stack"));
    const int count = ImageWindowList().size();
    plain->handleCommand('SckA');
    EXPECT_EQ(ImageWindowList().size(), count);
}

TEST_F(GeometryCommandTest, RadialAveragesOfAnImageOfR)
{
    const int N = 64;
    // Each pixel holds its distance from the centre (32,32). Averaging over a ring changes such an
    // image very little, which gives the expected profile without a second implementation.
    TImageWindow* w = Open(N, N, "r", [](int x, int y) { return float(std::hypot(x - N / 2, y - N / 2)); });
    ASSERT_NE(w, nullptr);
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "action2D_Image_Split_Plane"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* split = Newest()->Image();
    EXPECT_EQ(split->GetName(), "2D Split Plane Rotational Average of r");
    for (int x = 0; x < 32; ++x)
        EXPECT_FLOAT_EQ(split->GetPixelValue(x, 5), w->Image()->GetPixelValue(x, 5)) << "left half kept";
    // The right half holds the profile of f = r, close to r itself.
    EXPECT_NEAR(split->GetPixelValue(50, 40), std::hypot(18.0, 8.0), 0.3);
    // The corner is about 44.6 from the centre and the profile ends at 31, so there is nothing to
    // fill in.
    EXPECT_FLOAT_EQ(split->GetPixelValue(63, 0), 0.0f) << "beyond width/2 - 1";
    ASSERT_TRUE(Trigger(w, "action2D_Image"));
    TImage* filled = Newest()->Image();
    EXPECT_EQ(filled->GetName(), "Rotational Average of r");
    // 22 columns left of the centre and on its row, hence a radius of 22. The left half is filled
    // from the profile here as well.
    EXPECT_NEAR(filled->GetPixelValue(10, 32), 22.0, 0.3);
}

TEST_F(GeometryCommandTest, OneDimensionalAverageOfAWideImage)
{
    // The menu wants a square region; the code averages any real image.
    InstallPlotWindows();
    // The centre is (100,50), half of each side, as the unequal width and height require.
    TImageWindow* w = Open(200, 100, "wide", [](int x, int y) { return float(std::hypot(x - 100, y - 50)); });
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Reachable(w, "action1D_Image"));
    w->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 100.0, 100.0}));
    EXPECT_TRUE(Reachable(w, "action1D_Image")) << "a square selection makes it reachable";
    // Cleared so that the command measures the whole 200 x 100 image. The menu item is blocked
    // again then, which is why the command is sent by its code.
    w->SetCurrentSelection(nullptr);
    ASSERT_TRUE(w->handleCommand('az1d'));
    TGraphWindow* graph = nullptr;
    // The plot is looked up in the list of all windows; qobject_cast gives null for the other
    // kinds, and the last plot found is kept.
    for (TWindow* each : gWindowList)
        if (auto* g = qobject_cast<TGraphWindow*>(each))
            graph = g;
    ASSERT_NE(graph, nullptr) << "the profile opens as a plot";
    // Owns the plot window from here on, so it is deleted even when a later ASSERT leaves the test
    // early.
    const std::unique_ptr<TGraphWindow> closeAfter(graph);
    EXPECT_TRUE(graph->windowTitle().endsWith(QLatin1String("1D Rotational Average of wide")))
        << graph->windowTitle().toStdString();
    const TImage* profile = graph->Image();
    // One entry for each radius up to half the width, 200 / 2.
    ASSERT_EQ(profile->Width(), 100);
    ASSERT_EQ(profile->Height(), 1);
    // The mean of r over each ring of rounded radius k is close to k; the
    // centre pixel is 0 and not counted; past half the height nothing is.
    EXPECT_FLOAT_EQ(profile->GetPixelValue(0, 0), 0.0f);
    for (int k = 1; k < 50; ++k)
        EXPECT_NEAR(profile->GetPixelValue(k, 0), k, 0.3) << k;
    for (int k = 50; k < 100; ++k)
        EXPECT_FLOAT_EQ(profile->GetPixelValue(k, 0), 0.0f) << k;
}

TEST_F(GeometryCommandTest, OneDimensionalAverageTitleIsCutTo255Bytes)
{
    InstallPlotWindows();
    // Two-byte characters: the cut falls inside none of them.
    const QString longName(200, QChar(0x00E9));
    TImageWindow* w = Open(16, 16, longName);
    ASSERT_NE(w, nullptr);
    // A 16 x 16 image is square, so the menu item can be reached without a selection.
    ASSERT_TRUE(Trigger(w, "action1D_Image"));
    TGraphWindow* graph = nullptr;
    for (TWindow* each : gWindowList)
        if (auto* g = qobject_cast<TGraphWindow*>(each))
            graph = g;
    ASSERT_NE(graph, nullptr);
    const std::unique_ptr<TGraphWindow> closeAfter(graph);
    const QString prefix = QStringLiteral("1D Rotational Average of ");
    const QString title = graph->Image()->GetName();
    // The prefix is plain ASCII, so its 25 characters are 25 bytes. That leaves 230 bytes, or 115
    // characters of two bytes, and a title of exactly 255 bytes.
    EXPECT_EQ(title, prefix + QString(int(255 - prefix.size()) / 2, QChar(0x00E9)));
    EXPECT_LE(title.toUtf8().size(), 255);
}

TEST_F(GeometryCommandTest, StatisticsCodesMeasureATransformByItsModuli)
{
    // Moduli 5, 13, 0, 10, 25, 1: pairs of (re, im) the test knows the length of.
    const float re[6] = {3, 5, 0, 6, -7, 1}, im[6] = {4, -12, 0, 8, 24, 0};
    std::vector<float> r(re, re + 6), i(im, im + 6);
    TImage realPart(3, 2, kPixelFloat32, r.data()), imaginaryPart(3, 2, kPixelFloat32, i.data());
    // The real parts alone would give -7 as the minimum and 6 as the maximum, so a report that
    // ignored the imaginary parts would fail.
    auto* spectrum = new TImage(realPart, imaginaryPart);
    // Marks the image as a transform before it is displayed, so the window treats it as one from
    // the start.
    spectrum->SetRealSpace(false);
    spectrum->SetName("spectrum");
    spectrum->Display();
    auto* w = spectrum->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Reachable(w, "actionMin_and_Max")) << "the menu keeps to real space";
    ASSERT_TRUE(w->handleCommand('mnmx'));
    ASSERT_EQ(gLogLines.size(), 1) << "the code still reports";
    // Index 2 of a row-major image 3 wide is (2,0), and index 4, where the modulus is 25, is
    // (1,1).
    EXPECT_EQ(gLogLines.back(), "Min = 0.000000 at (2,0)\nMax = 25.000000 at (1,1)\n");
    // 54 / 6 = 9, with a population deviation of about 8.50.
    const double mean = (5 + 13 + 0 + 10 + 25 + 1) / 6.0;
    double squares = 0.0;
    for (double m : {5, 13, 0, 10, 25, 1})
        squares += (m - mean) * (m - mean) / 6.0;
    ASSERT_TRUE(w->handleCommand('mndv'));
    EXPECT_EQ(gLogLines.back(), QString::asprintf("Mean = %f\nStdv = %.2f\n", float(mean), std::sqrt(squares)));
    ASSERT_TRUE(w->handleCommand('stat'));
    EXPECT_TRUE(gLogLines.back().endsWith(QStringLiteral("Sum = 54.00\n"))) << gLogLines.back().toStdString();
}

// ---- annular and Gaussian filters

TEST_F(GeometryCommandTest, MaskDialogsProposeTheirDefaultsAndFiltersTakeReciprocalPixels)
{
    const int N = 512;
    TImageWindow* w = Open(N, N, "m", [](int x, int y) { return float(std::sin(0.2 * x) * std::cos(0.05 * y) + 3.0); });
    ASSERT_NE(w, nullptr);
    QStringList shown;
    // Only reads what the dialog proposes; Answer then accepts it unchanged. The radius is an
    // eighth of the image's side and the two sizes are half of it.
    Answer([&shown](QDialog* d) {
        shown << d->windowTitle() << d->findChild<QLineEdit*>("radius")->text()
              << d->findChild<QLabel*>("unit")->text() << d->findChild<QLabel*>("width")->text()
              << d->findChild<QLabel*>("height")->text();
    });
    ASSERT_TRUE(Trigger(w, "actionAnnular_High_Pass_Filter"));
    EXPECT_EQ(shown, QStringList({"Annular High Pass Filter", "64", "Pixels", "256", "256"}));
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Annular High Pass Filtered m");
    TImage expected(*w->Image());
    // One frequency pixel is 10 / N, so a radius of 64 becomes 640 / 512 = 1.25. The image's own
    // filter is the reference, which makes this a check of the arguments the command passes.
    expected.AnnularHighPassFilter(640.0f / N, 0, false); // 64 frequency pixels, no soft edge
    ExpectPixels(*r, [&expected](int x, int y) { return expected.GetPixelValue(x, y); });
    double mean = 0.0;
    // Takes every fourth pixel in each direction, 128 * 128 samples, which is enough to see
    // whether the constant 3 is gone.
    for (int y = 0; y < N; y += 4)
        for (int x = 0; x < N; x += 4)
            mean += r->GetPixelValue(x, y) / double((N / 4) * (N / 4));
    EXPECT_NEAR(mean, 0.0, 0.05) << "a high pass removes the mean of 3";

    // Soft edge 2.7 is taken as 2 pixels.
    Answer([](QDialog* d) {
        d->findChild<QCheckBox*>("useSoftEdge")->setChecked(true);
        d->findChild<QLineEdit*>("edgeWidth")->setText("2.7");
    });
    ASSERT_TRUE(Trigger(w, "actionAnnular_Low_Pass_Filter"));
    TImage low(*w->Image());
    // The edge is a whole number of pixels, so the fraction typed above is dropped and not rounded
    // up to 3.
    low.AnnularLowPassFilter(640.0f / N, 2);
    EXPECT_EQ(Newest()->Image()->GetName(), "Annular Low Pass Filtered m");
    ExpectPixels(*Newest()->Image(), [&low](int x, int y) { return low.GetPixelValue(x, y); });
}

// The radius the dialog shows in pixels is a radius in frequency pixels: two
// cosines 20 and 60 periods across a 256 image against the default radius 32.
TEST_F(GeometryCommandTest, MaskFiltersCutAtTheRadiusInFrequencyPixels)
{
    const int N = 256;
    // A whole number of periods across N puts each wave on a single frequency, so a filter passes
    // or removes it entirely and nothing leaks to its neighbours.
    auto wave = [N](int x, double periods) { return std::cos(2.0 * M_PI * periods * x / N); };
    TImageWindow* w = Open(N, N, "two waves", [&](int x, int) { return float(3.0 + wave(x, 20) + wave(x, 60)); });
    ASSERT_NE(w, nullptr);
    // Accepts the proposed radius, 256 / 8 = 32, which lies between the two waves.
    Answer({});
    struct Case {
        const char* action;
        double mean, slow, fast; // what is left of the mean of 3 and of each wave
    } cases[] = {
        {"actionAnnular_Low_Pass_Filter", 3.0, 1.0, 0.0},
        {"actionAnnular_High_Pass_Filter", 0.0, 0.0, 1.0},
        // exp(-k^2 / sigma^2) with sigma 32
        {"actionGaussian_Low_Pass_Filter", 3.0, std::exp(-std::pow(20.0 / 32, 2)), std::exp(-std::pow(60.0 / 32, 2))},
    };
    // The Gaussian case keeps about 0.68 of the slow wave and 0.03 of the fast one; the annular
    // ones keep a wave whole or not at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(Trigger(w, c.action));
        const TImage* r = Newest()->Image();
        // Makes sure a new image was opened, since the formula has to be checked against the
        // result and not the source.
        ASSERT_NE(r, w->Image());
        // One row is enough because the waves do not depend on y. Steps of 7 meet the waves at
        // many different phases.
        for (int x = 0; x < N; x += 7)
            ASSERT_NEAR(r->GetPixelValue(x, 5), c.mean + c.slow * wave(x, 20) + c.fast * wave(x, 60), 1e-3) << x;
    }
}

// The filters of a power spectrum's window weight its values where they are:
// zero frequency at the centre, frequencies of a pixel-calibrated 32-wide
// image stepped by 10 / 32, the radius taken as entered.
TEST_F(GeometryCommandTest, MaskFiltersWeightAPowerSpectrumWhereItIs)
{
    const int N = 32;
    // Two waves and a ramp spread power over many frequencies, so the weights are tested on more
    // than a few isolated peaks.
    TImageWindow* w = Open(N, N, "m", [](int x, int y) { return float(std::cos(0.9 * x) + std::sin(1.7 * y) + 0.05 * x * y); });
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(w, "actionPower_Spectrum"));
    TImageWindow* spectrum = Newest();
    ASSERT_NE(spectrum, w);
    const TImage& ps = *spectrum->Image();
    // Squared distance from zero frequency at (16,16). Pixel (20,16) is 4 steps away: 4 * 10 / 32
    // = 1.25, squared 1.5625.
    auto k2 = [N](int x, int y) { return std::pow(10.0 * (x - N / 2) / N, 2) + std::pow(10.0 * (y - N / 2) / N, 2); };
    Answer([](QDialog* d) { Type(d, "radius", "2"); });
    ASSERT_TRUE(Trigger(spectrum, "actionGaussian_Low_Pass_Filter"));
    const TImage* g = Newest()->Image();
    ASSERT_NE(g, &ps);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double p = ps.GetPixelValue(x, y);
            // The divisor 4 is the square of the typed radius 2, so pixel (20,16) keeps
            // exp(-1.5625 / 4), about 0.68. The tolerance grows with the value, as powers differ
            // widely, and has a small floor for those near zero.
            ASSERT_NEAR(g->GetPixelValue(x, y), p * std::exp(-k2(x, y) / 4), 1e-5 * std::fabs(p) + 1e-6) << x << "," << y;
        }
    // The same hook answers again with radius 2. Pixel (20,16) at 1.25 is set to zero, while
    // (23,16) at about 2.19 keeps its value unchanged.
    ASSERT_TRUE(Trigger(spectrum, "actionAnnular_High_Pass_Filter"));
    ExpectPixels(*Newest()->Image(), [&](int x, int y) { return k2(x, y) < 4 ? 0.0f : ps.GetPixelValue(x, y); });
}

// The geometry forms set their fields in 8 points inside 10-point containers;
// the Fourier mask forms theirs in 9 points.
TEST_F(GeometryCommandTest, DialogFormsSetTheirFontSizes)
{
    TImageWindow* w = Open(64, 64, "fonts");
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* action;
        int container, field;
    };
    const Case cases[] = {
        {"actionScale", 10, 8},
        {"actionRotate", 10, 8},
        {"actionPad", 10, 8},
        {"actionAnnular_Low_Pass_Filter", 10, 9},
        {"actionGaussian_High_Pass_Filter", 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Zero is no valid point size, so a form that lacks one of these widgets fails the
        // comparison and is not skipped.
        int container = 0, edit = 0, label = 0, buttons = 0;
        SetModalDialogHook([&](QDialog* d) {
            container = d->font().pointSize();
            // Without a name findChild returns one line edit of the form, which stands for the
            // fields in general.
            if (auto* e = d->findChild<QLineEdit*>())
                edit = e->font().pointSize();
            if (auto* l = d->findChild<QLabel*>())
                label = l->font().pointSize();
            if (auto* b = d->findChild<QWidget*>(QStringLiteral("buttonBox")))
                buttons = b->font().pointSize();
            // The hook only reads the fonts and reports a cancel, so the command ends without a
            // new window.
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(Trigger(w, c.action));
        EXPECT_EQ(container, c.container);
        EXPECT_EQ(edit, c.field);
        EXPECT_EQ(label, c.field);
        EXPECT_EQ(buttons, c.field);
    }
}

TEST_F(GeometryCommandTest, MaskDialogsShowTheSelectionsHalfSizeAndRefuseRadiiOfZero)
{
    TImageWindow* w = Open(256, 256, "g");
    ASSERT_NE(w, nullptr);
    // The selection is 100 x 100, so the size shown is 50, while the radius is still proposed from
    // the image: 256 / 8 = 32.
    w->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 100.0, 100.0}));
    QStringList shown;
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([&shown](QDialog* d) {
        shown << d->findChild<QLineEdit*>("radius")->text() << d->findChild<QLabel*>("width")->text();
        d->findChild<QLineEdit*>("radius")->setText("0");
        d->accept(); // refused: stays open
        // A refused OK leaves the result at Rejected. The dialog is then closed with reject, or it
        // would stay open.
        EXPECT_EQ(d->result(), int(QDialog::Rejected));
        d->reject();
        return int(QDialog::Rejected);
    });
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionGaussian_Low_Pass_Filter"));
    EXPECT_EQ(shown, QStringList({"32", "50"})) << "radius from the image, half size from the selection";
    EXPECT_EQ(alerts.Alerts(), QStringList({"Improper Value for radius"}));
    EXPECT_EQ(ImageWindowList().size(), count);
}

// ---- correlation and convolution

TEST_F(GeometryCommandTest, CrossCorrelationOfAShiftedImagePeaksAtTheShift)
{
    // Different sizes and signs, so that swapped axes or a reversed direction give a different
    // peak.
    const int N = 64, sx = 5, sy = -3;
    // Returns a function that holds its own copies of the centre, since it is called after blob
    // has returned. The second, smaller spot makes the pattern lopsided, so a turned copy does not
    // match as well as a shifted one.
    auto blob = [](double cx, double cy) {
        return [cx, cy](int x, int y) {
            return float(std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 18.0)
                         + 0.5 * std::exp(-((x - cx - 9) * (x - cx - 9) + (y - cy + 4) * (y - cy + 4)) / 8.0));
        };
    };
    TImageWindow* a = Open(N, N, "A", blob(30, 30));
    // Drawn with its centre moved by the shift, and left without a name to see what the title puts
    // in its place.
    TImageWindow* b = Open(N, N, "", blob(30 + sx, 30 + sy));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Answer([](QDialog* d) {
        // Both open images are offered, in the order they were opened, so index 1 is B.
        auto* second = d->findChild<QComboBox*>("secondImage");
        EXPECT_EQ(d->findChild<QComboBox*>("firstImage")->count(), 2);
        second->setCurrentIndex(1);
    });
    // Started from A's window: A is preset as the first image.
    ASSERT_TRUE(Trigger(a, "actionCross_Correlation"));
    TImage* c = Newest()->Image();
    EXPECT_EQ(c->GetName(), "Correlation of A with untitled");
    ASSERT_EQ(gLogLines.size(), 1);
    // B moved by (sx, sy) puts the peak at (W/2 + sx, H/2 - sy); the shown
    // result has its rows reversed. The log gives the displacement of B
    // relative to A: (sx, sy).
    int x = 0, y = 0;
    c->GetArray()->FindMaximum(&x, &y);
    // With these numbers the peak is at x = 32 + 5 = 37 and, after the rows are reversed, at y =
    // 63 - 35 = 28.
    EXPECT_EQ(x, N / 2 + sx);
    EXPECT_EQ(y, N - 1 - (N / 2 - sy));
    // Same content, only moved: no rotation.
    EXPECT_EQ(gLogLines.front(), QString::asprintf("Shift between images: %d, %d , Rotation: 0.00\n", sx, sy));
}

TEST_F(GeometryCommandTest, ConvolutionWithADeltaIsTheIdentity)
{
    const int N = 32;
    TImageWindow* a = Open(N, N, "img", [](int x, int y) { return float(std::sin(0.3 * x) + 0.1 * y); });
    // A single 1 at (16,16). Convolving with it only moves the image by the position of the 1,
    // which must count as the origin if the image is to stay in place.
    TImageWindow* d = Open(N, N, "delta", [](int x, int y) { return x == N / 2 && y == N / 2 ? 1.0f : 0.0f; });
    ASSERT_NE(a, nullptr);
    ASSERT_NE(d, nullptr);
    bool noiseHidden = false;
    int pointSize = 0;
    Answer([&noiseHidden, &pointSize](QDialog* dialog) {
        // isHidden and not isVisible: a child of a dialog that is not on screen is never visible,
        // whereas isHidden tells whether the field itself was hidden.
        noiseHidden = dialog->findChild<QWidget*>("noise")->isHidden();
        pointSize = dialog->findChild<QWidget*>("firstImage")->font().pointSize();
        dialog->findChild<QComboBox*>("secondImage")->setCurrentIndex(1);
        // Makes the centre of the second image the origin; without it the result would come out
        // moved by half the image's size.
        dialog->findChild<QCheckBox*>("shiftCenter")->setChecked(true);
    });
    ASSERT_TRUE(Trigger(a, "actionConvolute"));
    EXPECT_TRUE(noiseHidden);
    EXPECT_EQ(pointSize, 8);
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Convoluted img");
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            ASSERT_NEAR(r->GetPixelValue(x, y), a->Image()->GetPixelValue(x, y), 1e-4) << x << "," << y;
}

TEST_F(GeometryCommandTest, DeconvolutionPresetsLambdaAndRefusesZero)
{
    TImageWindow* a = Open(16, 16, "img");
    ASSERT_NE(a, nullptr);
    QString lambda;
    testsupport::AlertRecorder alerts;
    // Counts how often the hook ran, to show that the question is asked once and does not return
    // after the cancel.
    int attempts = 0;
    SetModalDialogHook([&](QDialog* d) {
        lambda = d->findChild<QLineEdit*>("lambda")->text();
        d->findChild<QLineEdit*>("lambda")->setText("0");
        d->accept(); // refused: the dialog stays open
        ++attempts;
        // OK was refused because of the zero, so the result has not changed to Accepted; the
        // reject below then ends the dialog.
        EXPECT_EQ(d->result(), int(QDialog::Rejected));
        d->reject();
        return int(QDialog::Rejected);
    });
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(a, "actionDeconvolute"));
    EXPECT_EQ(lambda, "0.01");
    EXPECT_EQ(attempts, 1);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), "Improper Value for lambda");
    EXPECT_EQ(ImageWindowList().size(), count);
}

TEST_F(GeometryCommandTest, TwoImageChoosersLeaveOutSectionsAndComplexImagesDisableTheItems)
{
    TImageWindow* w = Open(16, 16, "x");
    ASSERT_NE(w, nullptr);
    // Transforms the image in place and leaves it complex, which rules it out for the commands
    // that take two images.
    w->Image()->FFT();
    EXPECT_FALSE(Reachable(w, "actionCross_Correlation"));
    const int count = ImageWindowList().size();
    // The codes re-check the rule: nothing for a complex image.
    w->handleCommand('ccrl');
    w->handleCommand('PCor');
    w->handleCommand('tmpl');
    EXPECT_EQ(ImageWindowList().size(), count);
}

TEST_F(GeometryCommandTest, AutoCorrelationOfAStackInMemoryNamesTheStack)
{
    // Flat images with different values, so that only a normalised result can be 1 for both.
    ShowStack({1.0f, 2.0f}, 16, 16, "pair");
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    // Started on the first image, yet the command has to process the whole stack and give one
    // result for each image.
    ASSERT_TRUE(Trigger(w, "actionAuto_Correlation"));
    TImageStack* out = Newest()->Image()->GetOwningStack();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetName(), "AutoCorrelation Function of pair");
    ASSERT_EQ(out->GetCount(), 2);
    // The normalised autocorrelation of a constant is 1 at every lag.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(out->GetImage(i)->GetPixelValue(3, 4), 1.0, 1e-5);
}

} // namespace
