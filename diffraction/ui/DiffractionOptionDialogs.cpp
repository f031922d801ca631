/*
 * Creates each option form as a local object, runs it modally and turns the outcome into a bool;
 * the two pattern forms work on the caller's lattice and share a helper for the title.
 */
#include "diffraction/ui/DiffractionOptionDialogs.h"

#include "core/ui/DialogRunner.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionDataOutputOptionsDialog.h"
#include "diffraction/ui/KCBEDPatternOptionsDialog.h"
#include "diffraction/ui/ReciprocalPatternOptionsDialog.h"

namespace {

bool RunTitled(QDialog& dialog, const QString& title)
{
    // The title has to be in place before the modal run, which returns once the form is closed.
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

} // namespace

bool RunKCBEDPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title)
{
    TKCBEDPatternOptionsDialog dialog(&lattice, parent);
    return RunTitled(dialog, title);
}

bool RunReciprocalPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title)
{
    TReciprocalPatternOptionsDialog dialog(&lattice, parent);
    return RunTitled(dialog, title);
}

bool RunDiffractionDataOutputOptionsDialog(QWidget* parent)
{
    TDiffractionDataOutputOptionsDialog dialog(parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
