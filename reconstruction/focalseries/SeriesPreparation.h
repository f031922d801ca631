#pragma once
// The steps the focal-series reconstructions share before they reconstruct:
// reading the series (the record's stack or its numbered files), removing
// CCD defects, the pre-filters, normalising the intensities over the
// normalisation area, raising the images above zero, and the wavelength.
// Per-image steps run over all cores, one image per worker; the rest runs on
// the calling (interface) thread.
#include <QString>
#include <complex>
#include <fftw3.h>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"

class TImage;
class TReconstructionSink;
struct TIERecord;

using TImageList = std::vector<std::unique_ptr<TImage>>;

// The log lines of reading one image; empty texts are not logged. %1 is the
// image number from 1, %2 the stack position from 1 or the file name.
struct TSeriesReadTexts {
    QString fromStack;       // before a stack image
    QString beforeFile;      // before a numbered file
    QString afterFile;       // after a numbered file was read
    QString missingInStack;  // a stack without that image
};

// Reads the n images with sequence numbers first + i x increment: copies
// of the stack's images, or the numbered files in the record's folder read
// by its file format (raw files with its raw settings). Every image must
// have the first image's size. False after logging why ("Canceled. ...")
// when an image is missing, unreadable or of another size; the images read
// so far are dropped.
bool ReadSeriesImages(const TIERecord& record, int n, const TSeriesReadTexts& texts, TReconstructionSink& sink,
                      TImageList& images);

// A series of numbered files (no stack) gets its last number from the
// first, the count and the increment. False after an alert when that number
// does not fit an int (the record was changed after its dialog checked it).
bool SetSeriesLastNumber(TIERecord& record, TReconstructionSink& sink);

// One numbered file of the series (a name in its folder) read by the
// record's file format; null when it cannot be read.
std::unique_ptr<TImage> ReadSeriesImageFile(const TIERecord& record, const QString& name);

// Pointers of a list, for the list operations.
std::vector<TImage*> ImagePointers(const TImageList& images);

// CCD defects above mean + threshold x sigma, or below 0, replaced in
// parallel.
void RemoveSeriesCCDDefects(const TImageList& images, float threshold);

// The three pre-filters the record switches on (high-pass at the low
// cut-off, low-pass at the high cut-off, Wiener), logging each; then every
// image with a negative minimum is lifted to 0. False when the user stopped
// (also part way through a filter) or a filter refused the series.
bool ApplySeriesPreFilters(const TIERecord& record, const TImageList& images, TReconstructionSink& sink);

// The normalisation area relative to the reconstruction area, as fractions
// {top, left, bottom, right} clamped to 0..1; the whole image when it lies
// outside, or when the reconstruction area has no width or height.
TDoubleRect NormalizationRegion(const TIERecord& record);

// Divides every image by its mean over the region (individually), or, with
// one common mean, only the images whose mean is off it by more than 0.1;
// means of magnitude 0.001 or less add 1 instead. Each image keeps its mean
// as its last mean.
void NormalizeSeries(const TIERecord& record, const TImageList& images);
// What NormalizeSeries does, found without changing the images: image i is
// to be divided by divisors[i] (times the reciprocal; not where it is 0) or
// raised by 1 (addOne[i]), and keeps means[i] as its last mean.
struct TSeriesNormalization {
    std::vector<double> means;
    std::vector<float> divisors;
    std::vector<bool> addOne;
    // Image i read as its values x Scale(i) + Offset(i) is the normalised image.
    float Scale(std::size_t i) const { return divisors[i] != 0.0f ? float(1.0f / divisors[i]) : 1.0f; }
    float Offset(std::size_t i) const { return addOne[i] ? 1.0f : 0.0f; }
};
TSeriesNormalization FindSeriesNormalization(const TIERecord& record, const std::vector<TImage*>& images);
// The same from the images' means (over the normalisation region), for a
// method that finds them as it reads the images.
TSeriesNormalization SeriesNormalizationOfMeans(const TIERecord& record, std::vector<double> means);
// True when the normalisation region is the whole image.
bool NormalizesWholeImages(const TIERecord& record);

// The n images of a stack series themselves, for a run that only reads
// them: empty unless every one is there, real, in place and of one size.
std::vector<TImage*> StackSeriesImages(const TIERecord& record, int n);

// Raises an image whose minimum is 0 or less so that its minimum is 0.001.
void MakeImagePositive(TImage& image);
// MakeImagePositive on every image of the series, over all the process's
// threads.
void MakeSeriesPositive(const TImageList& images);

// Multiplies w x h values by scale (none when it is 1), rows on all the
// process's threads; returns the smallest value (1e20 when all lie above,
// as TArray::GetMinimum starts).
float ScaleRealValues(float* values, int w, int h, float scale);

// The transform of a w x h real image as its half spectrum: h rows of
// w / 2 + 1 complex values, the others being the complex conjugates at -k
// (the real images of a series need half the work of complex transforms);
// it may overwrite the image. The inverse gives the w x h real values
// (unscaled) of a half spectrum, taken as the Hermitian part of the full one
// (that is, the real part of the full inverse transform), and may overwrite
// the spectrum. Both on all the process's threads; false when the size has
// no plan.
bool RealForwardTransform(float* image, int w, int h, std::complex<float>* halfSpectrum);
bool RealInverseTransform(std::complex<float>* halfSpectrum, int w, int h, float* image);

// The mean of an image's values as TArray::GetMean gives it (NaN when it
// has none); a real image's rows on all the process's threads.
double ImageMean(TImage& image);

// lambda in Angstrom from kV with the analysis coefficient (ElectronWavelength.h),
// computed in double and kept in single precision.
float ReconstructionWavelength(float kilovolts);

// The side of the power-of-two square for an image: 2^e with e the integer
// part of min(log2 w, log2 h), one less when its fraction is below 0.1.
int PowerOfTwoBox(int width, int height);
