#pragma once
// The CIF library's one range failure: every bounds-checked access of a CIF string
// or container reports a bad index here. The handler writes one line to standard
// output and throws kCifRangeFailureText as a plain text exception; callers (the
// crystal import, the listing command) catch that text and show it.
#include <cstdint>

inline constexpr const char* kCifRangeFailureText = "Index out of range in reading CIF file";

[[noreturn]] void CifRangeFailure(const char* container, std::uint32_t index, std::uint32_t count);
