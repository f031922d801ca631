#pragma once
// The fixed description of the application menu bar every document window
// builds: menus in bar order and their items in display order.

struct TMenuDef {
    const char* objectName;
    const char* title;
    int depth; // 0 for a top-level menu
};

struct TMenuItemDef {
    enum Kind { Action, Separator, Submenu };
    enum Flags { Disabled = 1, Checkable = 2, Hidden = 4 };
    const char* menu;       // object name of the menu holding the item
    Kind kind;
    const char* text;       // action text or submenu title
    const char* shortcut;   // may be null
    const char* objectName; // action or submenu object name
    int flags;
};

extern const TMenuDef kMenuDefs[];
extern const int kMenuDefCount;
extern const TMenuItemDef kMenuItemDefs[];
extern const int kMenuItemDefCount;
// Actions that exist in every window but that no menu shows.
extern const TMenuItemDef kHiddenActionDefs[];
extern const int kHiddenActionDefCount;
