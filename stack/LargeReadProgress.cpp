/*
 * Opens a progress window for reads above a byte threshold and turns frame counts into
 * percentages.
 */
#include "stack/LargeReadProgress.h"

#include "core/ProgressSeams.h"

namespace {
std::int64_t gThreshold = 200000000;
}

std::int64_t LargeReadProgressThreshold() { return gThreshold; }
void SetLargeReadProgressThreshold(std::int64_t bytes) { gThreshold = bytes; }

TLargeReadProgress::TLargeReadProgress(const char* title, std::int64_t fileSize, int frames) : fFrames(frames)
{
    // Headless programs get no sink and read without a window.
    if (fileSize > gThreshold && frames > 0)
        fWindow = OpenProgressSink(title);
}

TLargeReadProgress::~TLargeReadProgress() = default;

void TLargeReadProgress::FrameDone(int done)
{
    // Multiplied in 64 bits, as 100 * 30,000,000 would overflow an int. A window exists only when
    // fFrames is above zero.
    if (fWindow)
        fWindow->SetProgress(int(std::int64_t(100) * done / fFrames), nullptr);
}
