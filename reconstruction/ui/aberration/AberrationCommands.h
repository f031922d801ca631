#pragma once
// Installs the image window's aberration commands: the correction window
// ('aber') and the analysis window ('abER'). Called once at start.
void InstallAberrationWindows();
