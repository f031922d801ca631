#pragma once
// Merging a pasted plot into a plot (Paste Into): the pasted image's rows are
// appended to the plot's image as new curves; old curves keep their looks,
// new ones take the hue steps of the enlarged curve count. Shared by the
// plot window and the plot widget.
#include <QString>
#include <functional>
#include <memory>

class TImage;
class TObject;
struct TPlotData;

// An image of one of the plot display types (line, Argand, complex line).
bool IsPlotImage(const TObject* object);

// Whether the clipboard's image can be merged into a plot of `original`:
// a plot image in the same space (real or reciprocal).
bool CanMergeGraph(const TImage* original, const TObject* pasted);

// The plot's image with the rows of the pasted one appended (width the
// longer of both, shorter rows zero-filled); null with a message when the
// two cannot be merged.
std::unique_ptr<TImage> MergedGraphImage(const TImage& original, const TImage& pasted, QString& error);

// Paste Into of a plot host: with a bound line trace and a plot on the
// clipboard the log says it cannot; otherwise, when `canPaste` holds, `merge`
// takes the clipboard's image and its failure is shown as an alert.
void PasteIntoPlot(bool lineTrace, bool canPaste, const std::function<bool(const TImage&, QString&)>& merge);

// Once the merged image's curves are loaded into `plot`: the first curves
// take back the styles, colours and lengths they had in `before`; the new
// ones a copy of the first style in the stepped colour; the ranges fit all.
void KeepCurveLooks(TPlotData& plot, const TPlotData& before, int pastedWidth);
