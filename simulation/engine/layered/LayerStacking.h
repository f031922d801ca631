#pragma once
// The stacking sequence of a layered specimen: which layer (phase grating)
// the beam meets at each slice, from the entrance surface on. Entries are
// 1-based layer numbers; an entry above the layer count (left behind by a
// deleted layer) names no layer and is skipped by every sum here.
//
// Pure functions on values, no Qt widgets; thicknesses in A, single
// precision as the layers hold them.
#include <vector>

#include <QString>

#include "crystal/model/LayFile.h"

namespace layer_stacking {

// "1,2,1": every entry, no separator after the last.
QString StackingText(const std::vector<int>& sequence);
// The short form the dialogs show: the first 15 entries, each followed by ","
// unless it is the last entry of the whole sequence.
QString StackingPreview(const std::vector<int>& sequence);

// The sequence text as a label shows it: a text of 15 characters or more is
// cut to its first 15 characters followed by "...".
QString StackingLabel(const QString& text);

// True when entry names a layer of the list.
bool NamesLayer(const TLayerList& list, int entry);
// Sum, in sequence order, of the thickness of the layer each entry names.
float StackThickness(const TLayerList& list, const std::vector<int>& sequence);

// The numbers of a comma-separated text that name a layer, in text order;
// pieces that are not numbers read as 0 and are left out with the others.
std::vector<int> ParseStacking(const QString& text, const TLayerList& list);

// The result files hold at most this many slices, one per stacking entry.
constexpr int kMaxStackEntries = 32767;
// The message for an edit that would make the stack deeper than that.
QString StackTooDeepMessage();

// Whole layers of `layerThickness` that fit into `amount`, counted as the
// single-precision sum of the layers reaches it. A layer of 0 A or less
// would never fill any amount, and more than `room` copies (an infinite
// amount among them) do not fit the stack: false with a message.
bool CopiesThatFit(float layerThickness, float amount, int room, int& copies, QString& error);
// Appends whole copies of layer `layer` filling `amount` A.
bool Deposit(std::vector<int>& sequence, const TLayerList& list, int layer, float amount, QString& error);
// Puts whole copies of `layer` filling `amount` below the entry whose span
// holds `depth` (at the bottom for depth = total).
bool Insert(std::vector<int>& sequence, const TLayerList& list, int layer, float depth, float amount,
            QString& error);
// Appends `times` further copies of the whole sequence (nothing for times <= 0).
void Repeat(std::vector<int>& sequence, int times);
// True when `times` further copies keep the stack within kMaxStackEntries.
bool RepeatFits(const std::vector<int>& sequence, int times);

// True when the results computed for `before` are no longer those of `after`:
// any entry differs (the whole sequence is compared) or the stack thickness does.
bool StackingChanged(const TLayerList& list, const std::vector<int>& before, float thicknessBefore,
                     const std::vector<int>& after);

} // namespace layer_stacking
