#pragma once
// Whether the desktop asks for a dark look, and whether the program's dark
// look is on. The user's choice comes first (set at start from the settings:
// dark, light, or follow the desktop); following the desktop, the toolkit's
// colour scheme decides where it knows one, else the lightness of the
// application palette's window colour as the desktop gave it (a dark
// desktop theme hands the program a dark palette).
#include <QString>

bool IsDarkThemeSupported();
bool IsSystemDarkThemeOn();

// Keeps the lightness of the application palette as the desktop gave it;
// called at start, before the program's own look changes the palette.
void RememberDesktopPalette();

// The user's choice of look: kDarkLookFollowDesktop, kDarkLookDark, kDarkLookLight.
enum TDarkLookChoice { kDarkLookFollowDesktop = 0, kDarkLookDark = 1, kDarkLookLight = 2 };
void SetDarkLookChoice(int choice);
int DarkLookChoice();
// The choice named by a settings text ("dark", "light"; anything else follows the desktop).
int DarkLookChoiceFromText(const QString& text);

// The dark-look flag: set while the program's dark palette is on. Objects
// that pick their own drawing colours (script highlighting, crystals,
// diffraction patterns) read it.
bool IsDarkLookOn();
void SetDarkLookOn(bool on);
