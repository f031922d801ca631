#pragma once
// The context menu of an image, shown for the headless image through its
// event hooks. Installed once at start by programs with windows.
void InstallImageContextMenu();
