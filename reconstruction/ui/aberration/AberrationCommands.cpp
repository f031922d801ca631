/*
 * Hands the image window side two callbacks in a fixed order, the correction window's opener first
 * and the analysis window's second.
 */
#include "reconstruction/ui/aberration/AberrationCommands.h"

#include "imagewindow/AberrationWindowOpener.h"
#include "reconstruction/ui/aberration/TAberrationCorrectionWindow.h"
#include "reconstruction/ui/aberration/TAnalyzeAberrationWindow.h"

void InstallAberrationWindows()
{
    SetAberrationWindowOpener({[](TImageWindow& w) { OpenAberrationCorrectionWindow(w); },
                               [](TImageWindow& w) { OpenAnalyzeAberrationWindow(w); }});
}
