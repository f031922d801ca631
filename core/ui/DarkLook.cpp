/*
 * Switches the application between its dark look and the plain one, with the shared dark-look flag
 * deciding whether there is anything to do. Applying sets the flag, the style, the palette and the
 * tool-tip sheet in turn; both functions use the application object, so it must exist first.
 */
#include "core/ui/DarkLook.h"

#include "core/platform/DarkTheme.h"

#include <QApplication>
#include <QPalette>

void ApplyDarkPalette()
{
    if (IsDarkLookOn())
        return;
    SetDarkLookOn(true);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Starts from the current palette, so roles not named below keep their colours.
    QPalette p = QApplication::palette();
    const QColor window(53, 53, 53), base(25, 25, 25), blue(42, 130, 218), grey(128, 128, 128);
    // For every colour group, then the rows that differ by group.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, blue);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Link, blue);
    p.setColor(QPalette::Highlight, blue);
    p.setColor(QPalette::HighlightedText, Qt::black);
    // These rows must stay after the general ones: setColor without a group writes all groups and
    // would overwrite them. darker(200) halves the brightness, so grey 128 becomes 64.
    p.setColor(QPalette::Active, QPalette::Button, grey.darker(200));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
    p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    p.setColor(QPalette::Disabled, QPalette::Text, grey);
    p.setColor(QPalette::Disabled, QPalette::Light, window);
    QApplication::setPalette(p);
    qApp->setStyleSheet(QStringLiteral("QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid white; }"));
}

void ClearDarkStyle()
{
    if (!IsDarkLookOn())
        return;
    SetDarkLookOn(false);
    qApp->setStyleSheet(QString());
}
