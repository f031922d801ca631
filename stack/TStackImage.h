#pragma once
// The image class of image stacks: an ordinary image that knows its stack,
// so that showing, describing, the survey mode and the palette act on the
// whole stack.
#include <QRect>
#include <cstdint>

#include "image/TImage.h"

class TImageStack;

class TStackImage : public TImage {
public:
    static constexpr std::uint32_t kStackImageKind = 'stkI';

    // New images of a pixel type (data copied, or zeros); survey mode 1.
    TStackImage(int width, int height, const void* data, int dataType);
    TStackImage(int width, int height, int dataType);
    TStackImage(TImageStack* stack, int width, int height, const void* data, int dataType);
    TStackImage(TImageStack* stack, int width, int height, int dataType);
    // An image of a pixel array, or of a region of it.
    TStackImage(const TArray* pixels, const QRect* region);
    // A whole copy belonging to the stack (null: to none).
    TStackImage(const TImage* source, TImageStack* stack);
    // A copy of the source or of a region of it, belonging to no stack.
    TStackImage(const TImage* source, const QRect* region);

    // Takes the source's content and display state; name, file, stack,
    // survey mode and window stay.
    TStackImage& operator=(const TImage& source);

    void Display(TObjectHost* window = nullptr, const TIntRect* rect = nullptr) override;
    void GetDescription(char* text) override;
    // Also sets the survey mode the stack applies to every image it returns.
    void SetSurveyMode(int mode) override;

    // The stack's pop-up menu (StackSeams.h); false without a window.
    bool ContextMenu(QContextMenuEvent* event) override;
    // Selection keys, else the arrows page through the stack (wrapping).
    bool KeyDown(QKeyEvent* event) override;

protected:
    // Every image of the stack takes this image's colour table and palette
    // kind, so another frame shows the palette chosen on this one.
    void SpreadPaletteToStack() override;

private:
    void NameForStack(TImageStack* stack);
};
