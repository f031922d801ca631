#pragma once
// Result images of a simulation written in the output control's format.
#include <QString>

class TImage;

// How complex results are written: 0 amplitude, 1 intensity, 2 phase,
// 3 real and imaginary parts. Application-wide; starts at 1.
int ComplexOutputMode();
void SetComplexOutputMode(int mode);

// TImage::WriteSimulationOutput: the image is not changed.
bool WriteSimulationOutputFile(TImage& image, const QString& path, int format);
