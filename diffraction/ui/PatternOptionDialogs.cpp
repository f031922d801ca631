/*
 * Runs the modal options dialog that suits a pattern and reports whether it was accepted. The
 * entry point that looks at the kind forwards to one runner per kind; the SAD and ring runners
 * build their dialog on the stack around the caller's lattice, which therefore only has to outlive
 * the call.
 */
#include "diffraction/ui/PatternOptionDialogs.h"

#include <QDialog>

#include "core/ui/DialogRunner.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionOptionDialogs.h"
#include "diffraction/ui/TRingPatternOptionsDialog.h"
#include "diffraction/ui/TSADPatternOptionsDialog.h"

bool RunSADPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title)
{
    TSADPatternOptionsDialog dialog(&lattice, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

bool RunRingPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title)
{
    TRingPatternOptionsDialog dialog(&lattice, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

bool RunPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent)
{
    switch (lattice.patternKind) {
    case TRecipLattice::kSAD: return RunSADPatternOptionsDialog(lattice, parent);
    case TRecipLattice::kRing: return RunRingPatternOptionsDialog(lattice, parent);
    case TRecipLattice::kKinematicalCBED: return RunKCBEDPatternOptionsDialog(lattice, parent);
    // To the caller, a kind without a dialog looks the same as a cancelled one.
    default: return false;
    }
}
