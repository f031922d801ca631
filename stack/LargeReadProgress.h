#pragma once
// The progress window of a large file read into a stack: shown when the file
// is larger than the threshold and advanced once per frame; it closes when
// this object goes away, so an early return or an exception closes it too.
#include <QByteArray>
#include <cstdint>
#include <memory>

class TProgressSink;

// Files above this many bytes show the window (default 200,000,000; tests lower it).
std::int64_t LargeReadProgressThreshold();
void SetLargeReadProgressThreshold(std::int64_t bytes);

class TLargeReadProgress {
public:
    TLargeReadProgress(const char* title, std::int64_t fileSize, int frames);
    ~TLargeReadProgress();
    TLargeReadProgress(const TLargeReadProgress&) = delete;
    TLargeReadProgress& operator=(const TLargeReadProgress&) = delete;

    // `done` frames of the total have been read: 100 * done / total percent.
    void FrameDone(int done);
    bool Shown() const { return fWindow != nullptr; }

private:
    std::unique_ptr<TProgressSink> fWindow;
    int fFrames = 0;
};
