/*
 * Defines the shell's shared variables with their starting values, plus the accessors for key
 * state and the application object. The window pointers start null and have to be checked before
 * use.
 */
#include "app/services/AppGlobals.h"
#include <QCoreApplication>
#include <QMetaObject>

TQuorelApplication* gApplication = nullptr;
TToolWindow* gToolWindow = nullptr;
TInfoWindow* gInfoWindow = nullptr;
TImageControlWindow* gImageControlWindow = nullptr;
TControlWindow* gControlWindow = nullptr;
TLogWindow* gLogWindow = nullptr;
TWindow* gFrontDisplayWindow = nullptr;

TVersion gRunningVersion;
TVersion gFetchedVersion;

int gThreadCount = 1;
std::uint64_t gPhysicalMemorySize = 4000000000ULL;
int gHostByteOrder = 0x4949;
bool gQuitInProgress = false;
bool gFileDialogOpen = false;
int gTitleBarHeight = 24;

namespace {
bool gAltDown = false;
bool gShiftDown = false;
bool gSpaceDown = false;
bool gMetaDown = false; // recorded; the command-key flag stays unset
bool gCommandDown = false;
}

bool IsAltKeyDown() { return gAltDown; }
bool IsShiftKeyDown() { return gShiftDown; }
bool IsSpaceKeyDown() { return gSpaceDown; }
bool IsCommandKeyDown() { return gCommandDown; }
void SetAltKeyDown(bool down) { gAltDown = down; }
void SetShiftKeyDown(bool down) { gShiftDown = down; }
void SetSpaceKeyDown(bool down) { gSpaceDown = down; }
void SetMetaKeyDown(bool down) { gMetaDown = down; }

// Depends on gApplication as well as on Qt's instance: under a plain QCoreApplication it stays
// null, and InvokeApplicationSlot does nothing.
QObject* ApplicationObject() { return gApplication ? QCoreApplication::instance() : nullptr; }

void InvokeApplicationSlot(const char* slot)
{
    // invokeMethod looks up the bare slot name, so it must come without parentheses.
    if (QObject* app = ApplicationObject())
        QMetaObject::invokeMethod(app, slot);
}
