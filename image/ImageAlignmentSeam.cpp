/*
 * Keeps one process-wide function pointer, null until set and replaced by each later set.
 */
#include "image/ImageAlignmentSeam.h"

namespace image_alignment_seam {
TImagePairAligner gAligner = nullptr;
}

void SetImagePairAligner(TImagePairAligner aligner) { image_alignment_seam::gAligner = aligner; }
TImagePairAligner ImagePairAligner() { return image_alignment_seam::gAligner; }
