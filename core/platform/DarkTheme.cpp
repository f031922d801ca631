#include "core/platform/DarkTheme.h"
#include <QGuiApplication>
#include <QStyleHints>

bool IsDarkThemeSupported()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return true;
#else
    return false;
#endif
}

bool IsSystemDarkThemeOn()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return app->styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#endif
    return false;
}
