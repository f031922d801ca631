/*
 * Keeps the element data in two forms: radius and colour tables indexed by atomic number minus
 * one, and a list of styles in the order they were read. The tables are filled from the built-in
 * defaults during static initialisation, and ResetElementTables restores that state. The file
 * loader passes its bytes to the text loader, which appends a style for each accepted line and
 * overwrites the table entry when the symbol names one of the first 92 elements. These are shared
 * globals without locking, so loading must not overlap with reading from another thread.
 */
#include "crystal/model/AtomTypes.h"

#include <QFile>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Alerts.h"

const char* const ElementSymbols[kElementSymbolCount] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
    "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
    "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
    "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
    "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
    "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf"};

namespace {
struct TElementDefault {
    float radius;
    TRGB16Color color;
};
const TElementDefault kDefaults[kElementTableSize] = {
#include "crystal/model/ElementDefaults.inc"
};

bool EqualNoCase(const char* a, const char* b)
{
    // The loop stops at the end of the shorter string, so the last comparison is what tells "C"
    // from "Cu". The casts are needed because tolower is undefined for negative char values.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}
}  // namespace

float ElementRadii[kElementTableSize] = {};
TRGB16Color ElementColors[kElementTableSize] = {};
std::vector<ElementStyle> ElementStyles;

void ResetElementTables()
{
    for (int i = 0; i < kElementTableSize; ++i) {
        ElementRadii[i] = kDefaults[i].radius;
        ElementColors[i] = kDefaults[i].color;
    }
    ElementStyles.clear();
}

namespace {
// The built-in defaults are in place before anything reads the tables.
const bool kDefaultsInstalled = [] {
    ResetElementTables();
    return true;
}();
}  // namespace

int AtomicNumberFromSymbol(const char* text)
{
    if (!text || !*text)
        return -1;
    char symbol[8];
    int n = 0;
    // The range 'A'..'z' also admits the six ASCII characters between 'Z' and 'a', such as '_', so
    // "Fe_" stays whole and matches nothing.
    while (n < 7 && text[n] >= 'A' && text[n] <= 'z') {
        symbol[n] = text[n];
        ++n;
    }
    symbol[n] = '\0';
    if (n == 0)
        return -1;
    // Searches the first 92 symbols only: "Np" has a symbol but gives -1, which keeps z - 1 a
    // valid table index.
    for (int z = 0; z < kElementTableSize; ++z)
        if (EqualNoCase(symbol, ElementSymbols[z]))
            return z + 1;
    return -1;
}

int LoadCovalentRadiiFromText(const QByteArray& text)
{
    int taken = 0;
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        // Cutting at 255 characters guarantees that the %255s field and its terminator fit into
        // symbol[256].
        std::string line(start, static_cast<size_t>(std::min<ptrdiff_t>(p - start, 255)));
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        char symbol[256];
        float radius, red, green, blue;
        // A line without all five fields ends the reading, while a blank one is skipped; lines
        // taken before it stay in effect.
        if (std::sscanf(line.c_str(), "%255s %f %f %f %f", symbol, &radius, &red, &green, &blue) != 5)
            break;
        ElementStyle style{};
        std::snprintf(style.symbol, sizeof style.symbol, "%s", symbol);
        style.radius = radius;
        // Maps 0..1 to 0..65535, clamping outside values and dropping the fraction: 0.5 gives
        // 32767.5, stored as 32767.
        auto channel = [](float f) {
            const float v = f * 65535.0f;
            return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535.0f ? 65535 : v));
        };
        style.red = channel(red);
        style.green = channel(green);
        style.blue = channel(blue);
        ElementStyles.push_back(style);
        const int z = AtomicNumberFromSymbol(style.symbol);
        // Only a whole-symbol match names an element here ("D" is not an element).
        if (z >= 1 && z <= kElementTableSize && EqualNoCase(style.symbol, ElementSymbols[z - 1])) {
            ElementRadii[z - 1] = radius;
            ElementColors[z - 1] = TRGB16Color{style.red, style.green, style.blue};
        }
        ++taken;
    }
    return taken;
}

void LoadCovalentRadiiFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowInformation(QStringLiteral("Unable to open file"), path);
        return;
    }
    LoadCovalentRadiiFromText(file.readAll());
}

void LoadCovalentRadii()
{
    LoadCovalentRadiiFromFile(QStringLiteral(":/Datafiles") + QStringLiteral("/CovalentRadii.txt"));
}

// The result points into ElementStyles, so a later load or reset can leave it dangling.
const ElementStyle* FindElementStyle(const char* symbol)
{
    if (!symbol)
        return nullptr;
    for (const ElementStyle& s : ElementStyles)
        if (EqualNoCase(s.symbol, symbol))
            return &s;
    return nullptr;
}
