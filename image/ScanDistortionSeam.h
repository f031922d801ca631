#pragma once
// TImage::CorrectScanDistortion runs the scan-distortion merge that the
// analysis layer installs here (on a stack image: the merge of the stack's
// scans; on any other image: the two-image test stack). Headless, or before
// the layer is installed, nothing happens.
#include <functional>

class TImage;

using TScanDistortionCorrector = std::function<void(TImage& image)>;
void SetScanDistortionCorrector(TScanDistortionCorrector corrector);
bool HasScanDistortionCorrector();
