/*
 * Loads the stored look choice first, then records the desktop palette, and only after that may
 * replace it with the dark one.
 */
#include "app/DarkLookAtStart.h"

#include "app/services/RecentFiles.h"
#include "core/platform/DarkTheme.h"
#include "core/ui/DarkLook.h"

#include <QSettings>
#include <memory>

void ApplyDarkLookAtStart()
{
    {
        std::unique_ptr<QSettings> settings(NewSettings());
        SetDarkLookChoice(DarkLookChoiceFromText(settings->value(QStringLiteral("appearance/darkLook")).toString()));
    }
    RememberDesktopPalette();
    if (IsDarkThemeSupported() && IsSystemDarkThemeOn())
        ApplyDarkPalette();
}
