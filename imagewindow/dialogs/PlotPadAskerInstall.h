#pragma once
// Gives the plots' Pad command the pad dialog of the image windows.
void InstallPlotPadAsker();
