#pragma once
// Relativistic electron wavelength from the accelerating voltage:
// lambda = 12.263652 / sqrt((V c V + V) 1000) A for V in kV. Two values of the
// coefficient c are in use, and a wavelength must come with the one of the
// code that made it: they differ in the tenth digit, enough to move a float.

// The microscope record (and so the simulation engine), the focus tools and
// the maximum-entropy deconvolution.
inline constexpr double kMicroscopeWavelengthCoefficient = 0.0009785024;
// Diffraction patterns and CBED, the transfer-function curve, alignment and
// correlation, wave propagation and the focal-series reconstructions.
inline constexpr double kAnalysisWavelengthCoefficient = 0.0009785025;

// Wavelength in A for a voltage in kV, in double precision; NaN for a voltage
// that is not > 0.
double ElectronWavelength(double kilovolts, double coefficient = kMicroscopeWavelengthCoefficient);
// The same with every step in single precision, as the microscope record
// keeps its wavelength.
float ElectronWavelengthSingle(float kilovolts, double coefficient = kMicroscopeWavelengthCoefficient);
