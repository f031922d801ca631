// Construction, MRC reading, image access and display of image stacks.
#include "stack/TImageStack.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <new>

#include "core/Alerts.h"
#include "core/platform/PhysicalMemory.h"
#include "image/TImage.h"
#include "stack/LargeReadProgress.h"
#include "stack/StackSeams.h"
#include "stack/TImage3D.h"
#include "stack/TStackImage.h"

namespace {

// Frames of mode 3 (pairs of signed 16-bit values) become complex floats.
void ConvertFrame(TImage& image, std::vector<char>& raw, int mode, bool swap, std::int64_t pixels)
{
    const int type = TMRCHeader::ModePixelType(mode);
    if (mode == 3) {
        // Each mode 3 pixel is two 16-bit values, so twice as many items as pixels are swapped,
        // each as its own 2-byte unit: a 100 x 100 frame swaps 20000 items.
        if (swap)
            SwapDataBytes(raw.data(), unsigned(2 * pixels), kPixelInt16);
        // The signed integers are widened to floats here because the image is handed its data as
        // complex floats; the raw buffer itself stays in 16-bit form.
        std::vector<float> pairs(std::size_t(2 * pixels));
        const auto* s = reinterpret_cast<const std::int16_t*>(raw.data());
        for (std::int64_t i = 0; i < 2 * pixels; ++i)
            pairs[std::size_t(i)] = s[i];
        image.SetData(pairs.data(), kPixelComplex32);
        return;
    }
    // The other modes need no widening: the bytes are put in order in place and the image receives
    // them tagged with the pixel type of the mode.
    if (swap)
        SwapDataBytes(raw.data(), unsigned(pixels), type);
    image.SetData(raw.data(), type);
}

bool ModeIsComplex(int mode) { return mode == 3 || mode == 4; }

} // namespace

std::int64_t StackMemoryThreshold()
{
    // With 16 GB of physical memory, files above 4 GB stay on disk.
    return std::int64_t(PhysicalMemoryBytes() / 4);
}

TImageStack::TImageStack() = default;

TImageStack::TImageStack(const std::vector<std::vector<std::vector<double>>>& matrices)
{
    for (const auto& rows : matrices) {
        TImage image(rows);
        // A matrix that gives no pixels is skipped, so an image's index in the stack can be lower
        // than the index of its matrix.
        if (!image.HasPixels())
            continue;
        auto* copy = new TStackImage(&image, this);
        // Add refuses a matrix whose size differs from the first one kept, and a refused image
        // still belongs to the caller, so it is deleted here.
        if (!Add(copy))
            delete copy;
    }
}

TImageStack::TImageStack(const QString& path) : TImageStack(path, StackMemoryThreshold()) {}

TImageStack::TImageStack(const QString& path, std::int64_t fileBackedAbove)
{
    try {
        ReadMRC(path, fileBackedAbove);
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        for (TStackImage* image : fImages) {
            // The image is detached before it is deleted, so its destructor finds no owning stack
            // while the list is being walked.
            image->SetOwningStack(nullptr);
            delete image;
        }
        fImages.clear();
        throw;
    }
}

TImageStack::~TImageStack()
{
    // An output file still open is flushed and closed before the images go.
    if (fOutput)
        CloseMRCFile();
    for (TStackImage* image : fImages) {
        image->SetOwningStack(nullptr);
        delete image;
    }
}

// Every failure found here is thrown as a plain character string, and the calling constructor then
// frees the images already in fImages. An image must therefore either be in that list or be
// deleted locally before a throw.
void TImageStack::ReadMRC(const QString& path, std::int64_t fileBackedAbove)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw "Error opening the MRC file";
    const std::int64_t fileSize = file.size();
    unsigned char bytes[1024];
    if (file.read(reinterpret_cast<char*>(bytes), 1024) != 1024)
        throw "Error in number of Bytes read";
    TMRCHeader header;
    header.SetFromFileBytes(bytes);
    // The header must describe data that are really in the file.
    QString reason;
    if (!header.Validate(fileSize, reason)) {
        // Only a pointer is thrown, so the text has to outlive this function. The buffer is kept
        // per thread, and the next header failure on the same thread overwrites it.
        static thread_local QByteArray message;
        message = reason.toLatin1();
        throw message.constData();
    }
    fSwap = header.swapped;
    fFrameWidth = header.nx();
    fFrameHeight = header.ny();
    fMode = header.mode();
    // For mode 3 the stack reports the converted type, complex float, and not the 16-bit type
    // stored in the file; fMode keeps the file's own form for later frame reads.
    fPixelType = ModeIsComplex(fMode) ? kPixelComplex32 : TMRCHeader::ModePixelType(fMode);
    const int nz = header.nz();
    // The widening comes before the multiplication because the product can exceed an int: 50000 x
    // 50000 is 2.5 billion pixels.
    const std::int64_t pixels = std::int64_t(fFrameWidth) * fFrameHeight;
    const std::int64_t frameBytes = header.SectionBytes();
    if (!ValidArraySize(fFrameWidth, fFrameHeight, true))
        throw "The MRC frames are too large for an image";
    // The comparison is strict, so a file of exactly the threshold size is read into memory.
    fFileBacked = fileSize > fileBackedAbove;
    fFilePath = path;
    const int imageType = ModeIsComplex(fMode) ? kPixelComplex32 : kPixelFloat32;
    const float xlen = header.xlen(), ylen = header.ylen();

    auto calibrate = [&](TImage& image) {
        // Files without a cell keep pixel units instead of a zero scale.
        if (xlen > 0 && ylen > 0) {
            // The cell lengths cover the whole frame, so the scale is length per pixel: a length
            // of 4096 over 2048 columns gives 2 Angstrom per pixel.
            image.SetCalibrationUnit(kUnitAngstrom);
            image.SetScale(xlen / float(fFrameWidth), ylen / float(fFrameHeight));
        }
        image.UpdateUnitStrings();
        image.SetFilePath(path);
    };

    // One buffer of a single frame's size serves every read below; each frame is converted into
    // its image before the next one overwrites it.
    std::vector<char> raw;
    try {
        raw.resize(std::size_t(frameBytes));
    } catch (const std::bad_alloc&) {
        throw "Out of Memory";
    }
    std::int64_t offset = header.DataOffset();
    TLargeReadProgress progress("Reading MRC file", fFileBacked ? 0 : fileSize, nz);
    if (fFileBacked) {
        fFramesInFile = nz;
        // Sections lie back to back after the header. With data at offset 1024 and frames of
        // 2000000 bytes, frame 2 starts at 4001024. LoadFrame seeks by this table alone.
        fFrameTable.resize(std::size_t(nz));
        for (int k = 0; k < nz; ++k)
            fFrameTable[std::size_t(k)] = offset + std::int64_t(k) * frameBytes;
        // Frame 0 is read at once, so a file that cannot deliver it fails during construction and
        // not at the first display.
        if (!file.seek(offset) || file.read(raw.data(), frameBytes) != frameBytes)
            throw "Error in number of Bytes read";
        fCurrentImage = new TStackImage(this, fFrameWidth, fFrameHeight, imageType);
        if (!fCurrentImage->HasPixels()) {
            delete fCurrentImage;
            fCurrentImage = nullptr;
            throw "Out of Memory";
        }
        ConvertFrame(*fCurrentImage, raw, fMode, fSwap, pixels);
        calibrate(*fCurrentImage);
        // The reusable image is put into the list directly because Add refuses file-backed stacks.
        // Being in the list is also what makes the destructor delete it.
        fImages.push_back(fCurrentImage);
        fCurrentIndex = 0;
    } else {
        // A single seek is enough, since the loop reads the sections in file order and each read
        // leaves the position at the next one.
        if (!file.seek(offset))
            throw "Error in number of Bytes read";
        for (int k = 0; k < nz; ++k) {
            AppendToLog(QString::asprintf("Reading Image #%d...", k + 1));
            if (file.read(raw.data(), frameBytes) != frameBytes)
                throw "Error in number of Bytes read";
            auto* image = new TStackImage(this, fFrameWidth, fFrameHeight, imageType);
            if (!image->HasPixels()) {
                delete image;
                throw "Out of Memory";
            }
            ConvertFrame(*image, raw, fMode, fSwap, pixels);
            calibrate(*image);
            Add(image);
            AppendToLog("Read\n");
            progress.FrameDone(k + 1);
        }
    }
    // A negative start value marks "no wavelength found"; the default microscope wavelength is
    // touched only when the header supplies a positive one.
    double wavelength = -1.0;
    if (header.IsSTEMSeries(&wavelength)) {
        // The length spans the gaps between frames, not the frames: 5 frames over a length of 400
        // have 4 gaps, giving a spacing of 100.
        fZUnit = 8;
        // A single frame has no spacing to divide: keep the cell length.
        fZSpacing = nz > 1 ? header.zlen() / float(nz - 1) : header.zlen();
        if (wavelength > 0)
            SetDefaultMicroscopeWavelength(wavelength);
    }
    SetFileName(path);
    if (!fFileBacked && !fImages.empty()) {
        fCurrentIndex = 0;
        fCurrentImage = fImages.front();
        // The qualified call runs TImage's own version, bypassing any override in TStackImage.
        fCurrentImage->TImage::SetSurveyMode(fSurveyMode);
    }
}

TImageStack::TImageStack(const TImageStack* src, const TIntBox* box)
{
    if (!box) {
        CopyFrom(src, nullptr, 0, -1);
        return;
    }
    // The box's columns and rows are inclusive, as the extraction dialog gives them.
    const QRect region(QPoint(box->x0, box->y0), QPoint(box->x1, box->y1));
    // Reading an image is not a const operation, because for a file-backed source GetImage loads
    // the frame into the source's reusable image.
    TImageStack* source = const_cast<TImageStack*>(src);
    const int n = source->GetCount();
    // Both ends are inclusive and a negative start is clamped to 0: z0 = 2 and z1 = 4 take three
    // images, while a z1 beyond the end stops at the last image.
    for (int i = std::max(box->z0, 0); i < n && i <= box->z1; ++i) {
        TImage* image = source->GetImage(i);
        if (!image)
            break;
        auto* copy = new TStackImage(image, &region);
        copy->SetOwningStack(this);
        if (!copy->HasPixels() || !Add(copy))
            delete copy;
    }
    if (!fImages.empty()) {
        fCurrentIndex = 0;
        fCurrentImage = fImages.front();
    }
    // The focus values of the images taken.
    const int first = std::max(box->z0, 0);
    // This has to follow the loop, because each Add clears the focus values. They are taken only
    // if the source has one per image; starting at 2 with three images copied, values 2 to 4 are
    // kept.
    if (int(src->fFocusValues.size()) == n && first < n && GetCount() > 0 && first + GetCount() <= n)
        fFocusValues.assign(src->fFocusValues.begin() + first, src->fFocusValues.begin() + first + GetCount());
}

TImageStack::TImageStack(const TImageStack* src, const QRect* region)
{
    CopyFrom(src, region, 0, -1);
}

void TImageStack::CopyFrom(const TImageStack* src, const QRect* region, int, int)
{
    TImageStack* source = const_cast<TImageStack*>(src);
    // With a region these fields keep their defaults, above all fFileBacked = false, without which
    // Add would refuse the cut images. The frame size then comes from the first image added.
    if (!region) {
        fFrameWidth = src->fFrameWidth;
        fFrameHeight = src->fFrameHeight;
        fSwap = src->fSwap;
        fPixelType = src->fPixelType;
        fMode = src->fMode;
        fRawPixelType = src->fRawPixelType;
        fFileBacked = src->fFileBacked;
        fSurveyMode = src->fSurveyMode;
        fZSpacing = src->fZSpacing;
        fZUnit = src->fZUnit;
    }
    if (!region && src->fFileBacked) {
        // Both stacks read the same file; the copy has its own frame image.
        fFramesInFile = src->fFramesInFile;
        fFrameTable = src->fFrameTable;
        TImage* first = source->GetImage(0);
        if (first) {
            fCurrentImage = new TStackImage(first, this);
            fImages.push_back(fCurrentImage);
        }
        // Fetching frame 0 overwrote the source's only image, so the frame it was on is loaded
        // again.
        source->LoadFrame(source->fCurrentIndex);
    } else {
        const int n = source->GetCount();
        for (int i = 0; i < n; ++i) {
            TImage* image = source->GetImage(i);
            if (!image)
                break;
            TStackImage* copy = region ? new TStackImage(image, region) : new TStackImage(image, this);
            copy->SetOwningStack(this);
            if (!copy->HasPixels() || !Add(copy))
                delete copy;
        }
        // The loop left the last frame fetched in the source's reusable image; this brings its
        // current frame back.
        if (src->fFileBacked)
            source->LoadFrame(source->fCurrentIndex);
    }
    // A copy cut to a region is a new stack: like the box copy it has no
    // name or file, so nothing it saves can land on the source's file.
    if (!region) {
        // The path must be set before LoadFrame(0) below, which opens the file under this name for
        // a file-backed copy.
        fFilePath = src->fFilePath;
        fName = src->fName;
    }
    // Checked after the images are in, since Add clears the values. If an image was dropped on the
    // way the counts differ and no focus values are kept.
    if (src->fFocusValues.size() == std::size_t(GetCount()))
        fFocusValues = src->fFocusValues;
    fCurrentIndex = 0;
    fCurrentImage = fImages.empty() ? nullptr : fImages.front();
    if (fCurrentImage && fFileBacked)
        LoadFrame(0);
}

TImageStack::TImageStack(TImage3D* volume)
{
    const int nx = volume->Nx(), ny = volume->Ny(), nz = volume->Nz();
    const bool complex = volume->IsComplex();
    for (int z = 0; z < nz; ++z) {
        auto* image = new TStackImage(this, nx, ny, volume->GetData()->Section(z),
                                      complex ? kPixelComplex32 : kPixelFloat32);
        // When an image gets no memory the loop ends, and the stack keeps the sections made so
        // far.
        if (!image->HasPixels()) {
            delete image;
            break;
        }
        image->SetCellAngle(volume->CellAngle());
        image->SetRealSpace(volume->IsRealSpace());
        image->GetArray()->SetStorage(volume->IsRealSpace() ? 0 : 1);
        image->SetCalibrationUnit(volume->UnitCode());
        image->SetScale(volume->SamplingX(), volume->SamplingY());
        image->UpdateUnitStrings();
        Add(image);
    }
    fZSpacing = volume->SamplingZ();
}

// ------------------------------------------------------------------ access

int TImageStack::GetCount() const
{
    // A file-backed stack holds at most one image in its list, so the list's size says nothing
    // about its number of frames.
    return fFileBacked ? fFramesInFile : int(fImages.size());
}

// This never reads the file. For a file-backed stack only index 0 can give an image, and it shows
// whichever frame was loaded last.
TStackImage* TImageStack::Get(int index) const
{
    if (index < 0 || std::size_t(index) >= fImages.size())
        return nullptr;
    return fImages[std::size_t(index)];
}

// Replaces the pixels of fCurrentImage but leaves fCurrentIndex alone. Code that walks through the
// frames must therefore load fCurrentIndex again afterwards, or the image and the index disagree.
bool TImageStack::LoadFrame(int index)
{
    if (!fFileBacked || index < 0 || index >= fFramesInFile || !fCurrentImage)
        return false;
    // The file stays open between calls and is reopened only after a failure or when the stack's
    // path has changed.
    if (!fReader || fReader->fileName() != fFilePath) {
        fReader = std::make_unique<QFile>(fFilePath);
        if (!fReader->open(QIODevice::ReadOnly)) {
            fReader.reset();
            return false;
        }
    }
    const std::int64_t pixels = std::int64_t(fFrameWidth) * fFrameHeight;
    // A non-zero fRawPixelType marks frames set up by KeepFramesInFile; otherwise the MRC mode
    // decides. A 4096 x 4096 frame of 2-byte values takes 33554432 bytes.
    const std::int64_t bytes = pixels * (fRawPixelType ? PixelTypeBytes(fRawPixelType) : TMRCHeader::ModeBytes(fMode));
    // The buffer keeps its capacity between calls, which avoids an allocation per frame. It is
    // shared by all stacks on the same thread and holds nothing that outlasts a call.
    static thread_local std::vector<char> raw;
    raw.resize(std::size_t(bytes));
    // A failed or short read returns before SetData, so the image still holds its earlier pixels;
    // the reader is dropped so that the next call opens the file afresh.
    if (!fReader->seek(fFrameTable[std::size_t(index)]) || fReader->read(raw.data(), bytes) != bytes) {
        fReader.reset();
        return false;
    }
    if (fRawPixelType) {
        if (fSwap)
            SwapDataBytes(raw.data(), unsigned(pixels), fRawPixelType);
        fCurrentImage->SetData(raw.data(), fRawPixelType);
    } else {
        ConvertFrame(*fCurrentImage, raw, fMode, fSwap, pixels);
    }
    return true;
}

bool TImageStack::KeepFramesInFile(const QString& path, int width, int height, int pixelType, bool swap,
                                   std::vector<std::int64_t> offsets)
{
    const int bytes = PixelTypeBytes(pixelType);
    // Only a stack without images can take this role, and the number of offsets must fit the int
    // that counts the frames.
    if (!fImages.empty() || offsets.empty() || offsets.size() > std::size_t(INT32_MAX) || bytes <= 0
        || !ValidArraySize(width, height, true))
        return false;
    // All of these fields are set before GetImage(0), which relies on them to create the reusable
    // image and to read the frame.
    fFileBacked = true;
    fRawPixelType = pixelType;
    fPixelType = pixelType;
    fFrameWidth = width;
    fFrameHeight = height;
    fSwap = swap;
    fFramesInFile = int(offsets.size());
    fFrameTable = std::move(offsets);
    SetFileName(path);
    fCurrentIndex = 0;
    // If frame 0 cannot be read, the file-backed state is undone, so GetCount returns 0 and Add
    // accepts images again.
    if (!GetImage(0)) {
        for (TStackImage* image : fImages)
            delete image;
        fImages.clear();
        fCurrentImage = nullptr;
        fReader.reset();
        fFileBacked = false;
        fRawPixelType = 0;
        fFramesInFile = 0;
        fFrameTable.clear();
        return false;
    }
    return true;
}

// For a file-backed stack every index returns the same pointer, and the next call replaces its
// pixels. A caller that needs two frames at once must copy the first.
TStackImage* TImageStack::GetImage(int index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    TStackImage* image = nullptr;
    if (fFileBacked) {
        // After KeepFramesInFile there is no image yet, so it is made on first use and then reused
        // for all frames.
        if (!fCurrentImage) {
            const bool complex = fRawPixelType ? (fRawPixelType == kPixelComplex32 || fRawPixelType == kPixelComplex64)
                                               : ModeIsComplex(fMode);
            fCurrentImage = new TStackImage(this, fFrameWidth, fFrameHeight, complex ? kPixelComplex32 : kPixelFloat32);
            if (!fCurrentImage->HasPixels()) {
                delete fCurrentImage;
                fCurrentImage = nullptr;
                return nullptr;
            }
            fImages.push_back(fCurrentImage);
        }
        // A frame that cannot be read gives no image rather than the last one.
        if (!LoadFrame(index))
            return nullptr;
        image = fCurrentImage;
    } else {
        image = fImages[std::size_t(index)];
    }
    image->TImage::SetSurveyMode(fSurveyMode);
    return image;
}

// On true the stack owns the image, but a plain TImage has been copied and deleted by then, so the
// caller's pointer must not be used again. On false the image is untouched and stays with the
// caller.
bool TImageStack::Add(TImage* image)
{
    if (!image || fFileBacked)
        return false;
    if (!fImages.empty()) {
        // The size is compared with the first image itself, not with the stored frame size, which
        // in-place operations may have left behind.
        const TImage* first = fImages.front();
        if (image->Width() != first->Width() || image->Height() != first->Height()) {
            ShowAlert(QString("Cannot add an image of %1 x %2 pixels to a stack of %3 x %4 images")
                          .arg(image->Width()).arg(image->Height()).arg(first->Width()).arg(first->Height()));
            return false;
        }
    } else {
        fFrameWidth = image->Width();
        fFrameHeight = image->Height();
    }
    TStackImage* stackImage = dynamic_cast<TStackImage*>(image);
    if (!stackImage) {
        // Only stack images live in a stack: take the content over, and the name the
        // image was given, since the stack holds it in the image's place.
        stackImage = new TStackImage(image, this);
        stackImage->SetName(image->GetName());
        delete image;
    }
    stackImage->SetOwningStack(this);
    stackImage->SetType(TStackImage::kStackImageKind);
    fFocusValues.clear(); // the added image's focus is not known
    stackImage->CreateInfo(QString::asprintf("ImageStack Position %d", fCurrentIndex + 1).toLatin1().constData());
    fImages.push_back(stackImage);
    // The first image becomes the current one; later additions leave the current image as it is.
    if (fImages.size() == 1) {
        fCurrentImage = stackImage;
        fCurrentIndex = 0;
    }
    return true;
}

void TImageStack::Remove(TImage* image)
{
    auto it = std::find(fImages.begin(), fImages.end(), image);
    if (it == fImages.end() || fFileBacked)
        return;
    // The focus value at the same position goes with the image. This must happen before the list
    // erase, which invalidates the iterator the position is computed from.
    if (fFocusValues.size() == fImages.size())
        fFocusValues.erase(fFocusValues.begin() + (it - fImages.begin()));
    else
        fFocusValues.clear();
    fImages.erase(it);
    if (fCurrentImage == image) {
        fCurrentIndex = 0;
        fCurrentImage = fImages.empty() ? nullptr : fImages.front();
    } else if (fCurrentImage) {
        // The current image stays but may have moved: with image 3 current, removing image 1 makes
        // its index 2.
        fCurrentIndex = int(std::find(fImages.begin(), fImages.end(), fCurrentImage) - fImages.begin());
    }
    static_cast<TStackImage*>(image)->SetOwningStack(nullptr);
    delete image;
}

void TImageStack::SetFileName(const QString& path)
{
    fFilePath = path;
    fName = QFileInfo(path).fileName();
}

void TImageStack::SetCurrentImage(int index)
{
    TImage* image = GetImage(index);
    if (!image)
        return;
    // The index changes only once the image has been obtained, so an index out of range or an
    // unreadable frame leaves it as it was.
    fCurrentIndex = index;
    fCurrentImage = static_cast<TStackImage*>(image);
    image->RebuildDisplay(true);
    if (fWindow)
        Display();
}

void TImageStack::SetName(const QString& name)
{
    fName = name;
    if (fWindow && fCurrentImage)
        fCurrentImage->SetName(name);
}

void TImageStack::Display()
{
    if (fWindow) {
        // For a file-backed stack this also reloads the current frame, whatever was read into the
        // reusable image since.
        TImage* image = GetImage(fCurrentIndex);
        if (!image)
            return;
        fCurrentImage = static_cast<TStackImage*>(image);
        if (!fName.isEmpty())
            image->SetName(fName);
        image->Display(fWindow, nullptr);
        return;
    }
    fCurrentIndex = 0;
    TImage* image = fCurrentImage ? static_cast<TImage*>(fCurrentImage) : GetImage(0);
    if (!image)
        return;
    // The index was just set to 0, so the reusable image must hold frame 0 as well.
    if (fFileBacked)
        LoadFrame(0);
    fCurrentImage = static_cast<TStackImage*>(image);
    image->TImage::SetSurveyMode(fSurveyMode);
    if (!fName.isEmpty())
        image->SetName(fName);
    image->Display(nullptr, nullptr);
    // Stays null when no window took the image, which is how ShowNewImageStack learns that it has
    // to delete the stack.
    fWindow = image->GetWindow();
}

bool ShowNewImageStack(std::unique_ptr<TImageStack> stack, const QString& name)
{
    if (!stack)
        return false;
    stack->SetName(name);
    // SetName passes the name on to the image only when the stack has a window, which a new one
    // lacks, so the image is named here.
    if (TImage* current = stack->GetCurrentImage())
        current->SetName(name);
    // Ownership is given up before the display because the window owns the stack once it is shown;
    // a unique_ptr still holding it would delete it a second time.
    TImageStack* shown = stack.release();
    shown->Display();
    if (shown->GetWindow())
        return true;
    delete shown; // nobody could show it
    return false;
}

void TImageStack::SetComplexDisplayMode(int mode)
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        TImage* image = GetImage(i);
        if (!image)
            continue;
        image->SetComplexDisplayMode(mode);
        image->RebuildDisplay(true);
    }
    // The one frame image of a file-backed stack shows the current frame again.
    if (fFileBacked)
        LoadFrame(fCurrentIndex);
}

TImage* TImageStack::GetAverageImage()
{
    const int n = GetCount();
    TImage* first = GetImage(0);
    if (!first)
        return nullptr;
    // The sum needs an image of its own: adding into the first one would change the stack, and in
    // a file-backed stack the next GetImage would overwrite it.
    auto* average = new TImage(*first, nullptr);
    // The copy already holds image 0, so adding starts at 1. Pixel values 2, 4 and 9 in three
    // images add up to 15 and give a mean of 5.
    for (int i = 1; i < n; ++i) {
        TImage* image = GetImage(i);
        // One missing frame gives up the whole average, since dividing by n would otherwise make
        // the mean too small.
        if (!image) {
            delete average;
            return nullptr;
        }
        *average += *image;
    }
    *average /= float(n);
    if (fFileBacked)
        LoadFrame(fCurrentIndex);
    return average;
}
