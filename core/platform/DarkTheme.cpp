/*
 * Answers whether the desktop wants a dark look, trying the user's choice, then the toolkit's
 * colour scheme, then the palette's lightness. The dark-look flag is separate state: neither the
 * choice nor the desktop query changes it.
 */
#include "core/platform/DarkTheme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>
#include <optional>

namespace {

int gDarkLookChoice = kDarkLookFollowDesktop;
bool gDarkLookOn = false;

// Empty until RememberDesktopPalette runs with a QGuiApplication present; until then the current
// palette is measured on each query.
std::optional<bool> gDesktopPaletteDark;

// Lightness runs from 0 to 255, so 128 splits it in half.
bool PaletteIsDark() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Window).lightness() < 128; }

// The palette the desktop handed the program, before a dark look of its own
// replaced it: its window lightness tells a dark desktop theme.
bool DesktopPaletteIsDark()
{
    if (gDesktopPaletteDark)
        return *gDesktopPaletteDark;
    // Without a GUI application there is no palette to judge, and the answer is false.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && PaletteIsDark();
}

} // namespace

bool IsDarkThemeSupported() { return true; }

bool IsSystemDarkThemeOn()
{
    switch (gDarkLookChoice) {
    case kDarkLookDark: return true;
    case kDarkLookLight: return false;
    default: break;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (app->styleHints()->colorScheme() != Qt::ColorScheme::Unknown)
            return app->styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#endif
    return DesktopPaletteIsDark();
}

void RememberDesktopPalette()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gDesktopPaletteDark = PaletteIsDark();
}

void SetDarkLookChoice(int choice)
{
    // Any value other than dark or light is stored as following the desktop, so the switch above
    // needs no error case.
    gDarkLookChoice = choice == kDarkLookDark || choice == kDarkLookLight ? choice : kDarkLookFollowDesktop;
}

int DarkLookChoice() { return gDarkLookChoice; }

int DarkLookChoiceFromText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("dark"))
        return kDarkLookDark;
    if (t == QLatin1String("light"))
        return kDarkLookLight;
    return kDarkLookFollowDesktop;
}

bool IsDarkLookOn() { return gDarkLookOn; }
void SetDarkLookOn(bool on) { gDarkLookOn = on; }
