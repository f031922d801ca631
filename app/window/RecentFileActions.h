#pragma once
// The recent-file entries of the windows' File menus, refilled from the store
// (app/services/RecentFiles.h).
class TWindow;

// Refills a window's recent entries from the store.
void UpdateRecentImageActions(TWindow* window);
void UpdateRecentStructureActions(TWindow* window);
void UpdateAllRecentImageActions();
void UpdateAllRecentStructureActions();
