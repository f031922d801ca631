#pragma once
// The image-control window's view of an image: reads and applies the display
// settings of a plain, stack or section image.
#include "app/floating/ImageControlWindow.h"

class TImage;

class TImageControlAdapter : public TImageControlTarget {
public:
    explicit TImageControlAdapter(TImage* image) : fImage(image) {}
    std::uint32_t Kind() const override;
    const void* Identity() const override { return fImage; }
    float Contrast() const override;
    float Brightness() const override;
    float BlackLevel() const override;
    float WhiteLevel() const override;
    float Minimum() const override;
    float Maximum() const override;
    int SurveyMode() const override;
    bool LogScale() const override;
    int SliceCount() const override;
    int CurrentSlice() const override;
    void ApplyDisplay(float contrast, float brightness, float black, float white) override;
    void SetLogScale(bool on) override;
    void SetSurveyMode(int mode, float* black, float* white) override;
    void SetSlice(int index) override;
    const int* Histogram() const override;
    const QList<QRgb>* ColorTable() const override;
    const int* ColorIndexTable() const override;
    void SetColorTable(const QList<QRgb>& colours) override;
    void SetColorIndexTable(const QList<int>& order) override;

private:
    TImage* fImage;
};

// Makes the control window follow the image (skipped for one-row images and
// images without a display picture); installed as the image's hook.
void FollowImageInControlWindow(TImage* image, bool force);
// The control window forgets a destroyed image.
void ForgetImageInControlWindow(TImage* image);
