/*
 * Holds one callback for the whole program, through which TImage::CorrectScanDistortion hands the
 * image itself to the installed code; setting an empty function uninstalls it.
 */
#include "image/ScanDistortionSeam.h"

#include "image/TImage.h"

namespace scan_distortion_seam {
TScanDistortionCorrector gCorrector;
} // namespace scan_distortion_seam

void SetScanDistortionCorrector(TScanDistortionCorrector corrector)
{
    scan_distortion_seam::gCorrector = std::move(corrector);
}

bool HasScanDistortionCorrector() { return bool(scan_distortion_seam::gCorrector); }

void TImage::CorrectScanDistortion()
{
    if (scan_distortion_seam::gCorrector)
        scan_distortion_seam::gCorrector(*this);
}
