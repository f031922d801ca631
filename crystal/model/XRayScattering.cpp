#include "crystal/model/XRayScattering.h"

#include <cstring>

namespace {

constexpr TXRayTableRow kXRayTable[kXRayTableRows] = {
#include "crystal/model/XRayScatteringTable.inc"
};

} // namespace

const TXRayTableRow* XRayTableRows() { return kXRayTable; }

bool GetXRayScatteringParameters(float a[5], float b[5], float& c, const char* symbol)
{
    if (!symbol)
        return false;
    // The key is built in a field of its own size: a long symbol is refused rather
    // than copied past the field.
    char key[kXRayKeySize + 1] = {' ', ' ', ' ', ' ', '\0'};
    const std::size_t length = strnlen(symbol, kXRayKeySize + 1);
    if (length == 0 || length > std::size_t(kXRayKeySize))
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char ch = symbol[i];
        key[i] = (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
    }
    for (const TXRayTableRow& row : kXRayTable) {
        if (std::memcmp(row.key, key, kXRayKeySize + 1) != 0)
            continue;
        for (int i = 0; i < 5; ++i) {
            a[i] = row.a[i];
            b[i] = row.b[i];
        }
        c = row.c;
        return true;
    }
    return false;
}
