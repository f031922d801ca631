#pragma once
// Fits of one peak shape, each peak on its own, to the pixels about the peaks
// of an image: a round Gaussian (model 0), an exponential (1), a paraboloid
// (2), an elliptical cone (3) or a product of two cosines (4), in a square box
// of estimateNumPixelsAcross pixels, gathering pixels along a spiral from the
// box centre until minNumberOfPixelsInPeak were taken and the flanks of the
// peak were met (at most three quarters of the inscribed disc).
//
// Images are read through their real parts. Only a peak whose whole box
// lies inside the image is fitted (h < x < W - h and h < y < H - h, h half
// the box); others are passed over silently. A fit is run again from where it stopped until its
// centre stays. Noise puts flank pixels close to a peak's top, so gathering
// may stop at few pixels and a fit to them wanders: a round Gaussian is
// fitted instead to every pixel within twice its width (and one pixel) of
// the peak's pixel, the gathered pixels giving only its start width, and
// again about the fitted centre while that moves the disc (RoundGaussianFit.h).
// Where that gives no fit inside the box, the model is fitted to the gathered
// pixels and then once more over its disc. Gathering,
// starting values and the judging of results run in peak order on the
// calling thread; the least-squares fits themselves run on `threads` threads
// (0 = all cores), each with its own fit state, so the results equal those
// of a one-thread run.
//
// Result tables are real images, one row per accepted fit in fitting order
// (x, y the peak's rounded pixel, chisq the final chi-square per gathered
// pixel):
//   Gaussian, exponential (8): x, y, fitted x, fitted y, amplitude, |width|, baseline, chisq
//   paraboloid (8): x, y, fitted x, fitted y, top (-a4), a3 a5, a3 a6, chisq
//   cone (9): x, y, fitted x, fitted y, apex value, x scale, y scale, slope, chisq
//   cosine (9): x, y, fitted x, fitted y, x frequency, offset, amplitude, y frequency, chisq
// Accepted fits and rejections are logged as the fits proceed.
#include <memory>

#include <QString>

class TImage;
class TPeakArray;
class TPeakList;
struct TPeak;

// One peak: on success its x and y become the fitted position, aux2 the
// chi-square per pixel, and value / aux1 the model's height / baseline
// (Gaussian, exponential: amplitude, baseline; paraboloid: top, top; cone:
// apex, apex; cosine: amplitude, offset); otherwise the peak is unchanged.
// Bad sizes or model, and a peak darker than its surroundings, answer false
// with a message; a peak whose box leaves the image answers false without one.
bool FitGaussianToPeak(TPeak* peak, const TImage* image, float maxChiSquare, short estimateNumPixelsAcross,
                       short minNumberOfPixelsInPeak, int maxNumIterations, int modelType = 0,
                       QString* message = nullptr);

// Every peak of list (or, without a list, every local minimum of the image,
// the minimum form of the scan) is fitted. *fitted receives a new list with
// one peak per accepted fit, the last fitted at its head: copies of the input
// peaks moved to their fitted positions, or new peaks of the scan. The table
// is null when no peak was fitted. Bad sizes or model: null with a message
// and *fitted untouched. The scan reports badly formed candidates in message.
std::unique_ptr<TImage> FitPeaksInPeakList(const TImage* image, const TPeakList* list,
                                           std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                           short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                           int maxNumIterations, int modelType, QString* message = nullptr,
                                           int threads = 0);

// Every entry of array (or every local minimum without one); the table only.
std::unique_ptr<TImage> FitPeaksInPeakArray(const TImage* image, const TPeakArray* array, float maxChiSquare,
                                            short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                            int maxNumIterations, int modelType, QString* message = nullptr,
                                            int threads = 0);
