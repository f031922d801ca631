#pragma once
// Puts the peak objects' window side in place at start: drawing, hit tests,
// presses and pop-up menus of peak lists, peak arrays and lattices, the
// lattice dialog, and the facts about graph windows the lattice and the
// lists read, and the peak commands of a volume's section menu. Image
// windows install the image resolver themselves.
void InstallPeakWindows();
