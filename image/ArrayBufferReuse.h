#pragma once
// Keeping large freed pixel buffers for work that repeats (the pool itself is
// described in ArrayMemory.h).
#include <cstdint>

// Raises the reuse limit to at least `bytes`, at most an eighth of the
// installed memory, and never lowers it: for work that makes the same large
// set of result buffers run after run, whose pages the system would
// otherwise clear afresh every time.
void KeepArrayBuffersForReuse(std::int64_t bytes);

// Bytes kept for reuse now.
std::int64_t ReusableArrayBufferBytes();
