/*
 * Moves the look of a line between the line object and the settings store. One table of key names
 * per family serves both reading and writing, so the two cannot drift apart. Reading uses the
 * line's current values as defaults, which lets ReadLineLook run two tables in sequence, the
 * second refining the first; writing touches one table only.
 */
#include "overlays/lines/LineSettings.h"

#include <QColor>
#include <QSettings>

#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"

namespace line_settings {

// Colour keys are in the order red, green, blue; the loops and ReadColour index them by position.
struct TLookKeys {
    const char* width;
    const char* handleSize;
    const char* colour[3];
    const char* handleColour[3];
};

constexpr TLookKeys kLineKeys{"LineWidth", "LineHandleSize",
                              {"LineColorRed", "LineColorGreen", "LineColorBlue"},
                              {"LineHandleColorRed", "LineHandleColorGreen", "LineHandleColorBlue"}};
constexpr TLookKeys kTraceKeys{"LineTraceLineWidth", "LineTraceHandleSize",
                               {"LineTraceColorRed", "LineTraceColorGreen", "LineTraceColorBlue"},
                               {"LineTraceHandleColorRed", "LineTraceHandleColorGreen", "LineTraceHandleColorBlue"}};
constexpr TLookKeys kRulerKeys{"RulerWidth", "RulerHandleSize",
                               {"RulerColorRed", "RulerColorGreen", "RulerColorBlue"},
                               {"RulerHandleColorRed", "RulerHandleColorGreen", "RulerHandleColorBlue"}};

float ReadFloat(QSettings& s, const char* key, float fallback)
{
    bool ok = false;
    const float v = s.value(QLatin1String(key), fallback).toFloat(&ok);
    // A missing key yields the fallback through value(), and a stored text that is no number
    // yields it here.
    return ok ? v : fallback;
}

// Components outside 0..1 would give an invalid colour; they are clamped.
QColor ReadColour(QSettings& s, const char* const keys[3], const QColor& fallback)
{
    // Each component falls back by itself: with only RulerColorRed stored as 1, the default cyan
    // (0, 1, 1) becomes white.
    auto comp = [&](int i, float f) { return qBound(0.0f, ReadFloat(s, keys[i], f), 1.0f); };
    return QColor::fromRgbF(comp(0, float(fallback.redF())), comp(1, float(fallback.greenF())),
                            comp(2, float(fallback.blueF())), 1.0f);
}

void ReadKeys(QSettings& s, const TLookKeys& k, TLine& line, const QColor& colourDefault)
{
    // What the line holds now is the default for each of these keys except the line colour, whose
    // default the caller chooses.
    line.SetLineWidth(ReadFloat(s, k.width, line.LineWidth()));
    line.SetHandleSize(ReadFloat(s, k.handleSize, line.HandleSize()));
    line.SetLineColor(ReadColour(s, k.colour, colourDefault));
    line.SetHandleColor(ReadColour(s, k.handleColour, line.HandleColor()));
}

void WriteKeys(QSettings& s, const TLookKeys& k, const TLine& line)
{
    s.setValue(QLatin1String(k.width), line.LineWidth());
    s.setValue(QLatin1String(k.handleSize), line.HandleSize());
    const QColor c = line.LineColor(), h = line.HandleColor();
    const float cv[3] = {float(c.redF()), float(c.greenF()), float(c.blueF())};
    const float hv[3] = {float(h.redF()), float(h.greenF()), float(h.blueF())};
    for (int i = 0; i < 3; ++i) {
        s.setValue(QLatin1String(k.colour[i]), cv[i]);
        s.setValue(QLatin1String(k.handleColour[i]), hv[i]);
    }
}

} // namespace line_settings

void ReadLineLook(QSettings& settings, TLine& line)
{
    using namespace line_settings;
    const std::uint32_t kind = line.GetType();
    // Rulers and traces read the line keys first: their own keys default to
    // those values (a ruler's colour to cyan, a trace's width to 2).
    ReadKeys(settings, kLineKeys, line, kind == TLine::kRulerKind ? QColor(Qt::red) : line.LineColor());
    if (kind == TLine::kRulerKind) {
        // Width, handle size and handle colour carry over from the first pass: LineHandleSize 6
        // without RulerHandleSize gives 6. The line colour does not, as its default here is cyan.
        ReadKeys(settings, kRulerKeys, line, QColor(Qt::cyan));
    } else if (kind == TLineTrace::kTraceKind) {
        // Must stand between the two passes. It discards the width read from LineWidth, so a
        // stored 5 there leaves a trace at 2 unless LineTraceLineWidth says otherwise.
        line.SetLineWidth(2.0f);
        ReadKeys(settings, kTraceKeys, line, line.LineColor());
    }
}

void WriteLineLook(QSettings& settings, const TLine& line)
{
    using namespace line_settings;
    const std::uint32_t kind = const_cast<TLine&>(line).GetType();
    // Saving a plain line also changes the defaults of rulers and traces that have no keys of
    // their own. Once a ruler has been saved, all its keys exist and the line keys no longer reach
    // it.
    WriteKeys(settings, kind == TLine::kRulerKind ? kRulerKeys : kind == TLineTrace::kTraceKind ? kTraceKeys : kLineKeys,
              line);
}
