#pragma once
// The choices of one motif-averaging run: which image is averaged, at which
// peaks and over which lattice, in which mode (a template of fixed size on
// each peak, or whole unit cells), the sizes of the results and whether a
// standard-deviation image is made too. Made on the stack of the command
// that runs the averaging, filled by the motif dialog, read by the averaging
// routines. Owns only the nodes of its window list.
#include <QString>
#include <cstdint>

#include "core/PointerLists.h"

class TImageWindow;
class TObject;

struct TExtractMotifRecord {
    TExtractMotifRecord() = default;
    TExtractMotifRecord(const TExtractMotifRecord&) = delete;
    TExtractMotifRecord& operator=(const TExtractMotifRecord&) = delete;
    ~TExtractMotifRecord() { windowList.Clear(); }

    std::int32_t mode = 0; // 0 a template on each peak, 1 unit cells
    TImageWindow* templateWindow = nullptr; // not owned
    TImageWindow* dataWindow = nullptr;     // not owned
    bool overrideTemplateSize = false;
    bool templateSigma = false;
    std::int16_t templateWidth = 36;
    std::int16_t templateHeight = 36;
    bool cellSigma = false;
    bool resample = true;
    float floatTemplateWidth = 36.0f;
    float floatTemplateHeight = 36.0f;
    std::int16_t resampledWidth = 36;
    std::int16_t resampledHeight = 36;
    std::int16_t cellsAcross = 1;
    std::int16_t cellsDown = 1;
    bool latticePeaksOnly = false;
    bool complex = false;
    TObject* peakList = nullptr; // kind 'pkLs', owned by its window
    TObject* lattice = nullptr;  // kind 'latt', owned by its window
    TDoublyLinkedList windowList; // of TImageWindow*, the dialog's choosers in order
};

// A size field's text as the record stores it: a decimal whole number, 0
// when the text is not one; kept within 0 .. 32767 so that a large entry
// does not wrap to a negative size.
std::int16_t MotifSizeFromText(const QString& text);

// The windows the motif dialog offers (image kind 'imag', in opening order)
// go into the window list, and the template size is preset: the size of the
// first offered image whose name contains "template" (any case), else the
// size of the parent window's current selection (truncated), else of the
// parent's image. Without a lattice the mode becomes 0.
void PresetMotifRecord(TExtractMotifRecord& record, TImageWindow* parent);
