#pragma once
// Process-wide image diagnostics: the number of live images and the bytes of
// their pixels (4 per pixel, 8 when complex). Safe from any thread.
#include <cstdint>

int LiveImageCount();
std::int64_t ImageMemory();

// For the image classes only.
void AdjustLiveImageCount(int delta);
void AdjustImageMemory(std::int64_t deltaBytes);
