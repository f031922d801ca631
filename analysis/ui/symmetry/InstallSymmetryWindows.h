#pragma once
// Installs the symmetry windows into the layers below: the image window's
// Crystallographic Image Processing (the processing window with Alt, the
// Fourier analysis window without) and Change Image Origin.
void InstallSymmetryWindows();
