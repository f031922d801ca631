/*
 * Builds the listing in one string by walking blocks, categories, items and values in order. The
 * item's kind from GetItemKind picks the form of its values, and each value's own state then
 * decides whether the typed number or the kept text is printed.
 */
#include "cif/CifListing.h"

#include "cif/CifFile.h"

#include <cstdio>

std::string CifListing(const CifFile& cif, int firstBlock)
{
    std::string out;
    const int count = int(cif.BlockCount());
    // A negative firstBlock lists from block 0; one past the last block gives a count of 0 and no
    // loop pass.
    firstBlock = std::max(firstBlock, 0);
    out += "\nNumber of data blocks: " + std::to_string(std::max(count - firstBlock, 0)) + "\n\n";
    for (int b = firstBlock; b < count; ++b) {
        const CifDataBlock& block = cif.blocks[std::uint32_t(b)];
        out += "Block Data Name: " + block.name.Str() + "\n\n";
        out += "\nNumber of categories: " + std::to_string(block.categories.Count()) + "\n\n";
        for (std::uint32_t c = 0; c < block.categories.Count(); ++c) {
            out += "\nCategory # " + std::to_string(c + 1) + "\n\n";
            const CifCategory& category = block.categories[c];
            for (std::uint32_t i = 0; i < category.items.Count(); ++i) {
                const CifDataItem& item = category.items[i];
                out += "\t\t\t itemName: " + item.itemName.Str() + "\t   itemKeyWord: " + item.FullName().Str() + "\n\n";
                const int kind = cif.GetItemKind(b, int(c), int(i));
                // Values are listed for the three kinds the dictionaries define; any other gets none.
                if (kind != kCifText && kind != kCifInteger && kind != kCifReal)
                    continue;
                for (std::uint32_t k = 0; k < item.ValueCount(); ++k) {
                    const CifItemValue& v = item.values[k];
                    out += "\t\t\t " + std::to_string(k + 1) + "\t  ";
                    if (kind == kCifInteger && v.GetState() == kCifValuePresent) {
                        out += std::to_string(v.Integer());
                    } else if (kind == kCifReal && v.GetState() == kCifValuePresent) {
                        char number[64];
                        // The value is rounded to float first, so 16777217 is listed as
                        // 16777216.000000. The longest finite float takes 47 characters in this
                        // form, which fits the buffer.
                        std::snprintf(number, sizeof number, "%f", double(float(v.Real())));
                        out += number;
                    } else {
                        const CifString* text = nullptr;
                        // Texts come here, and so do numbers that are not present: a number that
                        // failed a check is listed by its kept text, or as nothing when GetText
                        // gives none.
                        const int state = v.GetText(0, &text);
                        out += state == kCifUnknown ? "?" : state == kCifInapplicable ? "." : text ? text->Str() : "";
                    }
                    out += "\n";
                }
            }
        }
    }
    return out;
}
