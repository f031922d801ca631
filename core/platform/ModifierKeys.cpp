/*
 * Picks the Alt key's label at compile time, by target platform.
 */
#include "core/platform/ModifierKeys.h"

QString AltKeyName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Option");
#else
    return QStringLiteral("Alt");
#endif
}
