/*
 * Turns the constant menu tables into the live menu bar, actions and central widget of one window.
 * setupUi creates the actions, then the menus, and only then walks the item table to put both in
 * place, looking them up by object name in fActions and fMenus. It ends in retranslateUi, which
 * uses the same lookups and so can run again alone to refresh the texts. AddScriptFileActions
 * finds its menu and action by object name among the window's children, so it has to run after
 * setupUi.
 */
#include "app/window/TWindowMenuForm.h"
#include "app/window/WindowMenuTable.h"
#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {
QString Tr(const char* text) { return QCoreApplication::translate("TWindow", text); }
// The table's texts are shown as written: they carry no mnemonics, so an
// ampersand ("Spacing & Angle Calculator...") is a character, not a marker.
QString Label(const char* text) { return Tr(text).replace(QLatin1Char('&'), QLatin1String("&&")); }
}

void TWindowMenuForm::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("TWindow"));
    window->setMouseTracking(true);
    window->setFocusPolicy(Qt::ClickFocus);

    // The action is a child of the window, and the hash holds only a pointer to it. Flags are
    // independent bits: a value of 3 gives an action that is both checkable and disabled.
    auto makeAction = [&](const TMenuItemDef& d) {
        auto* a = new QAction(window);
        a->setObjectName(QLatin1String(d.objectName));
        if (d.flags & TMenuItemDef::Checkable)
            a->setCheckable(true);
        if (d.flags & TMenuItemDef::Disabled)
            a->setEnabled(false);
        if (d.flags & TMenuItemDef::Hidden)
            a->setVisible(false);
        fActions.insert(a->objectName(), a);
    };
    for (int i = 0; i < kMenuItemDefCount; ++i)
        if (kMenuItemDefs[i].kind == TMenuItemDef::Action)
            makeAction(kMenuItemDefs[i]);
    // These go into fActions too, so they can be found by name and get texts, but the loop that
    // fills the menus does not read this table.
    for (int i = 0; i < kHiddenActionDefCount; ++i)
        makeAction(kHiddenActionDefs[i]);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Qt does not pass mouse tracking on to child widgets, so it is set here as well as on the
    // window; without it, moves over this widget arrive only while a button is held.
    centralWidget->setMouseTracking(true);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Submenus become children of the menu that shows them.
    QHash<QString, QString> parentOf;
    // A menu definition carries only its depth, so the holder of each submenu is collected from
    // the item table before any menu is made.
    for (int i = 0; i < kMenuItemDefCount; ++i)
        if (kMenuItemDefs[i].kind == TMenuItemDef::Submenu)
            parentOf.insert(QLatin1String(kMenuItemDefs[i].objectName), QLatin1String(kMenuItemDefs[i].menu));
    for (int i = 0; i < kMenuDefCount; ++i) {
        const QString name = QLatin1String(kMenuDefs[i].objectName);
        QWidget* parent = menuBar;
        // The holder must already be in fMenus, so the menu table has to list a menu before its
        // submenus. Otherwise the bar becomes the parent. This decides ownership only; where a
        // submenu shows is settled by the item loop below.
        if (kMenuDefs[i].depth > 0)
            parent = fMenus.value(parentOf.value(name), nullptr);
        auto* menu = new QMenu(parent ? parent : menuBar);
        menu->setObjectName(name);
        fMenus.insert(name, menu);
    }
    window->setMenuBar(menuBar);
    for (int i = 0; i < kMenuDefCount; ++i)
        if (kMenuDefs[i].depth == 0)
            menuBar->addAction(fMenus.value(QLatin1String(kMenuDefs[i].objectName))->menuAction());
    // Items are appended in table order, which is therefore the display order. An item that names
    // an unknown menu is skipped.
    for (int i = 0; i < kMenuItemDefCount; ++i) {
        const TMenuItemDef& d = kMenuItemDefs[i];
        QMenu* menu = fMenus.value(QLatin1String(d.menu));
        if (!menu)
            continue;
        switch (d.kind) {
        case TMenuItemDef::Separator: menu->addSeparator(); break;
        case TMenuItemDef::Submenu:
            if (QMenu* sub = fMenus.value(QLatin1String(d.objectName)))
                menu->addAction(sub->menuAction());
            break;
        case TMenuItemDef::Action: menu->addAction(fActions.value(QLatin1String(d.objectName))); break;
        }
    }
    // Comes last because it finds the actions and menus through the hashes filled above.
    retranslateUi(window);
}

void TWindowMenuForm::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(Tr("Window"));
    auto apply = [&](const TMenuItemDef& d) {
        if (QAction* a = fActions.value(QLatin1String(d.objectName))) {
            a->setText(Label(d.text));
            // A null shortcut leaves the action's present one alone. The key text goes through Tr
            // and not Label, since doubling an ampersand would change the key sequence.
            if (d.shortcut)
                a->setShortcut(QKeySequence(Tr(d.shortcut)));
        }
    };
    for (int i = 0; i < kMenuItemDefCount; ++i)
        if (kMenuItemDefs[i].kind == TMenuItemDef::Action)
            apply(kMenuItemDefs[i]);
    for (int i = 0; i < kHiddenActionDefCount; ++i)
        apply(kHiddenActionDefs[i]);
    for (int i = 0; i < kMenuDefCount; ++i)
        if (QMenu* m = fMenus.value(QLatin1String(kMenuDefs[i].objectName)))
            m->setTitle(Label(kMenuDefs[i].title));
}

void AddScriptFileActions(QMainWindow* window)
{
    QMenu* file = window->findChild<QMenu*>(QStringLiteral("menuFILE"));
    QAction* openImage = window->findChild<QAction*>(QStringLiteral("actionOpen_Image"));
    auto* newScript = new QAction(window);
    newScript->setObjectName(QStringLiteral("actionNew_Script_File"));
    newScript->setText(QCoreApplication::translate("TQuorelApplication", "New Script File"));
    newScript->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    auto* openScript = new QAction(window);
    openScript->setObjectName(QStringLiteral("actionOpen_Script_File"));
    openScript->setText(QCoreApplication::translate("TQuorelApplication", "Open Script File..."));
    openScript->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    // Both actions go in before the same separator, so the order becomes New, Open, separator,
    // Open Image. If the menu or the image action is not found, the two actions still exist as
    // children of the window but stand in no menu.
    if (file && openImage) {
        QAction* separator = file->insertSeparator(openImage);
        file->insertAction(separator, newScript);
        file->insertAction(separator, openScript);
    }
}
