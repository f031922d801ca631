/*
 * Gives a reciprocal lattice its window side. The install function puts five local functions into
 * the static TRecipLattice::sHooks, and the lattice is the first argument of each one. The dialog,
 * the menu and the progress bar take their parent widget from PatternParent. Only the progress
 * function keeps state between calls: one dialog shared by all lattices.
 */
#include "diffraction/ui/DiffractionWindows.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>

#include "app/window/TWindow.h"
#include "core/ui/PopupMenuRunner.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternOptionDialogs.h"
#include "diffraction/ui/TDiffractionWindow.h"

namespace {

// Tries the drawing area, then the window, then the plain parent widget. The first host that
// exists decides, and the later ones are not asked.
QWidget* PatternParent(TRecipLattice* lattice)
{
    if (TObjectHost* area = lattice->GetDrawingArea())
        return area->HostWidget();
    if (TObjectHost* window = lattice->GetWindow())
        return window->HostWidget();
    return lattice->GetParentWidget();
}

bool EditPatternOptions(TRecipLattice* lattice) { return RunPatternOptionsDialog(*lattice, PatternParent(lattice)); }

// The result is a code: 1 for editing, 2 for a new window, 0 for anything else. Without an event
// the menu opens at the mouse cursor.
int RunPatternMenu(TRecipLattice* lattice, QContextMenuEvent* event)
{
    QMenu menu(PatternParent(lattice));
    QAction* edit = menu.addAction(QObject::tr("Edit Pattern Settings"));
    menu.addSeparator();
    QAction* show = menu.addAction(QObject::tr("Show Diffraction Object in new Window"));
    QAction* chosen = RunPopupMenu(&menu, event ? event->globalPos() : QCursor::pos());
    if (chosen == edit)
        return 1;
    if (chosen == show)
        return 2;
    return 0;
}

void ShowLatticeInWindow(TRecipLattice* lattice) { ShowDiffractionWindow(lattice, lattice->patternTitle); }

void ShowLatticeInfo(TRecipLattice* lattice, const QString& text)
{
    // The window showing the lattice; a lattice drawn by a widget of its own (the
    // CBED dialog's pane) reports to the window that widget's dialog belongs to.
    auto* window = dynamic_cast<TWindow*>(lattice->GetWindow());
    // Climbs the parent chain only while no TWindow has been found. If the chain ends without one,
    // the text is dropped.
    for (QWidget* w = lattice->GetParentWidget(); !window && w; w = w->parentWidget())
        window = dynamic_cast<TWindow*>(w);
    if (window)
        window->ShowInfoMessage(text.toUtf8().constData());
}

void ShowTableProgress(TRecipLattice* lattice, int value, int maximum, bool bar)
{
    // QPointer turns null when the dialog is deleted elsewhere, for example together with its
    // parent, so the next call with a bar creates a new one.
    static QPointer<QProgressDialog> dialog;
    // A negative value ends the display. Deleting a null pointer does nothing, so an end without a
    // bar is allowed.
    if (value < 0) {
        delete dialog.data();
        return;
    }
    if (bar) {
        if (!dialog) {
            // The null QString for the button text leaves the dialog without a Cancel button.
            dialog = new QProgressDialog(QStringLiteral("Calculating..."), QString(), 0, maximum, PatternParent(lattice));
            dialog->setWindowTitle(QStringLiteral("Calculating..."));
            dialog->setMinimumDuration(0);
            // With automatic close and reset off, reaching the maximum does not hide the bar; it
            // stays until a negative value arrives.
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->show();
        }
        dialog->setMaximum(maximum);
        // Caps the value at the end of the bar: 120 with a maximum of 100 shows 100.
        dialog->setValue(std::min(value, maximum));
    }
    // Paint the bar or the info line; no user input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TDiffractionWindow* ShowDiffractionWindow(TRecipLattice* lattice, const QString& title, QWidget* parent)
{
    if (!lattice)
        return nullptr;
    auto* window = new TDiffractionWindow(lattice, parent);
    window->SetTitle(title);
    return window;
}

void InstallDiffractionWindowSeams()
{
    TRecipLattice::sHooks.editOptions = &EditPatternOptions;
    TRecipLattice::sHooks.runContextMenu = &RunPatternMenu;
    TRecipLattice::sHooks.showInWindow = &ShowLatticeInWindow;
    TRecipLattice::sHooks.showInfo = &ShowLatticeInfo;
    TRecipLattice::sHooks.tableProgress = &ShowTableProgress;
}
