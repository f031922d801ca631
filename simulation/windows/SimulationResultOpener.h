#pragma once
// A result file of a simulation (".pout", ".mout", ".iout") opened from the
// Open Image command: one item as an image, several as a stack, calibrated
// from the header's cell.
#include <QString>

// Shows the file; false when nothing was shown (the user has been told why).
// A file without a result header is opened as an ordinary image file.
bool OpenSimulationResultFile(const QString& path);
