#pragma once
// The pop-up menus of stack images and volume sections (their commands open
// dialogs and windows), installed behind the stack seams at start.
void InstallStackImageMenus();
