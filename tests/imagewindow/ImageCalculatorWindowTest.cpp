// The image calculator's window and the new-image dialog as a user meets
// them: opened from the menus (items checked enabled first), images chosen
// in the selector, buttons clicked, dialogs answered by the dialog hook.
#include "app/QuorelApplication.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/numerics/TString.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/calculator/CalculatorDisplays.h"
#include "imagewindow/calculator/TImageCalculator.h"
#include "imagewindow/dialogs/TCreateNewImageDialog.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/CommaLocale.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <clocale>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ImageCalculatorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallImageCalculator();
        RegisterNewImageCommand(&RunNewImageCommand);
        NewImageRecord() = fStartRecord;
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
        NewImageRecord() = fStartRecord;
    }

    static void TriggerThroughMenu(TWindow* w, const char* menu, const char* action)
    {
        QMenu* m = w->findChild<QMenu*>(QLatin1String(menu));
        ASSERT_NE(m, nullptr) << menu;
        QMetaObject::invokeMethod(m, "aboutToShow");
        ASSERT_TRUE(m->isEnabled()) << menu;
        QAction* a = w->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }

    static TImageWindow* Open(int w, int h, const QString& name, const std::function<float(int, int)>& f)
    {
        std::vector<float> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = f(x, y);
        auto* image = new TImage(w, h, kPixelFloat32, v.data());
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    static void Click(TImageCalculator* c, const char* button)
    {
        QPushButton* b = c->Button(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    static void Choose(TImageCalculator* c, int index)
    {
        QComboBox* s = c->Selector();
        s->setCurrentIndex(index);
        emit s->activated(index); // what a pick in the list sends
    }

    // Answers the new-image dialog with the fields given (object name ->
    // text, or a radio button's name -> "on"), then presses OK.
    void AnswerNewImage(const std::vector<std::pair<const char*, const char*>>& fields)
    {
        SetModalDialogHook([this, fields](QDialog* d) {
            auto* dialog = dynamic_cast<TCreateNewImageDialog*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            fShown.clear();
            for (auto* e : dialog->findChildren<QLineEdit*>())
                fShown[e->objectName()] = e->text();
            for (const auto& [name, text] : fields) {
                if (auto* e = dialog->findChild<QLineEdit*>(QLatin1String(name)))
                    e->setText(QLatin1String(text));
                else if (auto* r = dialog->findChild<QRadioButton*>(QLatin1String(name)))
                    r->setChecked(true);
                else
                    ADD_FAILURE() << "no field " << name;
            }
            dialog->accept();
            return dialog->result();
        });
    }

    TImageWindow* NewImageFromMenu(TWindow* from)
    {
        const int before = ImageWindowList().size();
        TriggerThroughMenu(from, "menuFILE", "actionNew_Image");
        return ImageWindowList().size() == before + 1 ? ImageWindowList().last() : nullptr;
    }

    const TNewImageRecord fStartRecord = NewImageRecord();
    QMap<QString, QString> fShown;
};

TEST_F(ImageCalculatorWindow, SubtractsTwoOpenImagesAndShowsTheResult)
{
    TImageWindow* a = Open(8, 6, "first", [](int x, int y) { return float(3 * x + y); });
    TImageWindow* b = Open(8, 6, "second", [](int x, int y) { return float(x * y) * 0.5f; });
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    // The menu item again raises the same calculator.
    TriggerThroughMenu(b, "menuImages", "actionImage_Calculator");
    EXPECT_EQ(TImageCalculator::Instance(), c);
    QCoreApplication::processEvents();
    ASSERT_EQ(c->Selector()->count(), 2);
    EXPECT_EQ(c->Selector()->itemText(0), a->windowTitle());

    Choose(c, 0);
    Choose(c, 1);
    Click(c, "buttonMinus");
    const TCalculatorOperand* x = c->Engine().Stack().X();
    ASSERT_TRUE(x && x->IsImage());
    EXPECT_EQ(x->Label(), QString::fromLatin1(a->ShortName()) + ".1");
    EXPECT_EQ(c->LevelDisplay(0)->ShownText(), x->Label());
    EXPECT_EQ(c->EntryDisplay()->ShownText(), x->Label());

    const int windows = ImageWindowList().size();
    Click(c, "pushButtonShowImage");
    ASSERT_EQ(ImageWindowList().size(), windows + 1);
    const TImage* shown = ImageWindowList().last()->Image();
    EXPECT_EQ(shown->GetName(), "untitled");
    for (int yy = 0; yy < 6; ++yy)
        for (int xx = 0; xx < 8; ++xx)
            EXPECT_FLOAT_EQ(shown->GetPixelValue(xx, yy), float(3 * xx + yy) - float(xx * yy) * 0.5f);
    // The source windows kept their pixels.
    EXPECT_FLOAT_EQ(a->Image()->GetPixelValue(7, 5), 26.0f);
}

TEST_F(ImageCalculatorWindow, KeysAndButtonsReachTheEngine)
{
    TImageWindow* a = Open(4, 4, "a", [](int, int) { return 1.0f; });
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    // The angle mode shows from the start.
    EXPECT_TRUE(c->Button("buttonRad")->isChecked());
    EXPECT_FALSE(c->Button("buttonDeg")->isChecked());
    QTest::keyClicks(c, "7");
    QTest::keyClick(c, Qt::Key_Return);
    Click(c, "button2");
    Click(c, "buttonDivide");
    EXPECT_EQ(c->Engine().Stack().X()->text, "3.500000");
    EXPECT_EQ(c->LevelDisplay(0)->ShownText(), "3.500000");
    // Enter leaves the keyed number in the entry panel; the levels show it parsed.
    QTest::keyClicks(c, "1.5E3");
    Click(c, "buttonPlusMinus");
    QTest::keyClick(c, Qt::Key_Return);
    EXPECT_EQ(c->EntryDisplay()->ShownText(), "1.5 e-3");
    EXPECT_EQ(c->LevelDisplay(0)->ShownText(), "0.0");
    EXPECT_EQ(c->LevelDisplay(1)->ShownText(), "0.0");
    EXPECT_DOUBLE_EQ(c->Engine().Stack().X()->value, 0.0015);
    Click(c, "buttonDeg");
    EXPECT_TRUE(c->Button("buttonDeg")->isChecked());
    EXPECT_FALSE(c->Button("buttonRad")->isChecked());
    Click(c, "buttonRad");
    EXPECT_TRUE(c->Button("buttonRad")->isChecked());
    Click(c, "buttonDeg");
    // Control+W closes it; the next use makes a fresh one with X = 0.
    QTest::keyClick(c, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TImageCalculator::Instance(), nullptr);
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    ASSERT_NE(TImageCalculator::Instance(), nullptr);
    EXPECT_EQ(TImageCalculator::Instance()->Engine().Stack().X()->value, 0.0);
    // The degree mode outlives the window, and the new one shows it.
    EXPECT_TRUE(TImageCalculator::Instance()->Button("buttonDeg")->isChecked());
    EXPECT_FALSE(TImageCalculator::Instance()->Button("buttonRad")->isChecked());
    SetCalculatorUsesRadians(true);
}

// The entry panel is drawn from its pictures: large glyphs leftwards from
// x = 315 in steps of 19, a point 15 to the right of its column, the
// exponent in small digits from x = 341.
TEST_F(ImageCalculatorWindow, EntryPanelPlacesItsPicturesAsKeyed)
{
    using G = TCalculatorDisplay::TGlyph;
    TImageWindow* a = Open(4, 4, "a", [](int, int) { return 1.0f; });
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    TCalculatorDisplay* d = c->EntryDisplay();
    const int bottom = 43, base = 36, expBase = 20;
    // Nothing keyed: a point and a large 0.
    EXPECT_EQ(d->Glyphs(bottom), (std::vector<G>{{37, 330, base}, {2, 315, base}}));
    // The picture is what the panel shows: panel colour, and the 0's left
    // stroke in ink.
    c->show();
    const QImage shown = d->grab().toImage();
    const int b = d->rect().bottom();
    EXPECT_EQ(shown.pixelColor(100, 20), QColor(0xC8, 0xD6, 0xB4));
    EXPECT_EQ(shown.pixelColor(316, b - 7 - 20), QColor(0x1E, 0x24, 0x1C));
    EXPECT_EQ(shown.pixelColor(322, b - 7 - 20), QColor(0xC8, 0xD6, 0xB4)) << "inside the 0";

    QTest::keyClicks(c, "12.5");
    EXPECT_EQ(d->Glyphs(bottom), (std::vector<G>{{7, 315, base}, {37, 311, base}, {4, 296, base}, {3, 277, base}}));
    QTest::keyClick(c, Qt::Key_Return);
    // A mantissa without a point gets one at 330; the exponent, its minus
    // at 332, then its digits.
    QTest::keyClicks(c, "12E34");
    Click(c, "buttonPlusMinus");
    EXPECT_EQ(d->Glyphs(bottom), (std::vector<G>{{32, 332, expBase},
                                                 {25, 341, expBase},
                                                 {26, 350, expBase},
                                                 {37, 330, base},
                                                 {4, 315, base},
                                                 {3, 296, base}}));
    QTest::keyClick(c, Qt::Key_Return);
    // X = -2.5 recalled: its text's own minus is skipped, the large minus
    // goes at the next free column.
    QTest::keyClicks(c, "2.5");
    QTest::keyClick(c, Qt::Key_Return);
    Click(c, "buttonPlusMinus");
    ASSERT_EQ(c->Engine().EntryText(), "-2.500000");
    std::vector<G> minus;
    for (int k = 0; k < 5; ++k)
        minus.push_back({2, 315 - 19 * k, base});
    minus.push_back({7, 220, base});
    minus.push_back({37, 216, base});
    minus.push_back({4, 201, base});
    minus.push_back({21, 182, base});
    EXPECT_EQ(d->Glyphs(bottom), minus);
    // An image in X shows its label: the window's letter, digits and point.
    Choose(c, 0);
    const QString label = c->Engine().Stack().X()->Label();
    ASSERT_TRUE(label.startsWith(QLatin1Char('A')) && label.size() == 4) << label.toStdString(); // "A<n>.<count>"
    const std::vector<G> glyphs = d->Glyphs(bottom);
    EXPECT_EQ(glyphs, (std::vector<G>{{2 + label[3].digitValue(), 315, base},
                                      {37, 311, base},
                                      {2 + label[1].digitValue(), 296, base},
                                      {12, 277, base}}));
}

TEST_F(ImageCalculatorWindow, EditPasteBringsImagesAndNumbersOntoTheStack)
{
    TImageWindow* a = Open(4, 4, "a", [](int x, int) { return float(x); });
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    // An image: its copy enters X as "_.0".
    ClearScrap();
    PutOnScrap(new TImage(*a->Image()));
    TriggerThroughMenu(c, "menuEdit", "actionPaste");
    const TCalculatorOperand* x = c->Engine().Stack().X();
    ASSERT_TRUE(x && x->IsImage());
    EXPECT_EQ(x->Label(), "_.0");
    EXPECT_EQ(c->EntryDisplay()->ShownText(), ".0") << "the panel has no underscore";
    // A number copied as text pushes the image up.
    ClearScrap();
    PutOnScrap(new TString("2.5"));
    TriggerThroughMenu(c, "menuEdit", "actionPaste");
    x = c->Engine().Stack().X();
    ASSERT_TRUE(x && !x->IsImage());
    EXPECT_EQ(x->value, 2.5);
    EXPECT_EQ(x->text, "2.5");
    ASSERT_TRUE(c->Engine().Stack().At(1) && c->Engine().Stack().At(1)->IsImage());
    // Text that is no number changes nothing.
    ClearScrap();
    PutOnScrap(new TString("lattice"));
    TriggerThroughMenu(c, "menuEdit", "actionPaste");
    EXPECT_EQ(c->Engine().Stack().X()->value, 2.5);
    // A stack copied from its window opens as a stack of its own; the
    // operands stay.
    auto* stack = new TImageStack;
    for (int i = 0; i < 2; ++i)
        stack->Add(new TStackImage(stack, 4, 4, kPixelFloat32));
    stack->Display();
    TImageWindow* stackWindow = ImageWindowList().last();
    ASSERT_TRUE(stackWindow && stackWindow->IsStackImage());
    ClearScrap();
    PutOnScrap(stackWindow->CopyForClipboard(true));
    const int windows = ImageWindowList().size();
    TriggerThroughMenu(c, "menuEdit", "actionPaste");
    ASSERT_EQ(ImageWindowList().size(), windows + 1);
    EXPECT_TRUE(ImageWindowList().last()->IsStackImage());
    EXPECT_EQ(c->Engine().Stack().X()->value, 2.5);
    ClearScrap();
}

TEST_F(ImageCalculatorWindow, ClosedWindowsLeaveTheSelector)
{
    TImageWindow* a = Open(4, 4, "a", [](int, int) { return 1.0f; });
    TImageWindow* b = Open(4, 4, "b", [](int, int) { return 2.0f; });
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    QCoreApplication::processEvents();
    ASSERT_EQ(c->Selector()->count(), 2);
    delete b;
    QCoreApplication::processEvents();
    EXPECT_EQ(c->Selector()->count(), 1);
    EXPECT_EQ(c->ListedWindows().size(), 1);
    // A pick of a stale index does nothing rather than read a dead window.
    Choose(c, 1);
    EXPECT_FALSE(c->Engine().Stack().X()->IsImage());
    TImageWindow* d = Open(4, 4, "d", [](int, int) { return 3.0f; });
    QCoreApplication::processEvents();
    ASSERT_EQ(c->Selector()->count(), 2);
    EXPECT_EQ(c->Selector()->currentIndex(), 1); // the newest is current
    Choose(c, 1);
    ASSERT_TRUE(c->Engine().Stack().X()->IsImage());
    EXPECT_EQ(c->Engine().Stack().X()->image->GetPixelValue(0, 0), 3.0f);
    EXPECT_EQ(c->Engine().Stack().X()->name, QString::fromLatin1(d->ShortName()));
}

// Graph windows are offered beside image windows, in the order they were
// made; choosing one puts the plotted image into X; a closed one goes.
TEST_F(ImageCalculatorWindow, GraphWindowsAreOfferedWithTheirPlottedImage)
{
    InstallPlotWindows();
    TImageWindow* a = Open(4, 4, "a", [](int, int) { return 1.0f; });
    auto* line = new TImage(5, 1, kPixelFloat32);
    for (int x = 0; x < 5; ++x)
        line->SetPixel(x, 0, float(x * x));
    line->SetName(QStringLiteral("profile"));
    line->SetDisplayType(kLinePlotDisplay);
    line->Display();
    auto* plot = line->GetWindowAs<TGraphWindow>();
    ASSERT_NE(plot, nullptr);
    TriggerThroughMenu(plot, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(c->Selector()->count(), 2);
    EXPECT_EQ(c->Selector()->itemText(0), a->windowTitle());
    EXPECT_EQ(c->Selector()->itemText(1), plot->windowTitle());
    EXPECT_EQ(c->Selector()->currentIndex(), 1);
    Choose(c, 1);
    const TCalculatorOperand* x = c->Engine().Stack().X();
    ASSERT_TRUE(x && x->IsImage());
    EXPECT_EQ(x->name, QString::fromLatin1(plot->ShortName()));
    ASSERT_EQ(x->image->Width(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(x->image->GetPixelValue(i, 0), float(i * i));
    delete plot;
    QCoreApplication::processEvents();
    EXPECT_EQ(c->Selector()->count(), 1);
    EXPECT_EQ(c->ListedWindows(), QList<TWindow*>{a});
}

TEST_F(ImageCalculatorWindow, NewImageDefaultsAndSyntheticValues)
{
    TImageWindow* any = Open(4, 4, "any", [](int, int) { return 0.0f; });
    AnswerNewImage({});
    TImageWindow* constant = NewImageFromMenu(any);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(fShown["imageWidth"], "512");
    EXPECT_EQ(fShown["realValue"], "1");
    EXPECT_EQ(fShown["sigmaGaussian"], "5");
    EXPECT_EQ(fShown["gridSpacingX"], "10");
    const TImage* ci = constant->Image();
    EXPECT_EQ(ci->GetName(), "Constant");
    EXPECT_EQ(ci->Width(), 512);
    EXPECT_EQ(ci->Height(), 512);
    EXPECT_EQ(ci->GetPixelValue(0, 0), 1.0f);
    EXPECT_EQ(ci->GetPixelValue(511, 511), 1.0f);

    // 64 x 64 Gaussian, sigma 5: exp(-d^2 / sigma^2) with d = 5 at (37, 32).
    AnswerNewImage({{"imageWidth", "64"}, {"imageHeight", "64"}, {"gaussian", "on"}});
    TImageWindow* gauss = NewImageFromMenu(any);
    ASSERT_NE(gauss, nullptr);
    EXPECT_EQ(gauss->Image()->GetName(), "Gaussian");
    EXPECT_NEAR(gauss->Image()->GetPixelValue(37, 32), std::exp(-1.0), 1e-6);
    EXPECT_FLOAT_EQ(gauss->Image()->GetPixelValue(32, 32), 1.0f);
    // The record remembers: the next dialog opens with 64 and the Gaussian.
    AnswerNewImage({{"imageWidth", "5"}, {"imageHeight", "5"}, {"heightGaussian", "2.5"}});
    TImageWindow* small = NewImageFromMenu(any);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(fShown["imageWidth"], "64");
    EXPECT_FLOAT_EQ(small->Image()->GetPixelValue(2, 2), 2.5f);

    // 512 x 512 grid, spacing 10: 52 x 52 points.
    AnswerNewImage({{"imageWidth", "512"}, {"imageHeight", "512"}, {"discreteGrid", "on"}});
    TImageWindow* grid = NewImageFromMenu(any);
    ASSERT_NE(grid, nullptr);
    double sum = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            sum += grid->Image()->GetPixelValue(x, y);
    EXPECT_EQ(sum, 2704.0);
}

TEST_F(ImageCalculatorWindow, ImproperNewImageValuesKeepTheDialogOpen)
{
    TImageWindow* any = Open(4, 4, "any", [](int, int) { return 0.0f; });
    testsupport::AlertRecorder alerts;
    AnswerNewImage({{"gaussian", "on"}, {"sigmaGaussian", "0"}});
    EXPECT_EQ(NewImageFromMenu(any), nullptr);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], "Improper Value for Sigma");
    EXPECT_EQ(NewImageRecord().gaussianWidth, 5.0f); // nothing stored
    AnswerNewImage({{"discreteGrid", "on"}, {"gridSpacingY", "0"}});
    EXPECT_EQ(NewImageFromMenu(any), nullptr);
    EXPECT_EQ(alerts.Alerts().last(), "Improper Value for DeltaY");
    AnswerNewImage({{"imageWidth", "-3"}});
    EXPECT_EQ(NewImageFromMenu(any), nullptr);
    EXPECT_EQ(alerts.Alerts().last(), "Improper Value for Width");
}

TEST_F(ImageCalculatorWindow, CalculatorNewPutsTheImageOnTheStack)
{
    TImageWindow* any = Open(4, 4, "any", [](int, int) { return 0.0f; });
    TriggerThroughMenu(any, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    AnswerNewImage({{"imageWidth", "16"}, {"imageHeight", "8"}});
    Click(c, "buttonNew");
    const TCalculatorOperand* x = c->Engine().Stack().X();
    ASSERT_TRUE(x->IsImage());
    EXPECT_EQ(x->Label(), "A.0");
    EXPECT_EQ(x->image->Width(), 16);
}

// Keyed numbers read the same under a locale whose decimal mark is a comma
// (the C library's number reading would stop at the point there).
TEST_F(ImageCalculatorWindow, KeyedDecimalsSurviveACommaLocale)
{
    testsupport::TCommaLocale locale;
    const char* comma = locale.Name();
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma can be loaded";
    TImageWindow* a = Open(4, 4, "a", [](int, int) { return 1.0f; });
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    QTest::keyClicks(c, "12.5");
    const double keyed = c->Engine().Stack().X()->value;
    const QString text = c->Engine().Stack().X()->text;
    QTest::keyClicks(c, "E2");
    const double withExponent = c->Engine().Stack().X()->value;
    locale.Restore();
    EXPECT_EQ(keyed, 12.5) << comma;
    EXPECT_EQ(text, "12.5");
    EXPECT_EQ(withExponent, 1250.0);
}

// The picture X's display draws is that of X's pixels after each command,
// as a fresh build of the same image shows it.
TEST_F(ImageCalculatorWindow, XDisplayShowsThePixelsOfTheLastCommand)
{
    Open(8, 8, "ramp", [](int x, int y) { return float(x) - 3.5f + 0.25f * float(y); });
    Open(8, 8, "bump", [](int x, int y) { return float((x - 2) * (x - 2) + (y - 5) * (y - 5)); });
    TriggerThroughMenu(ImageWindowList().first(), "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    c->show();
    QCoreApplication::processEvents();
    struct Case {
        const char* what;
        std::vector<int> choices;
        const char* button;
    } cases[] = {
        {"x squared", {0}, "buttonXpow2"},
        {"+/-", {0}, "buttonPlusMinus"},
        {"FT", {0}, "buttonFFT"},
        {"A - B", {0, 1}, "buttonMinus"},
    };
    for (const Case& k : cases) {
        Click(c, "buttonAC");
        for (int i : k.choices) {
            Choose(c, i);
            c->LevelDisplay(0)->grab(); // X drawn as it enters
        }
        Click(c, k.button);
        c->LevelDisplay(0)->grab();
        const TCalculatorOperand* x = c->Engine().Stack().X();
        ASSERT_TRUE(x && x->IsImage()) << k.what;
        const QImage* drawn = x->image->GetDisplayPicture();
        ASSERT_NE(drawn, nullptr) << k.what;
        TImage fresh(*x->image);
        fresh.BuildDisplayImage(true);
        ASSERT_NE(fresh.GetDisplayPicture(), nullptr) << k.what;
        EXPECT_TRUE(drawn->convertToFormat(QImage::Format_RGB32)
                    == fresh.GetDisplayPicture()->convertToFormat(QImage::Format_RGB32))
            << k.what;
    }
}

// x ! of an image rounds each pixel first; a number raised to a complex
// image is exp(n ln x), here 2^i = cos(ln 2) + i sin(ln 2).
TEST_F(ImageCalculatorWindow, FactorialRoundsAndComplexPowersFollowEuler)
{
    const float values[] = {2.6f, 4.7f, 0.4f, 3.0f};
    Open(2, 2, "facts", [&values](int x, int y) { return values[2 * y + x]; });
    Open(2, 2, "ones", [](int, int) { return 1.0f; });
    Open(2, 2, "zeros", [](int, int) { return 0.0f; });
    TriggerThroughMenu(ImageWindowList().first(), "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    QCoreApplication::processEvents();

    Choose(c, 0);
    Click(c, "buttonFactorial");
    const TCalculatorOperand* x = c->Engine().Stack().X();
    ASSERT_TRUE(x && x->IsImage());
    const float expected[] = {6.0f, 120.0f, 0.0f, 6.0f}; // 3!, 5!, 0 as the image factorial has it, 3!
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(x->image->GetPixelValue(i % 2, i / 2), expected[i]) << i;

    // n = 0 + 1i from "x + iy" (X real part, Y imaginary part), then 2 xⁿ.
    Click(c, "buttonAC");
    Choose(c, 1);
    Choose(c, 2);
    Click(c, "buttonComplexXY");
    QTest::keyClicks(c, "2");
    Click(c, "buttonXpowY");
    x = c->Engine().Stack().X();
    ASSERT_TRUE(x && x->IsImage() && x->image->IsComplex());
    const std::complex<double> truth(std::cos(std::log(2.0)), std::sin(std::log(2.0)));
    const float* d = x->image->GetData();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(d[2 * i], truth.real(), 1e-6) << i;
        EXPECT_NEAR(d[2 * i + 1], truth.imag(), 1e-6) << i;
    }
}

// Rnd rounds each pixel half away from zero and leaves a complex image as
// it is (only the count of its label rises).
TEST_F(ImageCalculatorWindow, RoundTakesRealPixelsOnly)
{
    const float values[] = {2.5f, -2.5f, 1.49f, -0.51f};
    Open(2, 2, "halves", [&values](int x, int y) { return values[2 * y + x]; });
    Open(2, 2, "im", [](int x, int y) { return 0.6f + float(x + y); });
    TriggerThroughMenu(ImageWindowList().first(), "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    QCoreApplication::processEvents();
    Choose(c, 0);
    Click(c, "buttonRnd");
    const TCalculatorOperand* x = c->Engine().Stack().X();
    ASSERT_TRUE(x && x->IsImage());
    const float rounded[] = {3.0f, -3.0f, 1.0f, -1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(x->image->GetPixelValue(i % 2, i / 2), rounded[i]) << i;

    Click(c, "buttonAC");
    Choose(c, 1); // imaginary parts
    Choose(c, 0); // real parts
    Click(c, "buttonComplexXY");
    x = c->Engine().Stack().X();
    ASSERT_TRUE(x && x->IsImage() && x->image->IsComplex());
    const std::vector<float> before(x->image->GetData(), x->image->GetData() + 8);
    Click(c, "buttonRnd");
    x = c->Engine().Stack().X();
    EXPECT_EQ(std::vector<float>(x->image->GetData(), x->image->GetData() + 8), before);
}

// The window keeps its width and a height between 452 and 500, every button
// inside it; the form's fonts and button limits.
TEST_F(ImageCalculatorWindow, FormIsHeldToItsSizeWithEveryButtonShown)
{
    TImageWindow* a = Open(4, 4, "a", [](int, int) { return 1.0f; });
    TriggerThroughMenu(a, "menuImages", "actionImage_Calculator");
    TImageCalculator* c = TImageCalculator::Instance();
    ASSERT_NE(c, nullptr);
    c->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(c->minimumSize(), QSize(714, 452));
    EXPECT_EQ(c->maximumSize(), QSize(714, 500));
    EXPECT_EQ(c->width(), 714);
    EXPECT_EQ(c->font().family(), "MS Shell Dlg 2");
    EXPECT_EQ(c->font().pointSize(), 9);
    EXPECT_EQ(c->findChild<QWidget*>("stackDisplay")->font().pointSize(), 8);
    EXPECT_EQ(c->LevelDisplay(0)->font().pointSize(), 10);
    EXPECT_EQ(c->Button("buttonNew")->font().family(), "Lucida Grande");
    EXPECT_EQ(c->Button("buttonNew")->font().pointSize(), 10);
    EXPECT_EQ(c->Button("pushButtonShowImage")->minimumSize(), QSize(130, 30));
    EXPECT_EQ(c->Button("pushButtonShowImage")->maximumSize(), QSize(200, 40));
    for (int height : {452, 500}) {
        c->resize(714, height);
        QCoreApplication::processEvents();
        EXPECT_EQ(testsupport::DialogTextProblems(c), QStringList()) << "nothing clipped at height " << height;
        for (QPushButton* b : c->findChildren<QPushButton*>()) {
            const QString name = b->objectName();
            if (name.size() == 7 && name.startsWith(QLatin1String("button")) && name.back().isDigit())
                EXPECT_GE(b->width(), 40) << b->objectName().toStdString();
            const QRect inWindow(b->mapTo(c, QPoint(0, 0)), b->size());
            EXPECT_TRUE(c->rect().contains(inWindow)) << b->objectName().toStdString() << " at height " << height;
            EXPECT_EQ(b->font().pointSize(), 10) << b->objectName().toStdString();
        }
    }
}

} // namespace
