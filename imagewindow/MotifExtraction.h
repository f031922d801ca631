#pragma once
// Motif averaging run from image windows: the peaks and the lattice come
// from the motif record (the command's window), the pixels from the window
// or image passed in; the averaging itself is peaks/MotifAveraging.h. The
// Extract forms show their results in new windows; the Average forms return
// the average for the script to keep. A refused setting is told by an alert.
class TImage;
class TImageWindow;
struct TExtractMotifRecord;

// Real pixels, with the standard deviations the record asks for.
void ExtractAverageMotif(TImageWindow* window, TExtractMotifRecord* record);
// Complex pixels averaged as complex values.
void ExtractAverageComplexMotif(TImageWindow* window, TExtractMotifRecord* record);
// The real form of an image (the command's converted copy, the caller's);
// a complex image goes on to ExtractAverageComplexMotifWithoutSigma.
void ExtractAverageMotifFromConvertedImage(TImage* image, TExtractMotifRecord* record);
void ExtractAverageComplexMotifWithoutSigma(TImage* image, TExtractMotifRecord* record);
// Template mode with the template's size over the window's first peak list,
// lattice points only when the window has a lattice: a copy of the template
// titled "Average Template" holding the average (caller owns it), or null.
TImage* AverageMotifWithTemplate(TImageWindow* window, TExtractMotifRecord* record, const TImage& motifTemplate);
TImage* AverageComplexMotifWithTemplate(TImageWindow* window, TExtractMotifRecord* record,
                                        const TImage& motifTemplate);

// The real image a complex one shows by its complex display mode (modulus,
// phase, modulus square, real or imaginary part), converted in place.
void ConvertToDisplayedPart(TImage& image);
