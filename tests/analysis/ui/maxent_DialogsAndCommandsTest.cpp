// The maximum-entropy dialogs (what typing selects, what OK keeps and
// refuses, the microscope choices) and the two commands reached from an
// image window's menu and codes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <cmath>

#include "analysis/maxent/MaxEntDeconvolution.h"
#include "analysis/ui/AnalysisWindows.h"
#include "support/TabOrder.h"
#include "analysis/ui/maxent/MaxEntParameters.h"
#include "analysis/ui/maxent/TMaximumEntropyDeconvolutionDialog.h"
#include "analysis/ui/maxent/TWPOMaximumEntropyDeconvolutionDialog.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/MaxEntCommandSeam.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/MicroscopeList.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "overlays/selections/TSelection.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace maxent_dialogs_test {

// Builds an n by n image with a background of 1 and two Gaussian spots, a full one at (20, 24) and
// one of half height at (40, 12). At n = 64 both centres are inside; at n = 32 the second lies
// past the right edge, so only its faint tail adds to the data. The caller receives a new image,
// which each test here hands to a TImageWindow.
TImage* Spotty(int n)
{
    auto* image = new TImage(n, n, kPixelFloat32);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            image->SetPixel(x, y, float(1.0 + std::exp(-((x - 20) * (x - 20) + (y - 24) * (y - 24)) / 30.0)
                                        + 0.5 * std::exp(-((x - 40) * (x - 40) + (y - 12) * (y - 12)) / 20.0)));
    // Must follow the last SetPixel, so that nothing the array cached earlier is used for the new
    // pixels.
    image->GetArray()->ResetCaches();
    image->SetName("spots");
    return image;
}

// Global because the log handler is installed as a plain function pointer, which cannot carry a
// fixture. SetUp empties it, and tests that run a command more than once empty it between runs so
// that line counts belong to one run.
QStringList gMaxEntUiLog;
void RecordMaxEntUiLog(const QString& text) { gMaxEntUiLog << text; }

// Both suites share this fixture because the dialogs and commands work on process-wide state: the
// two parameter records, the log handler, the modal dialog hook and the microscope store. SetUp
// saves or replaces that state and TearDown puts it back, so a test may change it freely without
// affecting the next one.
struct TMaxEntUiFixture : public ::testing::Test {
    void SetUp() override
    {
        InstallImageWindows();
        InstallAnalysisWindows();
        // Copies, taken before any test can accept a dialog; TearDown assigns them back through
        // the same accessors.
        fBlur = MaxEntParameters();
        fWPO = WPOMaxEntParameters();
        gMaxEntUiLog.clear();
        SetLogHandler(&RecordMaxEntUiLog);
        fList = {TMicroscopeListEntry{}};
        fList[0].name = "Titan";
        fList[0].voltage = 200;
        fList[0].cs = 1.2f;
        fList[0].focusSpread = 30;
        fList[0].divergence = 0.3f;
        // The default microscope uses other units than the list entry above and the dialog. The
        // weak-phase test shows the factors: cs3 = 0.5e7 appears as 0.5 (divided by 1e7) and
        // divergence 1.0e-4 as 0.1 (times 1000), whereas the entry's cs of 1.2 is shown unchanged.
        fDefault.SetVoltage(300);
        fDefault.cs3 = 0.5e7f;
        fDefault.focus = -250;
        fDefault.focusSpread = 25;
        fDefault.divergence = 1.0e-4f;
        // The store receives the addresses of fixture members, so TearDown has to clear it before
        // the fixture is destroyed.
        SetMicroscopeStore({&fList, &fDefault, nullptr, {}});
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetLogHandler(nullptr);
        SetMicroscopeStore({});
        MaxEntParameters() = fBlur;
        WPOMaxEntParameters() = fWPO;
        // Windows are gathered first and deleted afterwards, since deleting changes the set of
        // top-level widgets. QPointer turns null if deleting one window also destroys another in
        // the list, and deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<TImageWindow*>(w)) {
                t->SetModified(false);
                windows << w;
            }
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
    }
    TMaxEntParameters fBlur;
    TWPOMaxEntParameters fWPO;
    QList<TMicroscopeListEntry> fList;
    TMicroscope fDefault;
};

using MaxEntDialogs = TMaxEntUiFixture;

TEST_F(MaxEntDialogs, TypingSelectsOkChecksAndCancelKeeps)
{
    auto* w = new TImageWindow(Spotty(32));
    TMaxEntParameters record;
    {
        TMaximumEntropyDeconvolutionDialog d(&record, w);
        EXPECT_TRUE(d.findChild<QRadioButton*>("useBlurImage")->isChecked());
        EXPECT_EQ(d.findChild<QLineEdit*>("changeLambda")->text(), QStringLiteral("1e-05"));
        d.findChild<QLineEdit*>("percentage")->setText("5");
        // QLineEdit::setText() does not emit textEdited(), so the test calls the dialog's edit
        // handler itself to stand for typing. That handler is what moves the radio choice.
        d.noisePercentageEdited("5");
        EXPECT_TRUE(d.findChild<QRadioButton*>("noisePercentage")->isChecked());
        d.guassianSigmaEdited("3");
        d.findChild<QLineEdit*>("sigmaBlur")->setText("3");
        EXPECT_TRUE(d.findChild<QRadioButton*>("useGaussianBlur")->isChecked());
        d.findChild<QLineEdit*>("numIterations")->setText("4");
        d.reject();
    }
    // 8 and 1000 are the values of a fresh TMaxEntParameters, so the 3 and 4 typed above stayed in
    // the dialog and never reached the record.
    EXPECT_EQ(record.halfWidth, 8) << "Cancel keeps every value";
    EXPECT_EQ(record.settings.iterations, 1000);
    {
        testsupport::AlertRecorder alerts;
        TMaximumEntropyDeconvolutionDialog d(&record, w);
        // One dialog goes through three attempts: a width of 0 is refused, then a good width with
        // the unreadable "abc" is refused, then all values are good. Each refusal adds exactly one
        // alert and leaves the dialog usable for the next attempt.
        d.guassianSigmaEdited("0");
        d.findChild<QLineEdit*>("sigmaBlur")->setText("0");
        d.accept();
        // A new QDialog already has the result Rejected (0), so this shows that accept() returned
        // without finishing the dialog.
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        d.findChild<QLineEdit*>("sigmaBlur")->setText("3");
        d.findChild<QLineEdit*>("changeLambda")->setText("abc");
        d.accept();
        EXPECT_EQ(alerts.Alerts(), QStringList({"Improper Value for Half-Width at Half Height",
                                                "Improper Value for Size change in Lagrangian Multipliers"}));
        d.findChild<QLineEdit*>("changeLambda")->setText("2e-7");
        d.findChild<QLineEdit*>("numIterations")->setText("4");
        d.accept();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
    }
    // 1 stands for the Gaussian and 0 for a blurring image, as the next test shows from the other
    // side.
    EXPECT_EQ(record.blurSource, 1);
    EXPECT_EQ(record.halfWidth, 3);
    EXPECT_EQ(record.settings.iterations, 4);
    EXPECT_FLOAT_EQ(record.settings.changeLambda, 2e-7f);
    // Reopened: the value last accepted, small as it is.
    TMaximumEntropyDeconvolutionDialog again(&record, w);
    EXPECT_EQ(again.findChild<QLineEdit*>("changeLambda")->text(), QStringLiteral("2e-07"));
}

// An unrelated larger image opened first is not taken as the blur: the
// dialog offers an image that fits in the data, or the Gaussian when none
// does, and refuses a blurring image larger than the data.
TEST_F(MaxEntDialogs, BlurImageMustFitTheData)
{
    auto* pattern = new TImageWindow(new TImage(64, 64, kPixelFloat32));
    auto* source = new TImageWindow(Spotty(32));
    TMaxEntParameters record;
    // The record names the window being deconvolved, so that the dialog can tell it apart from the
    // candidates for the blur.
    record.source = source;
    {
        TMaximumEntropyDeconvolutionDialog d(&record, source);
        EXPECT_TRUE(d.findChild<QRadioButton*>("useGaussianBlur")->isChecked()) << "no other image fits";
    }
    // At 9 x 7 this fits inside the 32 x 32 data, unlike the 64 x 64 pattern, which still comes
    // first in the window list.
    auto* psf = new TImageWindow(new TImage(9, 7, kPixelFloat32));
    psf->Image()->SetPixel(4, 3, 1.0f);
    {
        TMaximumEntropyDeconvolutionDialog d(&record, source);
        EXPECT_TRUE(d.findChild<QRadioButton*>("useBlurImage")->isChecked());
        auto* box = d.findChild<QComboBox*>("blurImage");
        // Box entries follow the order of ImageWindowList(), so an index in one is valid in the
        // other. The lines below rely on this to pick a window.
        EXPECT_EQ(box->currentIndex(), ImageWindowList().indexOf(psf));
        testsupport::AlertRecorder alerts;
        // The oversized image can still be chosen by hand; the size is checked when OK is pressed.
        box->setCurrentIndex(ImageWindowList().indexOf(pattern));
        d.accept();
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        EXPECT_EQ(alerts.Alerts(), QStringList({"The blurring image (64 x 64 pixels) is larger than the image to "
                                                "deconvolve (32 x 32 pixels)"}));
        box->setCurrentIndex(ImageWindowList().indexOf(psf));
        d.accept();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(record.blurSource, 0);
    EXPECT_EQ(record.blurImage, psf);
}

TEST_F(MaxEntDialogs, MicroscopeChoicesOfTheWeakPhaseDialog)
{
    TWPOMaxEntParameters record;
    record.microscope.defocus = 123.0f; // the last accepted value is not shown
    TWPOMaximumEntropyDeconvolutionDialog d(&record, nullptr);
    auto field = [&](const char* name) { return d.findChild<QLineEdit*>(name)->text(); };
    EXPECT_EQ(field("voltage"), QStringLiteral("300"));
    EXPECT_EQ(field("cs"), QStringLiteral("0.5"));
    EXPECT_EQ(field("defocus"), QStringLiteral("-250"));
    EXPECT_EQ(field("delta"), QStringLiteral("25"));
    EXPECT_EQ(field("divergence"), QStringLiteral("0.1"));
    auto* box = d.findChild<QComboBox*>("microscope");
    // The separator counts as an item, which puts Titan at index 2. The assertion stops the test
    // before a wrong index is used.
    ASSERT_EQ(box->count(), 3); // Current, separator, Titan
    box->setCurrentIndex(2);
    EXPECT_EQ(field("voltage"), QStringLiteral("200"));
    EXPECT_EQ(field("cs"), QStringLiteral("1.2"));
    EXPECT_EQ(field("defocus"), QStringLiteral("-250")) << "a known microscope leaves the defocus";
    // Returning to the current microscope loads its defocus again, so the typed -80 gives way to
    // -250.
    d.findChild<QLineEdit*>("defocus")->setText("-80");
    box->setCurrentIndex(0);
    EXPECT_EQ(field("defocus"), QStringLiteral("-250"));
    const QStringList order{"voltage",           "cs",           "defocus",          "delta",
                            "divergence",        "percentage",   "changeLambda",     "numIterations",
                            "numConjugateSteps", "noiseWienerFilter", "noisePercentage", "specifiedNoiseImage",
                            "noiseImage",        "showCTFImage", "displayNoiseImage"};
    // The expected list serves both as the set of fields to look for and as the order in which Tab
    // must reach them.
    EXPECT_EQ(testsupport::TabOrderOf(&d, order), order);
    d.accept();
    // The record takes the values in the units the dialog shows: cs is 0.5 here, not the 0.5e7
    // held by the default microscope.
    EXPECT_FLOAT_EQ(record.microscope.voltage, 300.0f);
    EXPECT_FLOAT_EQ(record.microscope.cs, 0.5f);
}

using MaxEntCommands = TMaxEntUiFixture;

TEST_F(MaxEntCommands, DeconvolutionFromTheMenuShowsItsResults)
{
    auto* w = new TImageWindow(Spotty(64));
    const int before = ImageWindowList().size();
    // The hook answers each modal dialog in place of a user, telling them apart by type. It stays
    // installed until TearDown, so it also serves the two weak-phase runs below, which therefore
    // do 2 iterations each.
    SetModalDialogHook([](QDialog* d) {
        if (auto* m = dynamic_cast<TMaximumEntropyDeconvolutionDialog*>(d)) {
            m->guassianSigmaEdited("2");
            m->findChild<QLineEdit*>("sigmaBlur")->setText("2");
            m->findChild<QLineEdit*>("numIterations")->setText("3");
            m->findChild<QCheckBox*>("displayBlurImage")->setChecked(true);
            m->accept();
        } else if (auto* p = dynamic_cast<TWPOMaximumEntropyDeconvolutionDialog*>(d)) {
            p->findChild<QLineEdit*>("numIterations")->setText("2");
            p->accept();
        } else {
            d->accept(); // the progress window
        }
        return d->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionMax_Entropy_Deconvolution"));
    QStringList titles;
    for (TImageWindow* iw : ImageWindowList())
        if (iw != w)
            titles << iw->Image()->GetName();
    // Three new windows: the deconvolved image, the predicted image and, because displayBlurImage
    // was ticked, the blurring function.
    EXPECT_EQ(ImageWindowList().size(), before + 3);
    EXPECT_TRUE(titles.contains("Deconvoluted Image"));
    EXPECT_TRUE(titles.contains("Predicted Image From Signal"));
    EXPECT_TRUE(titles.contains("Blurring Function"));
    ASSERT_EQ(gMaxEntUiLog.size(), 3) << gMaxEntUiLog.join("|").toStdString();
    EXPECT_TRUE(gMaxEntUiLog.front().startsWith("Iter"));
    // Each line shows the chi^2 of its iteration: the data are at mean 1, so
    // the values are small and must not print as one whole number.
    EXPECT_NE(gMaxEntUiLog[0].section('=', 1), gMaxEntUiLog[2].section('=', 1)) << gMaxEntUiLog.join("|").toStdString();

    // The weak-phase variant needs pixels of known length: through the menu
    // and by its code once the image is calibrated.
    EXPECT_FALSE(testsupport::ItemReachable(w, "actionWPO_MEM_Deconvolution")) << "pixels counted in pixels";
    w->Image()->SetScale(0.5f, 0.5f);
    w->Image()->SetCalibrationUnit(kUnitAngstrom);
    // Counts the result windows by name, because windows from earlier runs stay open and the total
    // would mix them.
    auto potentialMaps = [] {
        int n = 0;
        for (TImageWindow* iw : ImageWindowList())
            n += iw->Image()->GetName() == QLatin1String("Extended Potential Map") ? 1 : 0;
        return n;
    };
    gMaxEntUiLog.clear();
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionWPO_MEM_Deconvolution"));
    EXPECT_EQ(gMaxEntUiLog.size(), 2);
    EXPECT_EQ(potentialMaps(), 1);
    gMaxEntUiLog.clear();
    // The code is a four-character constant, an integer rather than a string. It must start the
    // same run as the menu item: 2 more log lines and a second potential map beside the first.
    EXPECT_TRUE(w->handleCommand('memx'));
    EXPECT_EQ(gMaxEntUiLog.size(), 2);
    EXPECT_EQ(potentialMaps(), 2);
    // Without the analysis layer the item is off.
    SetMaxEntCommands(nullptr, nullptr);
    // An EXPECT rather than an ASSERT, so that the commands are installed again below even if this
    // check fails.
    EXPECT_FALSE(testsupport::ItemReachable(w, "actionMax_Entropy_Deconvolution"));
    InstallAnalysisWindows();
}

// Accepts the deconvolution dialog with its defaults (the progress window too).
void AcceptMaxEntDefaults()
{
    // No field is edited here, so the run uses whatever the shared parameter records hold at that
    // moment.
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return d->result();
    });
}

// One pixel that is not a number is refused before any iteration, named
// where the window shows it (also inside a selection), and nothing opens.
TEST_F(MaxEntCommands, NonFiniteDataAreRefusedWithTheirPlace)
{
    // NaN is tried on the whole image and infinity inside a selection, so both kinds of non-finite
    // value and both ways of choosing the data are covered.
    struct Case {
        float bad;
        bool selection;
    } cases[] = {{std::nanf(""), false}, {INFINITY, true}};
    for (const Case& c : cases) {
        TImage* image = Spotty(64);
        image->SetPixel(9, 4, c.bad);
        image->GetArray()->ResetCaches();
        auto* w = new TImageWindow(image);
        // The selection starts at x = 8, y = 2 and spans 32 x 32 pixels. The bad pixel is at (1,
        // 2) within it, yet the alert must name (9, 4), its place in the whole image.
        if (c.selection)
            w->SetCurrentSelection(new TSelection(TDoubleRect{2.0, 8.0, 34.0, 40.0})); // top, left, bottom, right: square
        // Taken after the window of this case is open, so any difference later could only come
        // from a result window.
        const int before = ImageWindowList().size();
        gMaxEntUiLog.clear();
        testsupport::AlertRecorder alerts;
        AcceptMaxEntDefaults();
        ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionMax_Entropy_Deconvolution"));
        ASSERT_EQ(alerts.Alerts().size(), 1) << c.selection;
        EXPECT_EQ(alerts.Alerts()[0], "The image holds values that are not finite numbers (the first at x = 9, y = 4)");
        EXPECT_EQ(ImageWindowList().size(), before) << "no result is shown";
        EXPECT_TRUE(gMaxEntUiLog.isEmpty()) << gMaxEntUiLog.join("|").toStdString();
        // The window is removed within the loop, so the next case does not start with this image
        // still open.
        w->SetModified(false);
        delete w;
    }
}

// Uniform data are fitted from the start: every iteration reports no
// progress, and the run at the defaults (1000 iterations) ends after the
// limit of such iterations and says so, showing its results.
TEST_F(MaxEntCommands, ARunWithoutProgressEndsAndSaysSo)
{
    auto* image = new TImage(32, 32, kPixelFloat32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image->SetPixel(x, y, 5.0f);
    image->GetArray()->ResetCaches();
    auto* w = new TImageWindow(image);
    MaxEntParameters().settings = TMaxEntSettings{};
    MaxEntParameters().blurSource = 1; // the Gaussian
    // Guards the meaning of the test: with 1000 iterations allowed, a stop at
    // kMaxEntNoProgressLimit cannot be confused with simply running out of iterations.
    ASSERT_EQ(MaxEntParameters().settings.iterations, 1000);
    const int before = ImageWindowList().size();
    AcceptMaxEntDefaults();
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionMax_Entropy_Deconvolution"));
    // One line for each iteration without progress plus the closing message. It is an ASSERT
    // because the loop below indexes the log up to the limit.
    ASSERT_EQ(gMaxEntUiLog.size(), kMaxEntNoProgressLimit + 1) << gMaxEntUiLog.join("|").toStdString();
    for (int i = 0; i < kMaxEntNoProgressLimit; ++i)
        EXPECT_TRUE(gMaxEntUiLog[i].trimmed().endsWith("(No Progress)")) << gMaxEntUiLog[i].toStdString();
    // A single arg() replaces both occurrences of %1. The two numbers agree because the run of
    // iterations without progress begins with the very first one.
    EXPECT_EQ(gMaxEntUiLog.last().trimmed().toStdString(),
              QStringLiteral("No progress in %1 successive iterations: finished after iteration %1")
                  .arg(kMaxEntNoProgressLimit)
                  .toStdString());
    // Two windows rather than the three of the menu test, since the blurring function is not asked
    // for here.
    EXPECT_EQ(ImageWindowList().size(), before + 2) << "the predicted and the deconvolved image";
}

} // namespace maxent_dialogs_test
