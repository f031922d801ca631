#pragma once
// Relativistic electron wavelength from the accelerating voltage.

// Wavelength in Å for a voltage in kV; NaN for a voltage that is not > 0.
double ElectronWavelength(double kilovolts);
