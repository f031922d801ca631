#pragma once
// Application-wide state of the shell: the floating windows, the machine
// measures taken at start, the quit and file-dialog flags and the key-down
// flags. Interface thread only.
#include <QString>
#include <cstdint>

class QWidget;
class TQuorelApplication;
class TToolWindow;
class TInfoWindow;
class TImageControlWindow;
class TControlWindow;
class TLogWindow;
class TWindow;

extern TQuorelApplication* gApplication;
// The application object as a QObject, null until it exists: the window
// layer reaches the application's slots by name through it.
class QObject;
QObject* ApplicationObject();
// Calls the application's slot of that name, if the application exists.
void InvokeApplicationSlot(const char* slot);
extern TToolWindow* gToolWindow;
extern TInfoWindow* gInfoWindow;
extern TImageControlWindow* gImageControlWindow;
extern TControlWindow* gControlWindow;
extern TLogWindow* gLogWindow;
extern TWindow* gFrontDisplayWindow;

struct TVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};
extern TVersion gRunningVersion;
extern TVersion gFetchedVersion;

extern int gThreadCount;
extern std::uint64_t gPhysicalMemorySize;
extern int gHostByteOrder; // 0x4949 'II' on this little-endian host
extern bool gQuitInProgress;
extern bool gFileDialogOpen;
// Height the window system adds above a floating window (title bar and frame).
extern int gTitleBarHeight;

bool IsAltKeyDown();
bool IsShiftKeyDown();
bool IsSpaceKeyDown();
bool IsCommandKeyDown();
void SetAltKeyDown(bool down);
void SetShiftKeyDown(bool down);
void SetSpaceKeyDown(bool down);
void SetMetaKeyDown(bool down);
