/*
 * Keeps the handlers through which stack code reaches the user and other modules, and supplies the
 * fallback when one is not installed. Setters store plain function pointers in file-level
 * variables, and the calling functions test the pointer before they use it, so stack code can call
 * them without checking first. No lock guards these variables, so handlers belong in place before
 * other threads start stack work. The output folder and the wavelength are values kept here too.
 */
#include "stack/StackSeams.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <atomic>

namespace {
TOverwriteQuestion gOverwrite = nullptr;
TStackProgressHandler gProgress = nullptr;
TWavelengthGetter gGetWavelength = nullptr;
TWavelengthSetter gSetWavelength = nullptr;
double gWavelength = 0.0196865; // 300 kV
QString gOutputFolder;
TImageSeriesAligner gAligner = nullptr;
TStackMovieRecorder gMovieRecorder = nullptr;
} // namespace

void SetOverwriteQuestion(TOverwriteQuestion question) { gOverwrite = question; }

bool MayOverwriteFile(const QString& path)
{
    // Without a handler the answer is no, so CreateMRCFile gives up on an existing file.
    return gOverwrite && gOverwrite(path);
}

void SetStackProgressHandler(TStackProgressHandler handler) { gProgress = handler; }
bool HasStackProgressHandler() { return gProgress != nullptr; }

void ReportStackProgress(const QString& title, int done, int total)
{
    if (gProgress)
        gProgress(title, done, total);
}

void SetDefaultWavelengthHandlers(TWavelengthGetter getter, TWavelengthSetter setter)
{
    gGetWavelength = getter;
    gSetWavelength = setter;
}

// Getter and setter fall back separately; while a setter is installed, gWavelength keeps its old
// value.
double DefaultMicroscopeWavelength() { return gGetWavelength ? gGetWavelength() : gWavelength; }

void SetDefaultMicroscopeWavelength(double wavelength)
{
    if (gSetWavelength)
        gSetWavelength(wavelength);
    else
        gWavelength = wavelength;
}

void SetStackOutputFolder(const QString& folder) { gOutputFolder = folder; }

QString StackOutputFolder(const QString& stackFilePath)
{
    // The explicit folder is returned as given, without a test that it exists.
    if (!gOutputFolder.isEmpty())
        return gOutputFolder;
    // The images folder of the settings; without one, beside the stack's own
    // file, else the home folder: never the root of the file system.
    const QString configured = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    // Compared as an absolute path, so a setting such as "/tmp/.." is also judged by the folder it
    // resolves to.
    if (!configured.isEmpty() && QFileInfo(configured).isDir() && QDir(configured).absolutePath() != QDir::rootPath())
        return QDir(configured).absolutePath();
    if (!stackFilePath.isEmpty()) {
        const QString dir = QFileInfo(stackFilePath).absolutePath();
        if (!dir.isEmpty() && dir != QDir::rootPath())
            return dir;
    }
    return QDir::homePath();
}

void SetImageSeriesAligner(TImageSeriesAligner aligner) { gAligner = aligner; }
bool HasImageSeriesAligner() { return gAligner != nullptr; }

std::vector<FPoint> AlignStackImages(const std::vector<TImage*>& images, int method, float cutoff, float focusStep,
                                     float wavelength)
{
    // An empty list means that no shifts exist, so a caller must check its size before indexing it
    // by image.
    if (!gAligner)
        return {};
    return gAligner(images, method, cutoff, focusStep, wavelength);
}

void SetStackMovieRecorder(TStackMovieRecorder recorder) { gMovieRecorder = recorder; }

bool RecordStackMovie(TObjectHost* window, const QString& path)
{
    // A missing window or recorder gives false before anything is called.
    return window && gMovieRecorder && gMovieRecorder(window, path);
}

namespace {
TStackMenuHandlers gStackMenus;
}

void SetStackMenuHandlers(const TStackMenuHandlers& handlers) { gStackMenus = handlers; }
const TStackMenuHandlers& StackMenuHandlers() { return gStackMenus; }
