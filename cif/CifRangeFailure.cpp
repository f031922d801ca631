/*
 * Reports a bad subscript on standard output, flushed before the text is thrown.
 */
#include "cif/CifRangeFailure.h"

#include <cstdio>

void CifRangeFailure(const char* container, std::uint32_t index, std::uint32_t count)
{
    std::printf(" Subscript of %s %u out of range (0, %u)\n", container, index, count - 1u);
    std::fflush(stdout);
    throw kCifRangeFailureText;
}
