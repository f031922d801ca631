#pragma once
// The focus check's curve, the amplitude contrast against focus, in a plot
// window of its own titled "Standard Deviation of Modulus" (x in Angstrom).
struct TFocusScan;

void ShowFocusScanPlot(const TFocusScan& scan);
