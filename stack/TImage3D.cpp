// Construction, MRC reading and writing, calibration, sections, the section
// image, peaks and arithmetic of the volume image.
#include "stack/TImage3D.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/numerics/NumericHelpers.h"
#include "image/ImageCounters.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "stack/TMRCHeader.h"
#include "stack/TSectionImage.h"

namespace {

// Builds a calibrated volume from sizes, raw buffers, other volumes, an image stack or an MRC
// file, and keeps one section image in step with it. A constructor sets the common state, takes a
// TArray3D, fills in calibration, counts the memory and attaches the section last, because the
// section copies sizes, units and names from the volume. Changes of shape or kind drop the section
// image and build a new one. A section still shown in a window is first retired and is let go once
// the window has its successor. Failures while building throw plain character strings.
QString UnitText(int code, const QString& keep)
{
    switch (code) {
    case 0: return QStringLiteral("Pixels");
    case 1: return QString();
    case 2: return QStringLiteral("nm");
    case 3: return QStringLiteral("1/Pixels");
    case 4: return QStringLiteral("1/");
    case 5: return QStringLiteral("1/nm");
    default: return keep;
    }
}

template <class T>
void ConvertValues(const void* data, float* out, std::int64_t n)
{
    const T* s = static_cast<const T*>(data);
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = float(s[i]);
}

// n values (2n for complex types) of a pixel type into floats.
bool ConvertTyped(const void* data, PixelDataType type, float* out, std::int64_t n)
{
    // The complex cases double n themselves, so callers pass voxel counts for these types. An
    // unknown type returns false with the output untouched.
    switch (type) {
    case kPixelInt8: ConvertValues<std::int8_t>(data, out, n); return true;
    case kPixelUInt8: ConvertValues<std::uint8_t>(data, out, n); return true;
    case kPixelInt16: ConvertValues<std::int16_t>(data, out, n); return true;
    case kPixelUInt16: ConvertValues<std::uint16_t>(data, out, n); return true;
    case kPixelInt32: ConvertValues<std::int32_t>(data, out, n); return true;
    case kPixelUInt32: ConvertValues<std::uint32_t>(data, out, n); return true;
    case kPixelFloat32: ConvertValues<float>(data, out, n); return true;
    case kPixelFloat64: ConvertValues<double>(data, out, n); return true;
    case kPixelComplex32: ConvertValues<float>(data, out, 2 * n); return true;
    case kPixelComplex64: ConvertValues<double>(data, out, 2 * n); return true;
    default: return false;
    }
}

} // namespace

// ------------------------------------------------------------------ bookkeeping

void TImage3D::InitCommon()
{
    // Runs first in the constructors, before any calibration is copied, so that pixel units are
    // only the starting value.
    SetType(kVolumeKind);
    CreateInfo("Image3D");
    fXUnit = fYUnit = QStringLiteral("Pixels");
}

void TImage3D::TakeArray(TArray3D* array)
{
    // Takes ownership and mirrors the array's shape and kind in the volume's own fields. The
    // previous array is not freed here: callers delete it first or have none. The memory counter
    // is not touched either.
    fData = array;
    fNx = array->Nx();
    fNy = array->Ny();
    fNz = array->Nz();
    fComplex = array->IsComplex();
    fRect = QRect(0, 0, fNx, fNy);
}

void TImage3D::CountImageMemory()
{
    const std::int64_t bytes = fData ? fData->Bytes() : 0;
    // Only the difference from the last report goes to the shared counter, so repeated calls do
    // not count twice. A real 64 x 64 x 64 volume reports 1048576 bytes; once complex, the next
    // call adds another 1048576.
    AdjustImageMemory(bytes - fCountedBytes);
    fCountedBytes = bytes;
}

void TImage3D::AttachSection()
{
    // Overwrites fSectionImage without deleting it, so the pointer must already be null or handed
    // to deleteSectionImage. Sizes, kind, sampling, units, name and current section are read here
    // and must be final before the call.
    auto* image = new TSectionImage(this, fNx, fNy, fComplex ? kPixelComplex32 : kPixelFloat32, fCellAngle);
    image->SetScale(fSampling[0], fSampling[1]);
    image->SetCalibrationUnit(fUnitCode);
    image->UpdateUnitStrings();
    image->SetName(fName);
    image->ViewSection(fCurrentSection);
    image->SetRealSpace(fRealSpace);
    fSectionImage = image;
}

void TImage3D::ReplaceData(TArray3D* array)
{
    // The old array goes before the new one is taken, so the argument must not be the array
    // already held. Counter and section image are left to the caller.
    delete fData;
    TakeArray(array);
}

// ------------------------------------------------------------------ construction

TImage3D::TImage3D(int nx, int ny, int nz, int kind, float cellAngle)
{
    InitCommon();
    fCellAngle = cellAngle;
    TakeArray(new TArray3D(nx, ny, nz, kind == 2 ? TArray3D::kComplex : TArray3D::kReal));
    // Without a calibration the physical size is the voxel count, that is, one unit for each
    // voxel.
    fPhysical[0] = float(nx);
    fPhysical[1] = float(ny);
    fPhysical[2] = float(nz);
    CountImageMemory();
    AttachSection();
}

TImage3D::TImage3D(int nx, int ny, int nz, const void* data, PixelDataType type, float cellAngle, bool transposed)
{
    InitCommon();
    fCellAngle = cellAngle;
    // Only the two complex pixel types give a complex volume; all others are converted to
    // single-precision real values.
    const bool complex = type == kPixelComplex32 || type == kPixelComplex64;
    TakeArray(new TArray3D(nx, ny, nz, complex ? TArray3D::kComplex : TArray3D::kReal));
    fPhysical[0] = float(nx);
    fPhysical[1] = float(ny);
    fPhysical[2] = float(nz);
    if (data) {
        const std::int64_t n = fData->Count();
        if (!transposed) {
            if (!ConvertTyped(data, type, fData->Data(), n)) {
                // The destructor does not run when this constructor throws, so the array has to be
                // freed by hand before each throw.
                delete fData;
                throw "Data allocation error";
            }
        } else {
            // Transposed input is converted into a buffer first, because the voxels are then
            // picked out of order. The buffer is as large as the volume, so memory use doubles for
            // a while.
            std::vector<float> all;
            try {
                all.resize(std::size_t(fData->FloatCount()));
            } catch (const std::bad_alloc&) {
                delete fData;
                throw "Out of Memory";
            }
            ConvertTyped(data, type, all.data(), n);
            const int w = complex ? 2 : 1;
            const std::int64_t section = std::int64_t(nx) * ny;
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x) {
                        // The source runs along y fastest inside each section, while the volume
                        // runs along x fastest. With nx = 3 and ny = 2, voxel (1, 0, 0) comes from
                        // element 2 and voxel (0, 1, 0) from element 1.
                        const std::int64_t from = w * (section * z + y + std::int64_t(ny) * x);
                        float* to = fData->At(x, y, z);
                        to[0] = all[std::size_t(from)];
                        if (w == 2)
                            to[1] = all[std::size_t(from + 1)];
                    }
        }
    }
    fName.clear();
    CountImageMemory();
    AttachSection();
}

TImage3D::TImage3D(const TImage3D& real, const TImage3D& imaginary)
{
    InitCommon();
    // The result is complex, and calibration, units and storage order all follow the first volume;
    // the second gives only its imaginary values.
    TakeArray(new TArray3D(*real.fData, *imaginary.fData));
    fCellAngle = real.fCellAngle;
    std::copy(real.fSampling, real.fSampling + 3, fSampling);
    std::copy(real.fPhysical, real.fPhysical + 3, fPhysical);
    fXUnit = real.fXUnit;
    fYUnit = real.fYUnit;
    fUnitCode = real.fUnitCode;
    fRealSpace = real.fRealSpace;
    fRealOrigin = real.fRealOrigin;
    fRealTransform = real.fRealTransform;
    CountImageMemory();
    AttachSection();
}

TImage3D::TImage3D(const TImage3D& source, const TIntRect& rect)
{
    InitCommon();
    TIntBox box;
    // The rectangle is clipped to the section and applied to all of them: z runs over the whole
    // depth. Right and bottom are exclusive, as in the half-open box.
    SetIntBox(&box, std::max(0, rect.left), std::max(0, rect.top), 0, std::min(source.fNx, rect.right),
              std::min(source.fNy, rect.bottom), source.fNz);
    TakeArray(new TArray3D(source.fData, &box));
    fCellAngle = source.fCellAngle;
    std::copy(source.fSampling, source.fSampling + 3, fSampling);
    // Sampling stays that of the source and the physical size shrinks with the cut: 20 voxels at
    // 0.5 give 10.
    for (int a = 0; a < 3; ++a)
        fPhysical[a] = float((a == 0 ? fNx : a == 1 ? fNy : fNz)) * fSampling[a];
    fXUnit = source.fXUnit;
    fYUnit = source.fYUnit;
    fUnitCode = source.fUnitCode;
    fRealSpace = source.fRealSpace;
    fRealOrigin = source.fRealOrigin;
    CountImageMemory();
    AttachSection();
}

TImage3D::TImage3D(const TImage3D& source, TIntBox* box)
{
    InitCommon();
    // The clamped limits are written back into the caller's box, which then tells what region was
    // asked of the array. A null box copies the whole volume.
    if (box) {
        box->x0 = std::max(box->x0, 0);
        box->y0 = std::max(box->y0, 0);
        box->z0 = std::max(box->z0, 0);
        box->x1 = std::min(box->x1, source.fNx);
        box->y1 = std::min(box->y1, source.fNy);
        box->z1 = std::min(box->z1, source.fNz);
    }
    TakeArray(new TArray3D(source.fData, box));
    fCellAngle = source.fCellAngle;
    std::copy(source.fSampling, source.fSampling + 3, fSampling);
    fPhysical[0] = fNx * fSampling[0];
    fPhysical[1] = fNy * fSampling[1];
    fPhysical[2] = fNz * fSampling[2];
    fXUnit = source.fXUnit;
    fYUnit = source.fYUnit;
    fUnitCode = source.fUnitCode;
    fRealSpace = source.fRealSpace;
    fRealOrigin = source.fRealOrigin;
    CountImageMemory();
    AttachSection();
}

TImage3D::TImage3D(const TArray3D& array) : TImage3D(std::make_unique<TArray3D>(array)) {}

TImage3D::TImage3D(std::unique_ptr<TArray3D> array, float cellAngle)
{
    InitCommon();
    fCellAngle = cellAngle;
    // Storage order and kind are read before release() hands the array over, since the pointer is
    // empty afterwards.
    fRealSpace = array->Storage() == 0;
    fRealOrigin = array->IsComplex();
    // From here on the volume owns the array, which is adopted without a copy.
    TakeArray(array.release());
    fPhysical[0] = float(fNx);
    fPhysical[1] = float(fNy);
    fPhysical[2] = float(fNz);
    CountImageMemory();
    AttachSection();
}

TImage3D::TImage3D(TImageStack* stack)
{
    InitCommon();
    TImage* first = stack ? stack->GetImage(0) : nullptr;
    if (!first)
        throw "The stack holds no image";
    // The first image sets width, height, kind, cell angle and in-plane calibration for the whole
    // volume; the stack count gives the depth, at one unit per section.
    const int nx = first->Width(), ny = first->Height(), nz = stack->GetCount();
    const bool complex = first->IsComplex();
    fCellAngle = first->CellAngle();
    fPhysical[0] = first->PhysicalWidth();
    fPhysical[1] = first->PhysicalHeight();
    fPhysical[2] = float(nz);
    fSampling[0] = fPhysical[0] / float(nx);
    fSampling[1] = fPhysical[1] / float(ny);
    fSampling[2] = 1.0f;
    const int unit = first->GetCalibrationUnit();
    TakeArray(new TArray3D(nx, ny, nz, complex ? TArray3D::kComplex : TArray3D::kReal));
    const std::size_t sectionFloats = std::size_t(nx) * ny * (complex ? 2 : 1);
    for (int z = 0; z < nz; ++z) {
        TImage* image = stack->GetImage(z);
        // Each section is copied as a raw block of floats, so an image of another size or kind
        // would be read past its end or misplaced. For 512 x 512 complex images a block is 2097152
        // bytes.
        if (!image || image->Width() != nx || image->Height() != ny || image->IsComplex() != complex) {
            delete fData;
            throw "The images of the stack differ in size or kind";
        }
        std::memcpy(fData->Section(z), image->GetData(), sectionFloats * sizeof(float));
    }
    SetUnits(unit);
    CountImageMemory();
    AttachSection();
}

TImage3D::TImage3D(const QString& path)
{
    InitCommon();
    // ReadMRC leaves array, calibration and name in place; counting and attaching have to come
    // after it, since both read what it sets.
    ReadMRC(path);
    CountImageMemory();
    // The section takes the volume's calibration: Angstrom from the cell, or
    // pixels for a file without one.
    AttachSection();
    fSectionImage->SetFilePath(path);
    // Set last, after the section has been built and named, so that a volume just read starts as
    // unmodified.
    fSectionImage->SetModified(false);
}

void TImage3D::ReadMRC(const QString& path)
{
    // Checks the 1024-byte header, allocates the volume, then reads and converts one section at a
    // time. Once the array exists, each failure frees it before throwing, because the constructor
    // that called this will not reach its destructor. Calibration is set only after all sections
    // have been read.
    QFile file(path);
    // Files up to this size and larger ones report their failures in their own words.
    const bool smallFile = QFileInfo(path).size() <= 200000000;
    const char* readError = smallFile ? "Error reading data" : "Error reading the data";
    if (!file.open(QIODevice::ReadOnly))
        throw smallFile ? "Error opening the MRC file" : "Unable to open the file";
    unsigned char bytes[1024];
    if (file.read(reinterpret_cast<char*>(bytes), 1024) != 1024)
        throw smallFile ? "Error reading MRC Header" : "Error reading the data";
    TMRCHeader h;
    h.SetFromFileBytes(bytes);
    QString reason;
    // The header is checked against the file size before its dimensions are used, so a rejected
    // header causes no allocation.
    if (!h.Validate(file.size(), reason)) {
        // The exception carries only a pointer, so the text must outlive this function. Static
        // storage keeps it valid, and one copy per thread keeps readers on different threads
        // apart; the next rejected file on the same thread replaces it.
        static thread_local QByteArray message;
        message = reason.toLatin1();
        throw message.constData();
    }
    const int nx = h.nx(), ny = h.ny(), nz = h.nz(), mode = h.mode();
    const bool complex = mode == 3 || mode == 4;
    TakeArray(new TArray3D(nx, ny, nz, complex ? TArray3D::kComplex : TArray3D::kReal));
    const std::int64_t count = fData->Count();
    const std::int64_t bytesPerSection = h.SectionBytes();
    std::vector<char> raw;
    try {
        raw.resize(std::size_t(bytesPerSection));
    } catch (const std::bad_alloc&) {
        delete fData;
        fData = nullptr;
        throw "Out of Memory";
    }
    // Section by section: the whole file is never held beside the volume.
    const std::int64_t perSection = std::int64_t(nx) * ny;
    if (!file.seek(h.DataOffset())) {
        delete fData;
        fData = nullptr;
        throw readError;
    }
    for (int z = 0; z < nz; ++z) {
        // A short read counts as a failure, so a truncated file gives no partly filled volume.
        if (file.read(raw.data(), bytesPerSection) != bytesPerSection) {
            delete fData;
            fData = nullptr;
            throw readError;
        }
        float* out = fData->Section(z);
        const int type = TMRCHeader::ModePixelType(mode);
        // Mode 3 holds pairs of 16-bit integers, which have no complex pixel type here. They are
        // converted as twice as many plain integers and land interleaved as real and imaginary
        // parts. Other modes pass the voxel count, and ConvertTyped doubles it for complex types.
        if (mode == 3) {
            // Byte order is put right on the raw bytes, before conversion reads them as numbers.
            if (h.swapped)
                SwapDataBytes(raw.data(), unsigned(2 * perSection), kPixelInt16);
            ConvertTyped(raw.data(), kPixelInt16, out, 2 * perSection);
        } else {
            if (h.swapped)
                SwapDataBytes(raw.data(), unsigned(perSection), type);
            ConvertTyped(raw.data(), PixelDataType(type), out, perSection);
        }
    }
    (void)count;
    fPhysical[0] = h.xlen();
    fPhysical[1] = h.ylen();
    fPhysical[2] = h.zlen();
    // Files without a cell keep pixel units rather than a zero sampling.
    if (fPhysical[0] > 0 && fPhysical[1] > 0 && fPhysical[2] > 0) {
        fSampling[0] = fPhysical[0] / float(nx);
        fSampling[1] = fPhysical[1] / float(ny);
        fSampling[2] = fPhysical[2] / float(nz);
        fUnitCode = 1;
        fXUnit.clear();
        fYUnit.clear();
    } else {
        fPhysical[0] = float(nx);
        fPhysical[1] = float(ny);
        fPhysical[2] = float(nz);
    }
    // The negative start value stands for a series that gives no wavelength; only a positive one
    // replaces the default microscope wavelength, a setting that lies outside this volume.
    double wavelength = -1.0;
    if (h.IsSTEMSeries(&wavelength)) {
        fZUnitCode = 8;
        if (wavelength > 0)
            SetDefaultMicroscopeWavelength(wavelength);
    }
    SetFilePath(path);
}

TImage3D::~TImage3D()
{
    delete fFillWeights;
    // With no window set, deleteSectionImage deletes the section instead of retiring it.
    fWindow = nullptr; // nothing is handed on while the volume goes
    deleteSectionImage();
    // A retired section that a window still shows is left to that window.
    if (fRetiredSection && !fRetiredSection->GetWindow())
        delete fRetiredSection;
    delete fPeaks;
    AdjustImageMemory(-fCountedBytes);
    delete fData;
}

TImage3D& TImage3D::operator=(const TImage3D& source)
{
    // Without this test self-assignment would delete the array it is about to copy.
    if (this == &source)
        return *this;
    // Only the total voxel count has to agree: a 2 x 3 x 4 volume can take a 4 x 6 x 1 source, 24
    // voxels each, and gets its shape. Otherwise the volume stays as it was after the alert.
    if (source.fData->Count() != fData->Count()) {
        ShowAlert("trying to equate two different size 3D Arrays");
        return *this;
    }
    deleteSectionImage();
    fNx = source.fNx;
    fNy = source.fNy;
    fNz = source.fNz;
    std::copy(source.fPhysical, source.fPhysical + 3, fPhysical);
    std::copy(source.fSampling, source.fSampling + 3, fSampling);
    fCellAngle = source.fCellAngle;
    fRealOrigin = source.fRealOrigin;
    fRealSpace = source.fRealSpace;
    fComplex = source.fComplex;
    // The array takes the source's shape too, so sections follow the sizes.
    delete fData;
    // Freed before the copy is made, so the old and new arrays are never held together. The null
    // pointer keeps the destructor from freeing the old one again if the copy throws.
    fData = nullptr;
    TakeArray(new TArray3D(*source.fData));
    SetUnits(source.fUnitCode);
    delete fFillWeights;
    fFillWeights = nullptr;
    // The new depth may be smaller than the old one, so viewing restarts at the first section.
    fCurrentSection = 0;
    CountImageMemory();
    // Comes after sizes, units and array are set, since the new section image is built from them.
    ResetSectionImage();
    return *this;
}

// ------------------------------------------------------------------ calibration

void TImage3D::SetFilePath(const QString& path)
{
    fFilePath = path;
    fName = QFileInfo(path).fileName();
}

void TImage3D::SetPhysicalSize(float x, float y, float z)
{
    fPhysical[0] = x;
    fPhysical[1] = y;
    fPhysical[2] = z;
    fSampling[0] = x / float(fNx);
    fSampling[1] = y / float(fNy);
    fSampling[2] = z / float(fNz);
    if (fSectionImage)
        fSectionImage->SetScale(x / float(fSectionImage->Width()), y / float(fSectionImage->Height()));
}

void TImage3D::SetUnits(int code)
{
    fUnitCode = code;
    UpdateUnitStrings();
}

void TImage3D::UpdateUnitStrings()
{
    // An unknown code returns the string passed in, so a unit text set by other means survives.
    fXUnit = UnitText(fUnitCode, fXUnit);
    fYUnit = UnitText(fUnitCode, fYUnit);
    if (fSectionImage) {
        fSectionImage->SetCalibrationUnit(fUnitCode);
        fSectionImage->UpdateUnitStrings();
    }
}

void TImage3D::ToggleReciprocalUnits()
{
    if (fUnitCode >= 0 && fUnitCode <= 5) {
        // Each reciprocal code lies three above its direct one: 2 (nm) becomes 5 (1/nm), and a
        // second call brings it back.
        fUnitCode = fUnitCode <= 2 ? fUnitCode + 3 : fUnitCode - 3;
        const int n[3] = {fNx, fNy, fNz};
        // The reciprocal step is one over the physical length: 100 voxels of 0.5 nm span 50 nm and
        // give 0.02 1/nm. Toggling again gives 1 / (100 x 0.02) = 0.5. The volume must have
        // nonzero sampling.
        for (int a = 0; a < 3; ++a)
            fSampling[a] = float(1.0 / double(float(n[a]) * fSampling[a]));
        fXUnit = UnitText(fUnitCode, fXUnit);
        fYUnit = UnitText(fUnitCode, fYUnit);
    }
    // Runs for codes outside 0 to 5 as well, where sampling is unchanged and the physical size is
    // simply derived from it again.
    fPhysical[0] = fNx * fSampling[0];
    fPhysical[1] = fNy * fSampling[1];
    fPhysical[2] = fNz * fSampling[2];
    if (fSectionImage) {
        fSectionImage->SetCalibrationUnit(fUnitCode);
        fSectionImage->UpdateUnitStrings();
        fSectionImage->SetScale(fSampling[0], fSampling[1]);
    }
}

// ------------------------------------------------------------------ sections

TImage* TImage3D::GetImage(int z) const
{
    // Gives null for a section outside the volume. Otherwise the caller receives a new image,
    // which this volume keeps no record of.
    if (z < 0 || z >= fNz)
        return nullptr;
    auto* image = new TImage(fNx, fNy, fComplex ? kPixelComplex32 : kPixelFloat32, fData->Section(z), fCellAngle);
    image->SetRealSpace(fRealSpace);
    if (image->GetArray())
        image->GetArray()->SetStorage(fRealSpace ? 0 : 1);
    return image;
}

int TImage3D::SetImage(const TArray* array, int z)
{
    // Returns 1 and writes nothing when the array is null, empty, of another size, or z is out of
    // range; 0 means the section was replaced.
    if (!array || array->Width() != fNx || array->Height() != fNy || z < 0 || z >= fNz || !array->HasData())
        return 1;
    const std::int64_t n = std::int64_t(fNx) * fNy;
    float* out = fData->Section(z);
    const float* in = array->Data();
    // With equal kinds the block is copied whole; otherwise the values are converted to the
    // volume's kind, which itself does not change.
    if (array->IsComplex() == fComplex)
        std::memcpy(out, in, std::size_t(n * (fComplex ? 2 : 1)) * sizeof(float));
    else if (fComplex) // a real section into a complex volume: imaginary parts 0
        for (std::int64_t i = 0; i < n; ++i) {
            out[2 * i] = in[i];
            out[2 * i + 1] = 0.0f;
        }
    else // a complex section into a real volume: the real parts
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = in[2 * i];
    return 0;
}

int TImage3D::SetImage(const TImage* image, int z)
{
    return image ? SetImage(image->GetArray(), z) : 1;
}

TImage* TImage3D::GetAverageImage() const
{
    // Complex volumes are averaged as twice as many floats, so real and imaginary parts get
    // separate means.
    const std::int64_t n = std::int64_t(fNx) * fNy * (fComplex ? 2 : 1);
    // Sums are kept in double precision so that many sections do not wear down the small
    // contributions.
    std::vector<double> sum(static_cast<std::size_t>(n), 0.0);
    for (int z = 0; z < fNz; ++z) {
        const float* s = fData->Section(z);
        for (std::int64_t i = 0; i < n; ++i)
            sum[std::size_t(i)] += s[i];
    }
    std::vector<float> mean(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        mean[std::size_t(i)] = float(sum[std::size_t(i)] / fNz);
    auto* image = new TImage(fNx, fNy, fComplex ? kPixelComplex32 : kPixelFloat32, mean.data(), 90.0f);
    image->SetCalibrationUnit(fUnitCode);
    image->SetScale(fSampling[0], fSampling[1]);
    image->UpdateUnitStrings();
    return image;
}

bool TImage3D::SaveAsMRC(const QString& path) const
{
    TMRCHeader h;
    h.SetSizes(fNx, fNy, fNz);
    // Voxels are written as the floats held in memory, so the mode is 4 for complex and 2 for
    // real, whatever type the data once came from.
    h.SetInt(3, fComplex ? 4 : 2);
    // Cell lengths are written in Angstrom: nanometres are multiplied by 10, so 50 nm is stored as
    // 500. Other units pass through as they are. In a STEM series the third length is not scaled.
    const float f = fUnitCode == 2 ? 10.0f : 1.0f;
    h.SetCell(fPhysical[0] * f, fPhysical[1] * f, fZUnitCode == 8 ? fPhysical[2] : fPhysical[2] * f);
    if (fZUnitCode == 8)
        h.SetSTEMSeries(DefaultMicroscopeWavelength());
    QFile file(MRCOutputPath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = file.write(reinterpret_cast<const char*>(h.FileBytes()), 1024) == 1024;
    const std::int64_t bytes = fData->Bytes();
    const char* p = reinterpret_cast<const char*>(fData->Data());
    // Writes go out in pieces of at most 2^28 bytes. A result of zero or less clears ok and ends
    // the loop, so a failing device cannot make it spin.
    for (std::int64_t done = 0; ok && done < bytes;) {
        const qint64 n = file.write(p + done, std::min<std::int64_t>(bytes - done, std::int64_t(1) << 28));
        ok = n > 0;
        done += n;
    }
    // flush stands first so that it runs even after a failed write, and its own failure still
    // makes the result false.
    ok = file.flush() && ok;
    file.close();
    return ok;
}

// ------------------------------------------------------------------ section image

void TImage3D::SetCurrentImage(int z)
{
    if (z < 0 || z >= fNz)
        return;
    fCurrentSection = z;
    // An existing section image is pointed at the new section and redrawn. Without one, a new
    // image is attached, given the window, and only then is a retired image released.
    if (fSectionImage) {
        fSectionImage->ViewSection(z);
        char name[64];
        // The shown name counts from one: section 0 reads "Image3D Section 1".
        std::snprintf(name, sizeof name, "Image3D Section %d", z + 1);
        fSectionImage->CreateInfo(name);
        fSectionImage->RebuildDisplay(true);
    } else {
        AttachSection();
        fSectionImage->SetWindow(fWindow);
        ReleaseRetiredSection();
    }
}

void TImage3D::deleteSectionImage()
{
    if (!fSectionImage)
        return;
    TSectionImage* image = fSectionImage;
    // The pointer is cleared and the image detached from the volume before the image is retired or
    // deleted, so neither refers to the other afterwards.
    fSectionImage = nullptr;
    image->DetachVolume();
    // A window that shows the image keeps it until it is handed the next
    // section (ReleaseRetiredSection): it must never show a deleted image.
    if (fWindow && image->GetWindow() == fWindow && ImageWindowHooks().showInWindow) {
        // Only one retired image is held. An earlier one is deleted here unless a window still
        // shows it.
        if (fRetiredSection && !fRetiredSection->GetWindow())
            delete fRetiredSection;
        fRetiredSection = image;
        return;
    }
    delete image;
}

void TImage3D::ReleaseRetiredSection()
{
    TSectionImage* retired = fRetiredSection;
    if (!retired)
        return;
    // Cleared before the window is called, so a call that comes back into this function finds
    // nothing left to release.
    fRetiredSection = nullptr;
    // The new section is handed to the window first; the test below then tells whether the window
    // has let go of the old one.
    if (fSectionImage && fWindow && retired->GetWindow() == fWindow && ImageWindowHooks().showInWindow)
        ImageWindowHooks().showInWindow(fSectionImage, fWindow);
    // Still shown by a window that took no new section: that window owns it.
    if (!retired->GetWindow())
        delete retired;
}

void TImage3D::ResetSectionImage()
{
    deleteSectionImage();
    // The volume may have become shallower: with section 9 current and 5 sections left, the view
    // moves to section 4.
    if (fCurrentSection >= fNz)
        fCurrentSection = fNz - 1;
    AttachSection();
    if (fWindow) {
        fSectionImage->SetWindowTagStart(fWindowTag);
        fSectionImage->SetWindow(fWindow);
        fSectionImage->RebuildDisplay(true);
    }
    // Must follow AttachSection, because the window can only be handed a section image that
    // exists.
    ReleaseRetiredSection();
}

TSectionImage* TImage3D::Display(TObjectHost* window)
{
    if (fSectionImage) {
        fSectionImage->SetWindowTagStart(fWindowTag);
        SetCurrentImage(fCurrentSection);
        fSectionImage->Display(window, nullptr);
        // Calls the base version so that the volume records the window the section ended up in,
        // without passing it on to the section again.
        TObject::SetWindow(fSectionImage->GetWindow());
    } else {
        AttachSection();
        fSectionImage->SetWindowTagStart(fWindowTag);
        fSectionImage->SetSurveyMode(kEntireImage);
        fSectionImage->Display(window, nullptr);
        ReleaseRetiredSection();
    }
    return fSectionImage;
}

void TImage3D::Draw(QPainter* painter)
{
    // Drawing can find the section missing after deleteSectionImage, so it is built here on
    // demand.
    if (!fSectionImage) {
        AttachSection();
        fSectionImage->SetWindow(fWindow);
        ReleaseRetiredSection();
    }
    fSectionImage->Draw(painter);
}

void TImage3D::SetWindow(TObjectHost* window)
{
    // The volume and its section image must agree on the window: deleteSectionImage compares the
    // two to decide between retiring and deleting.
    TObject::SetWindow(window);
    if (fSectionImage)
        fSectionImage->SetWindow(window);
}

// ------------------------------------------------------------------ peaks

void TImage3D::SetPeakList(TListArray<TPeak3D>* list)
{
    // The volume takes ownership of the list. Passing the list already held must not free it,
    // hence the comparison.
    if (list != fPeaks)
        delete fPeaks;
    fPeaks = list;
    fShowPeaks = true;
    fCurrentSectionPeaksOnly = false;
}

void TImage3D::SetPeakList(const TImage* table)
{
    // A table that does not qualify leaves the present peaks in place; extra columns beyond the
    // fourth are ignored.
    if (!table || !table->HasPixels() || table->Width() < 4) {
        ShowAlert("A peak table needs four columns: x, y, z and value");
        return;
    }
    delete fPeaks;
    fPeaks = new TListArray<TPeak3D>;
    const int w = table->IsComplex() ? 2 : 1;
    const float* d = table->GetData();
    for (int row = 0; row < table->Height(); ++row) {
        const float* r = d + std::size_t(w) * std::size_t(row) * std::size_t(table->Width());
        // The stride w skips imaginary parts: in a complex table the four columns are floats 0, 2,
        // 4 and 6 of the row.
        fPeaks->Append(new TPeak3D{r[0], r[w], r[2 * w], r[3 * w], false});
    }
    fShowPeaks = true;
    fCurrentSectionPeaksOnly = false;
}

void TImage3D::DeletePeakList()
{
    delete fPeaks;
    // Null keeps the destructor and a later SetPeakList from freeing the list twice.
    fPeaks = nullptr;
}

// ------------------------------------------------------------------ arithmetic

void TImage3D::MarkReciprocalOrder()
{
    // Changes the label only: volume, array and section are told that the voxels already lie in
    // reciprocal order, and no value moves. AlignStorage is the one that reorders data.
    fRealSpace = false;
    fData->SetStorage(1);
    if (fSectionImage)
        fSectionImage->SetRealSpace(false);
}

void TImage3D::AlignStorage(TImage3D& other)
{
    if (fRealSpace == other.fRealSpace)
        return;
    // Exactly one of the two is in real-space order at this point, and that one is converted. It
    // may be the right-hand operand, which is why the arithmetic operators take a non-const
    // reference.
    TImage3D& real = fRealSpace ? *this : other;
    real.fData->ConvertToReciprocalSpaceStorage();
    real.fRealSpace = false;
    if (real.fSectionImage)
        real.fSectionImage->SetRealSpace(false);
}

TImage3D& TImage3D::Combine(TImage3D& other, int op)
{
    // Voxels are combined index by index, so both volumes must share a storage order first.
    AlignStorage(other);
    // The section image goes before the array is changed and comes back once the result's kind is
    // known.
    deleteSectionImage();
    switch (op) {
    case 0: *fData *= *other.fData; break;
    case 1: *fData += *other.fData; break;
    case 2: *fData -= *other.fData; break;
    default: *fData /= *other.fData; break;
    }
    // The kind is read back from the array, so that the new section image gets a matching pixel
    // type.
    fComplex = fData->IsComplex();
    ResetSectionImage();
    return *this;
}

TImage3D& TImage3D::operator*=(TImage3D& other) { return Combine(other, 0); }
TImage3D& TImage3D::operator+=(TImage3D& other) { return Combine(other, 1); }
TImage3D& TImage3D::operator-=(TImage3D& other) { return Combine(other, 2); }
TImage3D& TImage3D::operator/=(TImage3D& other) { return Combine(other, 3); }

void TImage3D::Negate()
{
    *fData *= -1.0f;
    // The displayed section was built from the old values, so it is made anew.
    ResetSectionImage();
}

void TImage3D::round()
{
    // Rounding is defined here for real volumes only; complex ones are left unchanged.
    if (fComplex)
        return;
    float* d = fData->Data();
    for (std::int64_t i = 0; i < fData->Count(); ++i)
        d[i] = float(RoundFloatToInt(d[i]));
}

void TImage3D::trunc()
{
    if (fComplex)
        return;
    float* d = fData->Data();
    for (std::int64_t i = 0; i < fData->Count(); ++i)
        d[i] = std::trunc(d[i]);
}

void TImage3D::factorial()
{
    if (fComplex)
        return;
    float* d = fData->Data();
    for (std::int64_t i = 0; i < fData->Count(); ++i) {
        const int n = RoundFloatToInt(d[i]);
        // Computed in floating point: beyond 12! an int wraps, beyond 34! a float is infinite.
        double f = n <= 0 ? 0.0 : 1.0;
        // A double already overflows to infinity at 171!, so stopping at 200 alters no result and
        // spares huge voxel values a very long loop. A voxel of 4.8 rounds to 5 and gives 120.
        for (int k = 2; k <= n && k <= 200; ++k)
            f *= k;
        d[i] = float(f);
    }
}
