/*
 * Builds one weight array for an image from the masks in a display list. CombinedMask runs the two
 * steps in order: the list is walked from its tail node along newer, and each mask makes an array
 * for the image; the arrays are then moved into one slot per kind and merged there. An array that
 * came back null stays in the collected vector and is dropped in the merge.
 */
#include "overlays/masks/MaskCombination.h"

#include "core/TDisplayObjectList.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/TMask.h"

std::vector<TMaskWeights> CollectMaskWeights(const TDisplayObjectList* objects, const TImage& image)
{
    std::vector<TMaskWeights> out;
    if (!objects)
        return out;
    for (auto* node = objects->GetTailNode(); node; node = node->newer) {
        TObject* object = node->object;
        if (!object || object->GetType() != TMask::kMaskKind)
            continue;
        auto* mask = dynamic_cast<TMask*>(object);
        if (!mask)
            continue;
        TMaskWeights w;
        w.kind = mask->GetMaskKind();
        w.weights = mask->CreateMaskArray(image);
        out.push_back(std::move(w));
    }
    return out;
}

std::unique_ptr<TArray> CombineMaskWeights(std::vector<TMaskWeights> masks, int width, int height)
{
    std::unique_ptr<TArray> sums[5];
    int used = 0;
    for (TMaskWeights& m : masks) {
        // A mask array of another size or kind cannot weight this image.
        if (!m.weights || !m.weights->HasData() || m.weights->Width() != width || m.weights->Height() != height
            || m.weights->IsComplex() || m.kind < 0 || m.kind > 4)
            continue;
        ++used;
        if (!sums[m.kind])
            sums[m.kind] = std::move(m.weights);
        else
            *sums[m.kind] += *m.weights;
    }
    if (used == 0)
        return nullptr;
    // One usable array means one filled slot, which is handed over unclamped.
    if (used == 1)
        for (auto& s : sums)
            if (s)
                return std::move(s);
    // The lattice slot must be emptied after the union: a pixel with spot 1 and lattice 0 sums to
    // 1, but a later minimum with the lattice would block it.
    if (sums[TMask::kSpot] && sums[TMask::kLattice]) {
        *sums[TMask::kSpot] += *sums[TMask::kLattice];
        sums[TMask::kLattice].reset();
    }
    auto combined = std::make_unique<TArray>(width, height, TArray::kReal);
    if (!combined->HasData())
        return nullptr;
    *combined = 1.0f;
    for (int kind : {TMask::kSpot, TMask::kLattice, TMask::kWedge, TMask::kCircle, TMask::kLine})
        if (sums[kind])
            combined->ElementwiseMinimum(*sums[kind]);
    return combined;
}

std::unique_ptr<TArray> CombinedMask(const TDisplayObjectList* objects, const TImage& image)
{
    return CombineMaskWeights(CollectMaskWeights(objects, image), image.Width(), image.Height());
}
