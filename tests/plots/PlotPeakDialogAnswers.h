#pragma once
// Answers to the peak search and lattice fit dialogs of a plot, shared by the
// plot window and plot widget tests: the maxima of a sine of period 8, and a
// fit started near that period.
#include <QDialog>
#include <QLineEdit>

#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"

namespace plot_peak_dialog_answers {

// Every maximum: no centre-of-mass refinement or edge band, 2 pixels apart.
inline int AnswerSinePeakSearch(QDialog* d)
{
    auto* find = dynamic_cast<TPeakFindDialog*>(d);
    if (!find)
        return int(QDialog::Rejected);
    find->findChild<QLineEdit*>(QStringLiteral("cmRadius"))->setText(QStringLiteral("0"));
    find->findChild<QLineEdit*>(QStringLiteral("minDistance"))->setText(QStringLiteral("2"));
    find->findChild<QLineEdit*>(QStringLiteral("edgeDistance"))->setText(QStringLiteral("0"));
    find->accept();
    return find->result();
}

// A lattice along x of 8.3 from 10.2: near the period and a maximum.
inline int AnswerFitNearThePeriod(QDialog* d)
{
    auto* refine = dynamic_cast<TRefineLatticeDialog*>(d);
    if (!refine)
        return int(QDialog::Rejected);
    const char* names[] = {"ux", "uy", "vx", "vy", "ox", "oy"};
    const char* values[] = {"8.3", "0", "0", "0", "10.2", "0"};
    for (int i = 0; i < 6; ++i)
        refine->findChild<QLineEdit*>(QLatin1String(names[i]))->setText(QLatin1String(values[i]));
    refine->accept();
    return refine->result();
}

} // namespace plot_peak_dialog_answers
