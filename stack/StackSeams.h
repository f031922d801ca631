#pragma once
// Where stack code reaches the user and the rest of the program. The
// application installs handlers; headless, the defaults below apply.
#include <QString>
#include <vector>

#include "core/ValueTypes.h"

class TImage;
class TObjectHost;

// Asked before an output file that already exists is replaced. Without a
// handler existing files are never replaced.
using TOverwriteQuestion = bool (*)(const QString& path);
void SetOverwriteQuestion(TOverwriteQuestion question);
bool MayOverwriteFile(const QString& path);

// Progress of long stack work on the calling thread (done of total; done 0
// opens, done == total closes). Callers test gStopCalculation afterwards.
using TStackProgressHandler = void (*)(const QString& title, int done, int total);
void SetStackProgressHandler(TStackProgressHandler handler);
bool HasStackProgressHandler();
void ReportStackProgress(const QString& title, int done, int total);

// The wavelength (Angstrom) of the default microscope, written into and read
// from the labels of STEM-series files. Default: the 300 kV wavelength.
using TWavelengthGetter = double (*)();
using TWavelengthSetter = void (*)(double wavelength);
void SetDefaultWavelengthHandlers(TWavelengthGetter getter, TWavelengthSetter setter);
double DefaultMicroscopeWavelength();
void SetDefaultMicroscopeWavelength(double wavelength);

// Folder of per-image output files of stacks that have no file of their own
// (the "images/opendirectory" setting, else the home folder); an explicit
// folder set here wins for every stack.
void SetStackOutputFolder(const QString& folder);
QString StackOutputFolder(const QString& stackFilePath);

// Aligns each image of a list to its already aligned predecessor (images
// changed in place) and answers the shift applied to each, the first (0, 0).
// method 0 cross-correlation, 1 phase correlation. The alignment module
// installs it; without one nothing is aligned and the list is empty.
using TImageSeriesAligner = std::vector<FPoint> (*)(const std::vector<TImage*>& images, int method, float cutoff,
                                                    float focusStep, float wavelength);
void SetImageSeriesAligner(TImageSeriesAligner aligner);
bool HasImageSeriesAligner();
std::vector<FPoint> AlignStackImages(const std::vector<TImage*>& images, int method, float cutoff, float focusStep,
                                     float wavelength);

// Records a movie of the window that shows a stack, picture by picture as the
// window steps through the images. The image window installs it; without one
// no movie is made. False when no recording started.
using TStackMovieRecorder = bool (*)(TObjectHost* window, const QString& path);
void SetStackMovieRecorder(TStackMovieRecorder recorder);
bool RecordStackMovie(TObjectHost* window, const QString& path);

// The pop-up menus of stack images and volume sections: the window layer
// builds and runs them (they open dialogs and windows). Without a handler
// the images have no menu. showInfo sends an object's description to the
// information window.
class QContextMenuEvent;
class TObject;
class TSectionImage;
class TStackImage;
class TImage3D;
class TImageStack;
struct TStackMenuHandlers {
    bool (*stackImageMenu)(TStackImage* image, QContextMenuEvent* event) = nullptr;
    bool (*sectionImageMenu)(TSectionImage* image, QContextMenuEvent* event) = nullptr;
    void (*showInfo)(TObject* object) = nullptr;
    // Commands on a volume's peaks that the peak layer offers; their menu
    // items are disabled while these are missing.
    void (*createPeakHistograms)(TImage3D* volume) = nullptr;
    void (*savePeaksAsStructureFile)(TImage3D* volume) = nullptr;
    // The 3D views of a volume, or of a stack taken as one (one of the two
    // given), that the view layer offers; their items are disabled while
    // these are missing.
    void (*showVolume)(TImage3D* volume, TImageStack* stack) = nullptr;
    void (*createIsoSurface)(TImage3D* volume, TImageStack* stack) = nullptr;
    void (*thresholdSurface)(TImage3D* volume, TImageStack* stack) = nullptr;
};
void SetStackMenuHandlers(const TStackMenuHandlers& handlers);
const TStackMenuHandlers& StackMenuHandlers();
