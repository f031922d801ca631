/*
 * Runs an image command on suitable data and shows what it yields. RunImageCommand chooses by the
 * image's kind: a section goes to the section handler, a stack frame to a copy of its stack or to
 * the file-backed stack itself, and other images to a copy of the single image. Copies are cut to
 * the selected region before the command sees them, and the Show functions then name and display
 * the result. Further helpers cut even-sided regions, copy volumes and measure the shown image.
 */
#include "imagewindow/ImageCommandFrame.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/Utf8Cut.h"
#include "image/TImage.h"
#include "image/TArray.h"
#include "image/statistics/ImageStatisticsReport.h"
#include "stack/TArray3D.h"
#include "imagewindow/dialogs/TImagestackProcessModeDialog.h"
#include "overlays/selections/TSelection.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

// No value means that there is no region selection and the whole image is meant; an empty
// rectangle means a selection that covers no pixel. Callers must keep the two apart.
std::optional<QRect> CommandRegion(const TObject* selection, const TImage& image)
{
    const auto* s = dynamic_cast<const TSelection*>(selection);
    if (!s)
        return std::nullopt;
    return CoveredPixelRegion(s->ObjectRect(), image.Width(), image.Height());
}

// The crop already fits a rectangular selection; only ovals and polygons leave pixels to clear.
// region must be the one the copy was cut with, since its corner relates the copy's pixels to the
// image.
void ClearOutsideShapedSelection(TImage& copy, const QRect& region, const TObject* selection)
{
    const auto* s = dynamic_cast<const TSelection*>(selection);
    if (!s)
        return;
    const std::uint32_t kind = const_cast<TSelection*>(s)->GetType();
    if (kind != TOvalSelection::kOvalKind && kind != TPolygonSelection::kPolygonKind)
        return;
    copy.ClearOutsideSelection(region.left(), region.top(), [s](QPoint p) { return s->ContainsPixel(p.x(), p.y()); });
}

namespace image_command_frame {

// high is exclusive. The span grows at its end if it can, else at its start, and shrinks only when
// neither is possible. With size 9, 2..5 becomes 2..6, 4..9 becomes 3..9 and 0..9 becomes 0..8.
void MakeEven(int& low, int& high, int size)
{
    if ((high - low) % 2 == 0)
        return;
    if (high < size - 1)
        ++high;
    else if (low > 0)
        --low;
    else
        --high;
}

} // namespace image_command_frame

TEvenRegion EvenRegion(int width, int height, const TEvenRegion* selection)
{
    TEvenRegion r{0, 0, width, height};
    if (selection) {
        // The edges may come in either order and lie outside the image: 120 and -5 at width 100
        // become 0 and 100.
        r.left = std::clamp(std::min(selection->left, selection->right), 0, width);
        r.right = std::clamp(std::max(selection->left, selection->right), 0, width);
        r.top = std::clamp(std::min(selection->top, selection->bottom), 0, height);
        r.bottom = std::clamp(std::max(selection->top, selection->bottom), 0, height);
    }
    image_command_frame::MakeEven(r.left, r.right, width);
    image_command_frame::MakeEven(r.top, r.bottom, height);
    return r;
}

// The caller owns the returned copy. Without a region selection, evenWhole decides whether the
// whole image is trimmed to even sides or copied as it is.
TImage* EvenRegionCopy(const TImage& image, TObject* selection, bool evenWhole)
{
    const auto* s = dynamic_cast<const TSelection*>(selection);
    if (!s && !evenWhole) {
        auto* copy = new TImage(image);
        copy->SetName(image.GetName());
        return copy;
    }
    TEvenRegion selected;
    if (s) {
        const TIntRect r = DoubleRectToIntRect(s->ObjectRect());
        selected = {r.left, r.top, r.right, r.bottom};
    }
    const TEvenRegion r = EvenRegion(image.Width(), image.Height(), s ? &selected : nullptr);
    // Happens for a selection beside the image, or for an image only one pixel wide or high, which
    // has no even part.
    if (r.Empty())
        return nullptr;
    // The copy constructor reads right() and bottom() as exclusive.
    const QRect region(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
    // Do not use region.width() here: corners 10 and 20 mean ten pixels to this constructor, but
    // QRect counts 11.
    auto* copy = new TImage(image, &region);
    // s is null when the whole image was taken, and then nothing is cleared.
    ClearOutsideShapedSelection(*copy, region, s);
    copy->SetName(image.GetName());
    return copy;
}

// For a section the whole volume is measured, not just the plane on view. On false, out is left
// unchanged.
bool MeasureShownImage(TImage* image, bool simulatedToo, TImageStatistics* out)
{
    if (!image || !out)
        return false;
    const std::uint32_t kind = image->GetType();
    if (kind == TSectionImage::kSectionKind) {
        auto* section = dynamic_cast<TSectionImage*>(image);
        TImage3D* volume = section ? section->GetVolume() : nullptr;
        const TArray3D* data = volume ? volume->GetData() : nullptr;
        if (!data || data->Nx() <= 0 || data->Ny() <= 0 || data->Nz() <= 0)
            return false;
        TImageStatistics s;
        s.volume = true;
        s.minimum = data->Minimum(&s.minX, &s.minY, &s.minZ);
        s.maximum = data->Maximum(&s.maxX, &s.maxY, &s.maxZ);
        s.mean = data->Mean();
        s.deviation = float(data->StandardDeviation());
        s.sum = float(data->Nx()) * float(data->Ny()) * float(data->Nz()) * s.mean;
        *out = s;
        return true;
    }
    // Simulated images count only when the caller asks for them; other kinds are refused.
    if (kind != TImage::kImageKind && kind != TStackImage::kStackImageKind && !(simulatedToo && kind == 'simg'))
        return false;
    TArray* array = image->GetArray();
    return array && MeasureArray(*array, out);
}

// Null when the selection covers no pixel, memory runs out or the copy has no pixels. Without a
// region selection the whole image is copied.
std::unique_ptr<TImage> CopyOfSelectedRegion(const TImage& image, const TObject* selection)
{
    const std::optional<QRect> region = CommandRegion(selection, image);
    if (region && region->isEmpty())
        return nullptr;
    std::unique_ptr<TImage> copy;
    try {
        copy = std::make_unique<TImage>(image, region ? &*region : nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!copy->HasPixels())
        return nullptr;
    // A copy of a stack frame or a section is an image of its own.
    copy->SetType(TImage::kImageKind);
    if (region)
        ClearOutsideShapedSelection(*copy, *region, selection);
    return copy;
}

// The region limits only x and y. Null stands for a missing volume as well as for a failed copy.
std::unique_ptr<TImage3D> CopyVolume(const TSectionImage& section, const std::optional<QRect>& region)
{
    const TImage3D* volume = section.GetVolume();
    if (!volume)
        return nullptr;
    try {
        if (region) {
            const TIntRect r{region->left(), region->top(), region->right(), region->bottom()};
            return std::make_unique<TImage3D>(*volume, r);
        }
        return std::make_unique<TImage3D>(*volume, static_cast<TIntBox*>(nullptr));
    } catch (...) { // memory, or a region holding no voxel
        return nullptr;
    }
}

void ShowVolume(std::unique_ptr<TImage3D> volume, const QString& name)
{
    if (!volume)
        return;
    volume->SetName(name);
    // The section carries a name of its own, so both are set.
    if (TSectionImage* s = volume->GetSectionImage())
        s->SetName(name);
    // Released before display because a shown volume must outlive this function; it is deleted
    // here only when no window took it.
    TImage3D* shown = volume.release();
    TSectionImage* section = shown->Display();
    if (!section || !section->GetWindow())
        delete shown; // nobody could show it
}

// Takes over the result in either case: after false it has been deleted and must not be touched
// again.
bool ShowCommandResult(TImage* result, const QString& name)
{
    if (!result)
        return false;
    result->SetName(name);
    result->SetModified(true);
    result->Display();
    if (result->GetWindow())
        return true;
    delete result; // nobody could show it
    return false;
}

bool ShowCommandStack(std::unique_ptr<TImageStack> stack, const QString& name)
{
    return ShowNewImageStack(std::move(stack), name);
}

namespace {

// The prefix counts against the byte limit because the joined text is cut; a limit of 0 or less
// means none.
QString ResultName(const TImageCommand& command, const QString& prefix, const QString& name)
{
    const QString text = prefix + name;
    return command.nameLimitBytes <= 0 ? text : CutToUtf8Bytes(text, command.nameLimitBytes);
}

TCommandOutcome SingleImagePath(TImage* image, const std::optional<QRect>& region, const TImageCommand& command)
{
    if (region && region->isEmpty())
        return TCommandOutcome::Nothing;
    std::unique_ptr<TImage> copy;
    try {
        const QRect r = region.value_or(QRect());
        copy = std::make_unique<TImage>(*image, region ? &r : nullptr);
    } catch (const std::bad_alloc&) {
        return TCommandOutcome::Nothing;
    }
    if (!copy->HasPixels())
        return TCommandOutcome::Nothing;
    // A copy of a stack frame or a section is an image of its own.
    copy->SetType(TImage::kImageKind);
    const QString name = ResultName(command, command.prefix, image->GetName());
    // onImage changes the copy in place and takes precedence; makeResult is used only when it is
    // absent.
    if (command.onImage) {
        command.onImage(*copy);
        return ShowCommandResult(copy.release(), name) ? TCommandOutcome::ImageShown : TCommandOutcome::Nothing;
    }
    if (!command.makeResult)
        return TCommandOutcome::Nothing;
    // The result must be a separate image that does not refer to the copy, which is freed before
    // the result is shown.
    TImage* made = command.makeResult(*copy);
    copy.reset();
    return ShowCommandResult(made, name) ? TCommandOutcome::ImageShown : TCommandOutcome::Nothing;
}

// Expects command.onStack to be set, which RunImageCommand checks before calling.
TCommandOutcome StackCopyPath(TImage* image, TImageStack* stack, const std::optional<QRect>& region,
                              const TImageCommand& command)
{
    if (region && region->isEmpty())
        return TCommandOutcome::Nothing;
    std::unique_ptr<TImageStack> copy;
    try {
        copy = std::make_unique<TImageStack>(stack, region ? &*region : static_cast<const QRect*>(nullptr));
    } catch (const std::bad_alloc&) {
        return TCommandOutcome::Nothing;
    }
    if (copy->GetCount() == 0)
        return TCommandOutcome::Nothing;
    // The command changes only the copy, so the stack on view keeps its images even if processing
    // is stopped halfway.
    command.onStack(*copy);
    const QString name =
        ResultName(command, command.stackPrefix.isEmpty() ? command.prefix : command.stackPrefix, image->GetName());
    // A stopped copy holds images done and images not: not a result.
    if (copy->IsPartlyProcessed()) {
        AppendLineToLog(QStringLiteral("%1 was stopped: no result is shown").arg(name));
        // Returning destroys the unfinished copy.
        return TCommandOutcome::Stopped;
    }
    return ShowCommandStack(std::move(copy), name) ? TCommandOutcome::StackShown : TCommandOutcome::Nothing;
}

} // namespace

TCommandOutcome RunImageCommand(TImage* image, const TObject* selection, QWidget* parent,
                                const TImageCommand& command)
{
    if (!image || !image->HasPixels())
        return TCommandOutcome::Nothing;
    // A command that ignores regions gets no value here, so it works on the whole image whatever
    // is selected.
    const std::optional<QRect> region = command.useRegion ? CommandRegion(selection, *image) : std::nullopt;
    const std::uint32_t kind = image->GetType();
    // With sectionAsImage set, a section skips this branch and ends in the single-image path as an
    // ordinary picture.
    if (kind == TSectionImage::kSectionKind && !command.sectionAsImage) {
        auto* section = dynamic_cast<TSectionImage*>(image);
        if (!section || !command.onSection)
            return TCommandOutcome::Nothing;
        command.onSection(*section);
        return TCommandOutcome::SectionDone;
    }
    // Stays null for other kinds. A frame whose command has no stack handler is treated as a
    // single image.
    TImageStack* stack = kind == TStackImage::kStackImageKind ? image->GetOwningStack() : nullptr;
    if (stack && command.onStack) {
        // A stack held in memory is always copied, without a question to the user.
        if (!stack->IsFileBacked())
            return StackCopyPath(image, stack, region, command);
        if (!command.fileBackedShownImage) {
            bool whole = true;
            if (!AskImageStackProcessMode(parent, &whole))
                return TCommandOutcome::Cancelled;
            if (whole) {
                // Works on the file-backed stack itself: no copy is made, the region is not
                // applied and no new window is opened.
                command.onStack(*stack);
                return TCommandOutcome::StackToFile;
            }
        }
    }
    // Also reached from a file-backed stack when only the shown image is to be processed, by the
    // command's setting or the user's answer.
    return SingleImagePath(image, region, command);
}
