#pragma once
// Marks of plot x positions on the profile a plot shows (a line trace on an
// image): the plot hosts turn the x of the curve cursor or of a ruler's
// ends into sample positions along the profile and hand them to a marker
// the profile's owner installs.
#include <functional>

// Gets (p1, -1) for one mark, (p1, p2) for two and (-1, -1) to clear.
using TProfileMarker = std::function<void(double p1, double p2)>;

// x1, x2 are divided by the sampling step; a position outside the count
// samples clears the marks. x2 = -1 asks for one mark. Nothing happens
// without a marker or with a step that is not positive.
void MarkProfilePositions(const TProfileMarker& marker, double step, int count, double x1, double x2);
