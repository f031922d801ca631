#pragma once
// The tool palette, image control and information windows together: hidden
// while a document window is full screen, shown again after.
void ShowFloatingWindows();
void HideFloatingWindows();
