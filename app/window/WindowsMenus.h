#pragma once
// The Windows menu of every document window: three fixed entries, then one
// checkable entry per document window in window-list order.
class TWindow;

void AddWindowToWindowsMenus(TWindow* window);
void RemoveWindowFromWindowsMenus(TWindow* window);
void UpdateWindowsMenus(TWindow* window);
void RenameWindowInWindowsMenus(TWindow* window);
