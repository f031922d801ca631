// The look the program starts with: the user's setting first, else the
// desktop's palette; the dark look gives the whole program its palette and
// blue tool tips, and a window painting on a light background drops it.
#include "AppFixture.h"
#include "app/DarkLookAtStart.h"
#include "app/floating/InfoWindow.h"
#include "app/window/TWindow.h"
#include "core/platform/DarkTheme.h"
#include "core/ui/DarkLook.h"

#include <QApplication>
#include <QSettings>
#include <QStyle>
#include <memory>

namespace dark_look_test {

class DarkLookAtStart : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        fPalette = QApplication::palette();
        fStyle = QApplication::style()->name();
        fSheet = qApp->styleSheet();
    }
    void TearDown() override
    {
        ClearDarkStyle();
        SetDarkLookChoice(kDarkLookFollowDesktop);
        QApplication::setStyle(fStyle);
        QApplication::setPalette(fPalette);
        qApp->setStyleSheet(fSheet);
        RememberDesktopPalette();
        ShellTest::TearDown();
    }
    void Choose(const char* text)
    {
        std::unique_ptr<QSettings> s(NewSettings());
        s->setValue(QStringLiteral("appearance/darkLook"), QString::fromLatin1(text));
    }
    static void DesktopPalette(const QColor& window)
    {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, window);
        QApplication::setPalette(p);
    }
    static bool LooksDark()
    {
        return IsDarkLookOn() && QApplication::palette().color(QPalette::Window) == QColor(53, 53, 53)
               && QApplication::palette().color(QPalette::Base) == QColor(25, 25, 25)
               && QApplication::palette().color(QPalette::Disabled, QPalette::Text) == QColor(128, 128, 128)
               && qApp->styleSheet().contains(QStringLiteral("QToolTip"));
    }
    QPalette fPalette;
    QString fStyle, fSheet;
};

TEST_F(DarkLookAtStart, TheSettingComesFirstThenTheDesktopPalette)
{
    struct Case {
        const char* setting;
        QColor desktop; // the palette's window colour the desktop gives
        bool dark;
    };
    const Case cases[] = {
        {"dark", QColor(240, 240, 240), true},  {"light", QColor(30, 30, 30), false},
        {"", QColor(30, 30, 30), true},         {"", QColor(240, 240, 240), false},
        {"follow", QColor(40, 40, 48), true},
    };
    for (const Case& c : cases) {
        DesktopPalette(c.desktop);
        Choose(c.setting);
        ApplyDarkLookAtStart();
        EXPECT_EQ(IsSystemDarkThemeOn(), c.dark) << c.setting;
        EXPECT_EQ(LooksDark(), c.dark) << c.setting << " " << c.desktop.name().toStdString();
        TearDown();
        SetUp();
    }
}

TEST_F(DarkLookAtStart, AppliedOnceAndDroppedByALightWindow)
{
    Choose("dark");
    ApplyDarkLookAtStart();
    ASSERT_TRUE(LooksDark());
    // Again changes nothing (a palette changed meanwhile stays).
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Link, Qt::green);
    QApplication::setPalette(p);
    ApplyDarkPalette();
    EXPECT_EQ(QApplication::palette().color(QPalette::Link), QColor(Qt::green));

    // A window that paints on a light background drops the style sheet and
    // the flag; a dark one brings the look back.
    TWindow w;
    QMetaObject::invokeMethod(&w, "backgroundModeChanged", Q_ARG(int, 1));
    EXPECT_TRUE(IsDarkLookOn());
    QMetaObject::invokeMethod(&w, "backgroundModeChanged", Q_ARG(int, 0));
    EXPECT_FALSE(IsDarkLookOn());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    QMetaObject::invokeMethod(&w, "backgroundModeChanged", Q_ARG(int, 1));
    EXPECT_TRUE(LooksDark());
}

// The info window tells, each time it paints, whether the program is drawn on a
// dark background: with the light look chosen on a dark desktop the palette
// stays the desktop's dark one, and the drawings that pick their own colours
// must still see a dark background.
TEST_F(DarkLookAtStart, TheInfoWindowsBackgroundSetsTheFlagWhenItPaints)
{
    DesktopPalette(QColor(30, 30, 30));
    Choose("light");
    ApplyDarkLookAtStart();
    ASSERT_FALSE(IsDarkLookOn());
    TInfoWindow info;
    info.grab();
    EXPECT_TRUE(IsDarkLookOn());
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "only the flag: the look itself stays as chosen";
    // The threshold is a red component of 0.4: 101/255 is below it, 103/255 above.
    for (const auto& [red, dark] : {std::pair{101, true}, std::pair{103, false}, std::pair{240, false}}) {
        QPalette p = info.palette();
        p.setColor(QPalette::Window, QColor(red, 20, 20));
        info.setPalette(p);
        info.grab();
        EXPECT_EQ(IsDarkLookOn(), dark) << red;
    }
}

} // namespace dark_look_test
