#pragma once
// The volume image: a TArray3D with its calibration, name and file, an
// optional list of 3-D peaks, and a section image (TSectionImage) that shows
// one z section at a time by viewing the volume's own storage.
//
// Ownership is crossed: the volume owns its section image until a window
// shows it; then the window owns the image, and deleting the image deletes
// the volume. Each side clears the other's pointer before deleting it.
//
// Constructors throw a plain character string on failure.
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

#include "core/TListArray.h"
#include "core/TObject.h"
#include "core/ValueTypes.h"
#include "image/PixelDataType.h"
#include "stack/TArray3D.h"
#include "stack/TIntBox.h"

class TArray;
class TImage;
class TImageStack;
class TSectionImage;

// A peak of a volume: position, value and selection.
struct TPeak3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double value = 0.0;
    bool selected = false;
    float phase = 0.0f; // 0 when not known
    std::uint8_t flag = 0;
};

// 4 x 4 rotation matrices (upper-left 3 x 3 used) for an angle in degrees,
// with exact values at 0, +-90, +-180 and 270.
void RotationMatrixY(float degrees, double m[4][4]);
void RotationMatrixZ(float degrees, double m[4][4]);

class TImage3D : public TObject {
public:
    static constexpr std::uint32_t kVolumeKind = 'img3';

    explicit TImage3D(const QString& mrcPath);
    TImage3D(int nx, int ny, int nz, const void* data, PixelDataType type, float cellAngle, bool transposed);
    TImage3D(int nx, int ny, int nz, int kind, float cellAngle = 90.0f);
    TImage3D(const TImage3D& real, const TImage3D& imaginary);
    // Columns and rows of the rectangle (right, bottom exclusive), clamped.
    TImage3D(const TImage3D& source, const TIntRect& rect);
    // The whole source, or the clamped box (written back into the box).
    TImage3D(const TImage3D& source, TIntBox* box);
    explicit TImage3D(const TArray3D& array);
    // Takes the array over (no copy of a large volume).
    explicit TImage3D(std::unique_ptr<TArray3D> array, float cellAngle = 90.0f);
    explicit TImage3D(TImageStack* stack);
    TImage3D(const TImage3D&) = delete;
    ~TImage3D() override;

    // Voxel counts must agree (alert otherwise); the section image is renewed.
    TImage3D& operator=(const TImage3D& source);

    // ---- fields ----
    TArray3D* GetData() { return fData; }
    const TArray3D* GetData() const { return fData; }
    int Nx() const { return fNx; }
    int Ny() const { return fNy; }
    int Nz() const { return fNz; }
    bool IsComplex() const { return fComplex; }
    bool IsRealSpace() const { return fRealSpace; }
    void SetRealSpace(bool on) { fRealSpace = on; }
    bool IsRealOrigin() const { return fRealOrigin; }
    void SetRealOrigin(bool on) { fRealOrigin = on; }
    bool IsRealTransform() const { return fRealTransform; }
    // For operations that changed the array's kind themselves.
    void SetComplex(bool on) { fComplex = on; }
    void SetRealTransform(bool on) { fRealTransform = on; }
    // The voxels are in the order a forward transform leaves them (for a
    // result filled in that order); the section image follows on its reset.
    void MarkReciprocalOrder();
    float CellAngle() const { return fCellAngle; }
    void SetCellAngle(float degrees) { fCellAngle = degrees; }
    float SamplingX() const { return fSampling[0]; }
    float SamplingY() const { return fSampling[1]; }
    float SamplingZ() const { return fSampling[2]; }
    float PhysicalX() const { return fPhysical[0]; }
    float PhysicalY() const { return fPhysical[1]; }
    float PhysicalZ() const { return fPhysical[2]; }
    int UnitCode() const { return fUnitCode; }
    int ZUnitCode() const { return fZUnitCode; }
    void SetZUnitCode(int code) { fZUnitCode = code; }
    const QString& XUnit() const { return fXUnit; }
    const QString& YUnit() const { return fYUnit; }
    const QString& GetName() const { return fName; }
    void SetName(const QString& name) { fName = name; }
    const QString& GetFilePath() const { return fFilePath; }
    void SetFilePath(const QString& path);
    std::int16_t WindowTag() const { return fWindowTag; }
    void SetWindowTag(std::int16_t tag) { fWindowTag = tag; }
    int CurrentSection() const { return fCurrentSection; }
    TSectionImage* GetSectionImage() const { return fSectionImage; }
    bool FillOpen() const { return fFillWeights != nullptr; }
    const TArray3D* FillWeights() const { return fFillWeights; }

    void SetPhysicalSize(float x, float y, float z);
    void SetUnits(int code);
    void UpdateUnitStrings();
    void ToggleReciprocalUnits();

    // ---- sections ----
    // A new image of section z (caller owns it).
    TImage* GetImage(int z) const;
    // 1 when the size differs (nothing changes), else the values go to section z.
    int SetImage(const TImage* image, int z);
    int SetImage(const TArray* array, int z);
    // Mean over z of every (x, y); caller owns it.
    TImage* GetAverageImage() const;
    bool SaveAsMRC(const QString& path) const;

    // ---- section image ----
    void SetCurrentImage(int z);
    void ResetSectionImage();
    void deleteSectionImage();
    TSectionImage* Display(TObjectHost* window = nullptr);
    void Draw(QPainter* painter) override;
    void SetWindow(TObjectHost* window) override;
    // The section image is being deleted by its owner (its window).
    void ForgetSectionImage() { fSectionImage = nullptr; }

    // ---- peaks ----
    void SetPeakList(TListArray<TPeak3D>* list);
    // Rows of x, y, z, value; images narrower than 4 columns are refused.
    void SetPeakList(const TImage* table);
    void DeletePeakList();
    TListArray<TPeak3D>* GetPeakList() const { return fPeaks; }
    bool ShowsPeaks() const { return fShowPeaks; }
    void SetShowPeaks(bool on) { fShowPeaks = on; }
    bool CurrentSectionPeaksOnly() const { return fCurrentSectionPeaksOnly; }
    void SetCurrentSectionPeaksOnly(bool on) { fCurrentSectionPeaksOnly = on; }
    const TRGBAColor& PeakColor() const { return fPeakColor; }
    const TRGBAColor& SelectedPeakColor() const { return fSelectedPeakColor; }
    void SetPeakColors(const TRGBAColor& peak, const TRGBAColor& selected)
    {
        fPeakColor = peak;
        fSelectedPeakColor = selected;
    }

    // ---- rotation and resampling ----
    void RotateAroundX(float degrees);
    void RotateAroundY(float degrees);
    void RotateAroundZ(float degrees);
    void AdjustSampling(bool useSmallest);
    void AdjustSampling(float sampling);
    void AdjustAngle();
    void FlipVertical();
    void Repeat(int rx, int ry, int rz);

    // ---- arithmetic ----
    TImage3D& operator*=(TImage3D& other);
    TImage3D& operator+=(TImage3D& other);
    TImage3D& operator-=(TImage3D& other);
    TImage3D& operator/=(TImage3D& other);
    void Negate();
    void round();
    void trunc();
    void factorial();

    // ---- Fourier transforms, filters, fills ----
    void FFT();
    void IFFT(bool keepComplex);
    void FFT2D();
    void IFFT2D(bool keepComplex);
    void HighPassFilter(float radius);
    void LowPassFilter(float radius);
    void WilsonFilter(float radius);
    void InitFill();
    // Opens a fill itself when none is open.
    void FillFromProjection(const TImage* projection, float tiltAngle, float axisAngle = 90.0f);
    void EndFill();

private:
    TArray3D* fFillWeights = nullptr;
    bool fShowPeaks = false;
    bool fCurrentSectionPeaksOnly = false;
    TArray3D* fData = nullptr;
    int fNx = 0;
    int fNy = 0;
    int fNz = 0;
    float fCellAngle = 90.0f;
    float fSampling[3] = {1.0f, 1.0f, 1.0f};
    float fPhysical[3] = {0.0f, 0.0f, 0.0f};
    bool fRealSpace = true;
    bool fRealOrigin = false;
    bool fRealTransform = false;
    bool fComplex = false;
    QString fName = QStringLiteral("untitled");
    QString fFilePath;
    QString fXUnit;
    QString fYUnit;
    int fUnitCode = 0;
    int fZUnitCode = 0;
    TListArray<TPeak3D>* fPeaks = nullptr;
    TRGBAColor fPeakColor{1.0f, 0.0f, 0.0f, 1.0f};
    TRGBAColor fSelectedPeakColor{0.0f, 1.0f, 0.0f, 1.0f};
    std::int16_t fWindowTag = -1;
    int fCurrentSection = 0;
    TSectionImage* fSectionImage = nullptr;
    // A section image taken away while its window showed it, kept until the
    // window is handed the next one.
    TSectionImage* fRetiredSection = nullptr;
    std::int64_t fCountedBytes = 0; // what the volume added to the image-memory count

    void InitCommon();
    void TakeArray(TArray3D* array); // sizes and kind from the array
    void CountImageMemory();         // counter follows the present sizes and kind
    void AttachSection();
    // Hands the window the new section image and frees the retired one.
    void ReleaseRetiredSection();
    void ReadMRC(const QString& path);
    void ReplaceData(TArray3D* array);
    void Rotate(int axis, float degrees);
    void SphericalFilter(int kind, float radius);
    void AlignStorage(TImage3D& other);
    TImage3D& Combine(TImage3D& other, int op);
};
