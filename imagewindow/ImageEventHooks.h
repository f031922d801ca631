#pragma once
// Installs what images need of the windows for their mouse, key and
// context-menu handling, the picture window, and the open image windows
// offered by the choose-two-images dialog.
void InstallImageEventHooks();
