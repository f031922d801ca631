#pragma once
// Installs what the selections, lines and masks offer the layers below them:
// the windows' region-selection factory, the line-trace hooks of images and
// the graph windows of line-trace profiles. Call once at start.
void InstallOverlays();
