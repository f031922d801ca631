#pragma once
// Surface windows as the windows of images whose display type is a surface plot.
class TImage;

// Adds surface windows to the image's window hooks, in front of the hooks
// installed before. Call once at start.
void InstallSurfaceWindows();
