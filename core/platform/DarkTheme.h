#pragma once
// Whether the desktop asks for a dark look. Only the toolkit's own colour
// scheme hint is consulted; everything else answers light.
bool IsDarkThemeSupported();
bool IsSystemDarkThemeOn();
