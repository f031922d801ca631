#pragma once
// A Fourier mask drawn over an image (kind 'mask'). Each kind builds a real
// weight array of the image's size; masks tell their listeners with 'cMsk'
// when they were made or changed.
#include <cstdint>
#include <memory>

#include "core/TCommander.h"
#include "core/TObject.h"

class TArray;
class TImage;

class TMask : public TObject, public TCommander {
public:
    static constexpr std::uint32_t kMaskKind = 'mask';
    static constexpr std::uint32_t kChangedCode = 'cMsk';
    enum MaskKind : int { kCircle = 0, kSpot = 1, kLattice = 2, kWedge = 3, kLine = 4 };

    explicit TMask(MaskKind kind);
    MaskKind GetMaskKind() const { return fMaskKind; }

    // A new real array of the image's size holding the weights (0 to 1).
    virtual std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const = 0;

    // Sends 'cMsk' (no data) to the listeners.
    void NotifyChanged();

private:
    MaskKind fMaskKind;
};
