#pragma once
// The common shape of the image window's commands that show their result in
// a new window: the kind of the image picks the path (volume section, image
// of a stack kept in its file, image of a stack in memory, single image),
// the working copy is restricted to the selection's rectangle, the command's
// operation runs on the copy and the result, named prefix + the source
// image's name, opens in a window that owns it. The source is never changed.
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class TImage;
class TImage3D;
class TImageStack;
class TObject;
class TSectionImage;

struct TImageCommand {
    QString prefix;
    // Name prefix of a stack result; empty: prefix.
    QString stackPrefix;
    // In-place variant: changes the copy of the image.
    std::function<void(TImage& copy)> onImage;
    // Result-image variant (used when onImage is empty): a new image made
    // from the copy, or null when the operation refused it.
    std::function<TImage*(TImage& copy)> makeResult;
    // The stack operation: on the in-memory copy, or on a file-backed stack
    // itself when the whole stack is chosen. Empty: stack images take the
    // single-image path.
    std::function<void(TImageStack& stack)> onStack;
    // A volume section: empty does nothing unless sectionAsImage.
    std::function<void(TSectionImage& section)> onSection;
    bool sectionAsImage = false;
    // The shown image of a file-backed stack without the question.
    bool fileBackedShownImage = false;
    // The selection's rectangle restricts the copies.
    bool useRegion = true;
    // Longest result name in UTF-8 bytes, cut at a character; 0: any length.
    int nameLimitBytes = 0;
};

enum class TCommandOutcome {
    Nothing,       // unsuitable image, failed copy or refused operation
    Cancelled,     // the process-mode question was cancelled
    ImageShown,    // a single result in a new window
    StackShown,    // an in-memory stack copy in a new window
    SectionDone,   // the section path ran
    StackToFile,   // the stack operation ran on a file-backed stack
    Stopped,       // the stack operation on the copy was stopped: nothing shown
};

// The selection's bounding rectangle, each side rounded half away from zero
// and clamped to the image, as the copies take it: corners (left, top) and
// (right, bottom), right() and bottom() being the exclusive edges. None
// without a selection; an empty rectangle when it lies outside the image.
std::optional<QRect> CommandRegion(const TObject* selection, const TImage& image);

// Clears the pixels of a copy of `region` that lie outside an oval or
// polygonal selection; a rectangle keeps every pixel.
void ClearOutsideShapedSelection(TImage& copy, const QRect& region, const TObject* selection);

// A plain image copied from the selection's region, cleared outside an oval
// or polygon; the whole image without a selection. Null when the region
// holds no pixel or memory runs out.
std::unique_ptr<TImage> CopyOfSelectedRegion(const TImage& image, const TObject* selection);

// The even region of a w x h image: the selection's rectangle (left, top,
// right, bottom exclusive, clamped to the image), or the whole image. A side
// of odd length grows by one pixel at its far end while that end stays short
// of the image's last pixel, else it shrinks at its near end (or at its far
// end when the near end is the image's edge). Empty when nothing is left.
struct TEvenRegion {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right - left < 2 || bottom - top < 2; }
};
TEvenRegion EvenRegion(int width, int height, const TEvenRegion* selection);

// The copy of the image over the even region of the selection, cleared
// outside an oval or polygon selection and named like the image. Without a
// selection the whole image, made even too when evenWhole. Null when the
// region is empty.
TImage* EvenRegionCopy(const TImage& image, TObject* selection, bool evenWhole = false);

// The statistics the reports give for a shown image: its pixel array
// (moduli when complex), or for a volume section the whole volume. False for
// other kinds (a simulated image counts when simulatedToo) and empty data.
bool MeasureShownImage(TImage* image, bool simulatedToo, struct TImageStatistics* out);

// A copy of a section's whole volume, or of its columns and rows in the
// region; null when memory runs out or the region holds no voxel.
std::unique_ptr<TImage3D> CopyVolume(const TSectionImage& section, const std::optional<QRect>& region);

// Names a volume and its section image and shows it; deleted when no window
// could take it.
void ShowVolume(std::unique_ptr<TImage3D> volume, const QString& name);

TCommandOutcome RunImageCommand(TImage* image, const TObject* selection, QWidget* parent,
                                const TImageCommand& command);

// Names a result and opens it in a new window; deletes it when no window
// could take it. False then.
bool ShowCommandResult(TImage* result, const QString& name);

// Names a stack and its current image and opens it in a new window; deletes
// it when no window could take it. False then.
bool ShowCommandStack(std::unique_ptr<TImageStack> stack, const QString& name);
