/*
 * Registers the openers of both propagation windows, so InstallPropagationWindows has to run
 * before either is opened through them.
 */
#include "reconstruction/ui/propagation/PropagationCommands.h"

#include "imagewindow/AberrationWindowOpener.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"
#include "reconstruction/ui/propagation/TPropagatePeaksWindow.h"

void InstallPropagationWindows()
{
    SetPropagationWindowOpener([](TImageWindow& w) { OpenPropagatePeaksWindow(w); });
    InstallColumnsPropagationWindow();
}
