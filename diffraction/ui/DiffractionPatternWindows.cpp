/*
 * Connects TDiffractionPattern to its windows. The install function stores three local functions
 * in the pattern class's static pointers, so a pattern can open its options dialog, pop-up menu
 * and table through them.
 */
#include "diffraction/ui/DiffractionPatternWindows.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "diffraction/TDiffractionPattern.h"
#include "diffraction/ui/DiffractionPatternDialogs.h"
#include "diffraction/ui/THKLTable.h"

namespace {
bool EditPatternOptions(TDiffractionPattern& pattern, bool* recompute)
{
    // The dialog holds a reference to pattern.options, so accepted values are already in the
    // record when the run returns. On any other result *recompute is left as the caller set it.
    TEditDiffractionPatternOptionsDialog dialog(pattern.options, pattern.GetParentWidget());
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    *recompute = dialog.RecomputeRequested();
    return true;
}

bool RunPatternMenu(TDiffractionPattern& pattern, QContextMenuEvent* event)
{
    QMenu menu(pattern.GetParentWidget());
    QAction* options = menu.addAction(QStringLiteral("Set Options..."));
    options->setObjectName(QStringLiteral("actionSet_Pattern_Options"));
    // Any result but the single action, such as a dismissed menu, gives false.
    return RunPopupMenu(&menu, event->globalPos()) == options;
}

void ShowPatternTable(const THKLTableData& data, const QString& title)
{
    auto* table = new THKLTable(title, data);
    table->show();
    table->raise();
}
} // namespace

void InstallDiffractionPatternWindows()
{
    TDiffractionPattern::sOptionsEditor = &EditPatternOptions;
    TDiffractionPattern::sContextMenuRunner = &RunPatternMenu;
    TDiffractionPattern::sTableShower = &ShowPatternTable;
}
