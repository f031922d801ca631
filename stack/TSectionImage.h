#pragma once
// The image that shows one z section of a volume: its pixel array views the
// volume's storage at the current section and owns nothing. Deleting the
// section image deletes its volume (the window that shows it owns it).
#include <cstdint>

#include "image/TImage.h"

class TImage3D;

class TSectionImage : public TImage {
public:
    static constexpr std::uint32_t kSectionKind = 'sect';

    TSectionImage(TImage3D* volume, int width, int height, PixelDataType type, float cellAngle);
    ~TSectionImage() override;

    TImage3D* GetVolume() const { return fVolume; }
    // The volume is going away by itself: forget it.
    void DetachVolume() { fVolume = nullptr; }
    // Points the pixel array at the volume's section z.
    void ViewSection(int z);

    void Display(TObjectHost* window = nullptr, const TIntRect* rect = nullptr) override;
    void Draw(QPainter* painter) override;
    // The image window paints through this form: the image, then the peaks.
    using TImage::DrawImage;
    void DrawImage(QPainter* painter, const TIntRect* source, const TIntRect* target, bool fit) override;
    void GetDescription(char* text) override;
    // A plain image holding a copy of the section.
    TObject* Clone() override;
    TObjectInfo* CreateInfo(const char* name) override;

    // The volume's pop-up menu (StackSeams.h); false without a window.
    bool ContextMenu(QContextMenuEvent* event) override;
    // Selection keys, else the arrows page through the sections (wrapping).
    bool KeyDown(QKeyEvent* event) override;
    // With the pointer tool in a simulation display window: the volume as a
    // new stack in a window of its own. Always false.
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;

    // Peaks of the volume drawn over the section, in screen coordinates.
    void DrawPeaks(QPainter* painter);

private:
    TImage3D* fVolume = nullptr;
};
