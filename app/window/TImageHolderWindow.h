#pragma once
// A document window that shows one image and owns it (graph, table and
// surface windows): closing the window deletes the image unless the image
// let go of the window first; an image of a stack takes its stack along.
#include "app/window/TWindow.h"
#include <cstdint>
#include <initializer_list>

class TImage;

class TImageHolderWindow : public TWindow {
    Q_OBJECT
public:
    ~TImageHolderWindow() override;

    TImage* Image() const { return fImage; }
    // The image becomes the shown one; a different image held before is
    // deleted (with its stack) when it still belongs here.
    void SetImage(TImage* image);
    // Forgets the image without deleting it.
    TImage* ReleaseImage();

    // "A" tags (TWindow::AssignImageWindowTag); the shown image keeps the
    // number as its tag.
    void AssignWindowTag(int start) override;
    // A negative number: a free one, the window titled "<tag> : untitled".
    // 0-499: the number held before is freed and this one taken whoever
    // holds it; the image keeps it as its tag and names the window. Numbers
    // past 499 are told and clamped.
    void SetWindowTag(int number) override;
    // "<tag> : <name>", the name cut to 255 bytes of UTF-8; an empty name
    // reads "Untitled" unless emptyAsUntitled is false (a renamed image's
    // window shows the name as given).
    void RetitleWithName(const QString& name, bool emptyAsUntitled = true);

protected:
    // After the held image changed (to another image, the same one again, or
    // none): the window shows it anew.
    virtual void HeldImageChanged() = 0;

private:
    TImage* fImage = nullptr;
};

// The holder window of one of the kinds that owns the image, or null.
TImageHolderWindow* HolderWindowOf(TImage* image, std::initializer_list<std::uint32_t> kinds);
// Shows the image again in its holder window of one of the kinds; false when
// it has none.
bool ShowInHolderWindow(TImage* image, std::initializer_list<std::uint32_t> kinds);
// The holder window lets the image go and closes; false when it has none.
bool CloseHolderWindow(TImage* image, std::initializer_list<std::uint32_t> kinds);
