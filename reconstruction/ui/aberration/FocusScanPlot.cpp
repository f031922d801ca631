/*
 * Turns a focus scan into a one-row curve of sigma over focus in a graph window; the arrays take
 * their length from the focus list, so sigma must not be longer.
 */
#include "reconstruction/ui/aberration/FocusScanPlot.h"

#include "image/TArray.h"
#include "plots/TGraphWindow.h"
#include "reconstruction/aberration/AberrationCorrection.h"

#include <algorithm>

void ShowFocusScanPlot(const TFocusScan& scan)
{
    const int points = int(scan.focus.size());
    TArray xs(points, 1, TArray::kReal), ys(points, 1, TArray::kReal);
    std::copy(scan.focus.begin(), scan.focus.end(), xs.Data());
    std::copy(scan.sigma.begin(), scan.sigma.end(), ys.Data());
    // The window lives on by itself.
    auto* graph = new TGraphWindow(QStringLiteral("Standard Deviation of Modulus"), xs, ys, QStringLiteral("Angstrom"));
    graph->show();
}
