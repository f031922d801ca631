#pragma once
// Reading the parameter file of a focal-series reconstruction (".mal") into
// the focus-search record: series name and number prefix (lines 1, 2), raw
// file layout (4), sampling (5, nm), voltage, Cs, convergence, focus spread
// (10-13), objective aperture (14, 1/nm), image count, first focus and focus
// step (16-18, nm), the number of the first file used (19) and the
// positional alignment (26); vibration (8, nm) too. Empty lines are not
// counted. The first image is "<name>_<prefix><number>.dat" beside the MAL
// file, read as unsigned 16-bit raw pixels; the raw layout is kept in the
// record, not in the program's raw-import settings. The swap attribute of
// line 4 names the byte order of the files (not 0: big-endian), so they are
// swapped only on a machine of the other order.
#include <QString>
#include <memory>

class TImage;
struct TFocusSearchRecord;

struct TMALInput {
    QString firstImageName;          // without folder
    QString firstImagePath;          // series folder + name
    std::unique_ptr<TImage> image;   // the first image, when it could be read
    float aperture = -1;             // objective aperture radius (1/A, line 14); -1 when not given
    float vibration = 0;             // vibration amplitude (A, line 8)
    int swapAttribute = 0;           // line 4's third number: the files are big-endian when not 0
    int firstNumber = 1;             // line 19: the number of the first image file, whose focus the record holds
    bool alignmentOff = false;       // line 26 reads exactly "OFF": simulated images, no alignment
    bool rawLayout = false;          // line 4 gave a usable layout, now in the record's raw fields
};

// False with a message when the MAL file cannot be read, gives an image count
// or first image number out of range, names its series
// outside its own folder (a name with a folder part, "..", or an absolute
// path), gives an unusable raw layout, or its first image is missing or too
// short; fields read before the failure stay in the record.
bool ReadMALInputFile(const QString& path, TFocusSearchRecord& record, TMALInput& input, QString& error);

// Largest raw width or height a MAL file may ask for.
constexpr int kMALMaxImageSize = 32768;
// Largest image count, and largest number of the first image, a MAL file may
// give (a focal series holds tens of images; the numbers are part of file names).
constexpr int kMALMaxImages = 100000;
constexpr int kMALMaxImageNumber = 99999999;

// Whether raw files of that swap attribute need their bytes swapped here.
bool MALFilesNeedSwap(int swapAttribute);
