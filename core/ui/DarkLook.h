#pragma once
// The program's dark look: the "Fusion" style with a dark palette for the
// whole application and blue tool tips.

// Does nothing while the dark look is on; otherwise turns it on.
void ApplyDarkPalette();
// Turns the dark-look flag off and drops the tool-tip style sheet; the style
// and the palette stay until the look is applied again.
void ClearDarkStyle();
