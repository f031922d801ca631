#pragma once
// What the crystal model knows about chemical elements: symbols, default radii and
// colours, and the per-element display styles read from the covalent-radius table.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/ValueTypes.h"

constexpr int kElementSymbolCount = 98;  // H .. Cf
constexpr int kElementTableSize = 92;    // H .. U

extern const char* const ElementSymbols[kElementSymbolCount];
extern float ElementRadii[kElementTableSize];        // A, index Z-1
extern TRGB16Color ElementColors[kElementTableSize]; // index Z-1

struct ElementStyle {
    char symbol[8];
    float radius;
    std::uint16_t red, green, blue;
};
extern std::vector<ElementStyle> ElementStyles;

// 1..92, or -1. The text is cut at the first character outside 'A'..'z'
// ("Cu2+" -> Cu, "O1" -> O); case is ignored.
int AtomicNumberFromSymbol(const char* text);

// Reads ":/Datafiles/CovalentRadii.txt" into ElementStyles, ElementRadii and
// ElementColors; a box titled "Unable to open file" names the path when the
// resource is missing, and the built-in defaults stay.
void LoadCovalentRadii();
// The same from a file of that form.
void LoadCovalentRadiiFromFile(const QString& path);
// The same from text already in memory; returns the number of lines taken.
int LoadCovalentRadiiFromText(const QByteArray& text);

// Back to the built-in radii and colours, with no styles (what a fresh process has).
void ResetElementTables();

// The first style whose symbol equals the given one (case ignored), or null.
const ElementStyle* FindElementStyle(const char* symbol);
