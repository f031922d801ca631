// The handlers the program installs at start behind headless seams, reached
// the way stack code and the system clipboard reach them.
#include "AppFixture.h"
#include "app/floating/FloatingWindows.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolIcons.h"
#include "app/floating/ToolWindow.h"
#include "app/services/Version.h"
#include "app/window/Scrap.h"
#include "app/window/StackWindowSeams.h"
#include "core/StopFlag.h"
#include "core/TObject.h"
#include "core/numerics/TString.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "fileformats/save/ImageWriters.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class InstalledStackSeams : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageFileWriters();
        InstallStackWindowSeams();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetOverwriteQuestion(nullptr);
        SetStackProgressHandler(nullptr);
        gStopCalculation = false;
    }
};

} // namespace

// Saving a stack as numbered files over files that exist asks the user; Yes
// replaces every one, No keeps them.
TEST_F(InstalledStackSeams, ExistingOutputIsReplacedOnYesAndKeptOnNo)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("series.raw"));
    TImageStack stack({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}});
    const QString first = TImageStack::NumberedImagePath(base, 0);
    const QString second = TImageStack::NumberedImagePath(base, 1);
    for (const QString& p : {first, second}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QStringList asked;
    auto answer = [&asked](bool yes) {
        SetModalDialogHook([&asked, yes](QDialog* d) {
            for (const QLabel* l : d->findChildren<QLabel*>())
                if (l->text().contains(QStringLiteral("already exists"))) {
                    asked << l->text();
                    EXPECT_EQ(d->windowTitle(), QStringLiteral("Replace File"));
                }
            return yes ? QDialog::Accepted : QDialog::Rejected;
        });
    };

    answer(false);
    stack.SaveNumberedImages(base);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QStringLiteral("The File '") + first
                            + QStringLiteral("' already exists. \nDo you want to overwrite the old file?"));
    EXPECT_EQ(ReadAll(first), QByteArray("old"));
    EXPECT_EQ(ReadAll(second), QByteArray("old"));

    asked.clear();
    answer(true);
    EXPECT_TRUE(stack.SaveNumberedImages(base));
    EXPECT_EQ(asked.size(), 2);
    // Two float pixels per row, two rows: the raw file holds the four values.
    EXPECT_EQ(ReadAll(first).size(), 16);
    EXPECT_EQ(ReadAll(second).size(), 16);
}

// One window per run: opened at 0, advanced, its Stop sets the flag the
// stack loops test, closed at the end; a new run after an early end gets a
// fresh window.
TEST_F(InstalledStackSeams, ProgressWindowShowsStepsAndStops)
{
    ASSERT_TRUE(HasStackProgressHandler());
    gStopCalculation = true; // left over from earlier work
    ReportStackProgress(QStringLiteral("Squaring"), 0, 4);
    TProgressDialog* w = StackProgressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(gStopCalculation);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Squaring"));
    ReportStackProgress(QStringLiteral("Squaring"), 2, 4);
    EXPECT_EQ(w->BarValue(), 50);
    EXPECT_TRUE(w->MessageText().contains(QStringLiteral("2 of 4")));
    auto* stop = w->findChild<QPushButton*>(QStringLiteral("stop"));
    ASSERT_NE(stop, nullptr);
    stop->click();
    EXPECT_TRUE(gStopCalculation);
    ReportStackProgress(QStringLiteral("Squaring"), 0, 3); // a new run
    EXPECT_FALSE(gStopCalculation);
    ReportStackProgress(QStringLiteral("Squaring"), 3, 3);
    EXPECT_EQ(StackProgressWindow(), nullptr);
}

// Text copied in another program becomes the clipboard's text object; the
// program's own pictures, which carry no text, leave the clipboard alone.
TEST(ScrapText, SystemClipboardTextReachesTheScrap)
{
    ClearScrap();
    EXPECT_FALSE(PutTextOnScrap(QString()));
    EXPECT_FALSE(ScrapHasObjects());
    ASSERT_TRUE(PutTextOnScrap(QStringLiteral("a = 5.431")));
    TObject* first = FirstScrapObject();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetType(), TString::kKind);
    EXPECT_EQ(static_cast<TString*>(first)->ToQString(), QStringLiteral("a = 5.431"));
    EXPECT_FALSE(PutTextOnScrap(QString()));
    EXPECT_EQ(FirstScrapObject(), first); // kept
    ClearScrap();
}

namespace {
// The numbers of a line, in order ("0.36, 0 1/A" -> 0.36, 0, 1).
QList<double> NumbersIn(const QString& line)
{
    QList<double> out;
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?"));
    for (auto it = number.globalMatch(line); it.hasNext();)
        out << it.next().captured().toDouble();
    return out;
}
} // namespace

TEST(InfoWindowCalibration, PositionInCalibratedUnits)
{
    const QString a = QStringLiteral("\u00c5");
    // Real space: the pixel centre from the top-left corner.
    const QString real = CalibratedPositionText(kUnitAngstrom, 0.5f, 0.25f, 3, 7, 64, 64);
    EXPECT_TRUE(real.endsWith(QStringLiteral(" ") + a)) << real.toStdString();
    EXPECT_EQ(NumbersIn(real), (QList<double>{1.75, 1.875}));
    EXPECT_TRUE(CalibratedPositionText(kUnitNanometre, 0.010013f, 0.010013f, 0, 0, 1024, 1024).endsWith(
        QStringLiteral(" nm")));
    EXPECT_TRUE(CalibratedPositionText(kUnitPixels, 1, 1, 3, 3, 8, 8).isEmpty());

    // A transform of 1024 pixels of 0.10013 A steps 1/(1024 x 0.10013) per
    // pixel from the centre; 37 pixels out along x lies near SrTiO3's (110)
    // reflection, d = a / sqrt(2) = 3.905 / 1.414 = 2.761 A.
    const double step = 1.0 / (1024 * 0.10013);
    const QString text =
        CalibratedPositionText(kUnitReciprocalAngstrom, float(step), float(step), 512 + 37, 512, 1024, 1024);
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("1/") + a)) << lines[0].toStdString();
    const QList<double> g = NumbersIn(lines[0]);
    ASSERT_GE(g.size(), 2);
    EXPECT_NEAR(g[0], 37 * step, 1e-5);
    EXPECT_EQ(g[1], 0.0);
    const QList<double> gd = NumbersIn(lines[1]);
    ASSERT_EQ(gd.size(), 2);
    EXPECT_NEAR(gd[0], 37 * step, 1e-5);
    EXPECT_NEAR(gd[1], 1.0 / (37 * step), 1e-3);
    EXPECT_NEAR(gd[1], 3.905 / std::sqrt(2.0), 0.02);
    // Above and left of the centre the frequencies are negative.
    EXPECT_EQ(NumbersIn(CalibratedPositionText(kUnitReciprocalNanometre, 0.5f, 0.5f, 2, 1, 8, 8)).mid(0, 2),
              (QList<double>{-1.0, -1.5}));
    // The zero frequency has no spacing.
    EXPECT_FALSE(CalibratedPositionText(kUnitReciprocalNanometre, 1, 1, 4, 4, 8, 8).contains(QStringLiteral("d =")));

    TInfoWindow info;
    TImage image(64, 64, kPixelFloat32);
    image.SetScale(0.5f, 0.5f);
    image.SetCalibrationUnit(kUnitAngstrom);
    ShowCalibratedPosition(image, 1, 1);
    EXPECT_EQ(NumbersIn(info.CalibratedText()), (QList<double>{0.75, 0.75}));
    image.SetCalibrationUnit(kUnitPixels);
    ShowCalibratedPosition(image, 1, 1);
    EXPECT_TRUE(info.CalibratedText().isEmpty());
}

// Every button of the palette shows a picture and names its tool in words.
TEST(ToolPalette, ButtonsDrawIconsWithToolTipsInWords)
{
    TToolWindow tools;
    const int codes[] = {0, 19, 2, 11, 4, 1, 25, 5, 18, 26, 20, 21, 22, 23, 24};
    QList<QImage> pictures;
    for (int code : codes) {
        QToolButton* b = tools.ButtonForTool(code);
        ASSERT_NE(b, nullptr) << code;
        EXPECT_FALSE(b->icon().isNull()) << code;
        EXPECT_TRUE(b->text().isEmpty()) << code;
        const QString tip = b->toolTip();
        EXPECT_FALSE(tip.isEmpty()) << code;
        // Words: starts with a capital, no internal camelCase names.
        EXPECT_TRUE(tip.at(0).isUpper()) << tip.toStdString();
        for (int i = 1; i < tip.size(); ++i)
            EXPECT_FALSE(tip.at(i - 1).isLower() && tip.at(i).isUpper()) << tip.toStdString();
        const QImage picture = b->icon().pixmap(28, 28).toImage();
        EXPECT_FALSE(pictures.contains(picture)) << "tool " << code << " repeats a picture";
        pictures.append(picture);
    }
    EXPECT_EQ(tools.ButtonForTool(1)->toolTip(), QStringLiteral("Magnifying glass"));
}

TEST(FloatingLayout, FramesFollowEachOtherWithoutOverlap)
{
    const QList<QSize> sizes = {{152, 100}, {180, 176}, {180, 136}, {180, 460}};
    const QList<QMargins> frames(4, QMargins(3, 29, 3, 3)); // a title bar taller than the guessed 24
    const QList<QRect> inner = StackFloatingFrames(QPoint(2, 2), sizes, frames, 2);
    ASSERT_EQ(inner.size(), 4);
    EXPECT_EQ(inner[0].topLeft(), QPoint(5, 31));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inner[i].size(), sizes[i]);
        if (i > 0) {
            const QRect above = inner[i - 1].marginsAdded(frames[i - 1]);
            const QRect frame = inner[i].marginsAdded(frames[i]);
            EXPECT_FALSE(above.intersects(frame)) << i;
            EXPECT_EQ(frame.top(), above.bottom() + 1 + 2);
        }
    }
    // The title with room for the buttons is wider than the text alone.
    const QFontMetrics m(QApplication::font());
    EXPECT_GT(WidthForTitle(QStringLiteral("Image Control"), 24), m.horizontalAdvance(QStringLiteral("Image Control")) + 72);
}

TEST(AboutScreen, ShowsTheVersionAlsoBeforeRelease1)
{
    EXPECT_EQ(AboutVersionText(TVersion{0, 1, 0}), QStringLiteral("Version 0.1.0 (Linux)"));
    EXPECT_EQ(AboutVersionText(TVersion{2, 10, 3}), QStringLiteral("Version 2.10.3 (Linux)"));
    EXPECT_TRUE(AboutVersionText(TVersion{0, 0, 0}).isEmpty());
    // The version resource the program is built with is read as such.
    QFile f(QStringLiteral(":/Datafiles/version.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(AboutVersionText(ParseVersionText(f.readAll())).isEmpty());
}
