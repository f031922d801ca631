#pragma once
// The image window's "Reconstruct Potential From Exit Wave..." ('RcnP') hands
// a copy of its complex image (the part under the selection rectangle when
// there is one) to the potential reconstruction the reconstruction layer
// installs here, which owns the copy from then on. Without one, or while
// it is busy, the item stays disabled.
#include <functional>
#include <memory>

class TImage;

struct TPotentialReconstructor {
    std::function<void(std::unique_ptr<TImage> exitWave)> run;
    std::function<bool()> busy;
};
void SetPotentialReconstructor(TPotentialReconstructor reconstructor);
