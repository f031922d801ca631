#pragma once
// The peaks a list fit passes over at the image border. A peak is fitted
// only when its whole fit box lies inside the image; the others are left
// unfitted, and the log says how many and why, so that a table or list with
// fewer rows than peaks is not taken for fits that failed.

// Logs "<skipped> of <offered> <what> were not fitted: they lie within
// <margin> pixels of the image border, where the fit box would reach past
// it"; nothing when none were skipped.
void LogPeaksSkippedAtTheBorder(int skipped, int offered, int margin, const char* what = "peaks");
