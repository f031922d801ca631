#pragma once
// Helpers of the microscope window tests: reaching a menu item as a user
// does, finding the windows a command opened, and answering dialogs.
#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <functional>

#include "app/MicroscopeSettings.h"
#include "core/ui/DialogRunner.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "tests/support/MenuWalk.h"

namespace microscopeui {

// Opens the menus above the item, checks that they and the item are enabled,
// then triggers it. False (nothing triggered) otherwise.
inline bool TriggerThroughMenu(QMainWindow* window, const char* action)
{
    for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
        if (item.action == QLatin1String(action)) {
            if (!testsupport::OpenMenusOf(window, item))
                return false;
            QAction* a = window->findChild<QAction*>(QLatin1String(action));
            if (!a || !a->isEnabled())
                return false;
            a->trigger();
            return true;
        }
    return false;
}

template <class T>
QList<T*> OpenWindows()
{
    QList<T*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && w->isVisible())
            out << t;
    return out;
}

template <class T>
void CloseAll()
{
    for (T* w : OpenWindows<T>())
        delete w;
}

struct DialogAnswer {
    explicit DialogAnswer(std::function<int(QDialog*)> hook) { SetModalDialogHook(std::move(hook)); }
    ~DialogAnswer() { SetModalDialogHook({}); }
};

// The program's store, as main installs it.
inline void InstallStore()
{
    static const bool windows = [] {
        InstallImageWindows();
        return true;
    }();
    (void)windows;
    InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, [] {}});
}

} // namespace microscopeui
