#pragma once
// What the reader objects of image files share: the constructor reads the
// file, the caller takes the image (and the stack behind it) and destroys
// the reader. Results that were never taken are freed with the reader, so a
// caller that only looks at a file leaks nothing.
#include <QString>

class TImage;
class TImageStack;

class TImageFileReaderObject {
public:
    virtual ~TImageFileReaderObject();
    TImageFileReaderObject(const TImageFileReaderObject&) = delete;
    TImageFileReaderObject& operator=(const TImageFileReaderObject&) = delete;

    // The image read (for a stack: its current image, frame 0), or null when
    // the file could not be read (the reader has told the user why).
    TImage* Image() const { return fImage; }
    // The stack behind the image when the file held several frames, else null.
    TImageStack* Stack() const { return fStack; }
    const QString& Path() const { return fPath; }

    // Hands the results to the caller: the image, or the stack with all its
    // images (a stack image is freed with its stack: DeleteOpenedImage).
    // After either call the reader frees nothing; both stay readable.
    TImage* TakeImage();
    TImageStack* TakeStack();

protected:
    explicit TImageFileReaderObject(const QString& path) : fPath(path) {}
    // Keeps an image built from file data; a stack image brings its stack.
    void Keep(TImage* image);
    void Keep(TImageStack* stack);

private:
    TImage* fImage = nullptr;
    TImageStack* fStack = nullptr;
    QString fPath;
    bool fTaken = false;
};
