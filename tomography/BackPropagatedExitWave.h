#pragma once
// A back-propagated exit wave read at the peaks of an image: one depth
// profile per peak, and the column object of those profiles.
#include <QString>
#include <memory>

class TBigBangObject;
class TImage;
class TImage3D;
class TPeakList;

// A new complex image of one column per peak and one row per section: row z
// holds the volume's values (interpolated, modulus for complex volumes, 0
// outside) at every peak in section z, imaginary parts 0. object receives
// the column object with one column per peak, analysed with cutoff 0.1 and
// radius 0.2. Null with a message for a volume without sections or a list
// without peaks.
TImage* AnalyzeBackPropagatedExitWave(const TImage3D& volume, const TPeakList& peaks,
                                      std::unique_ptr<TBigBangObject>* object, QString* message);
