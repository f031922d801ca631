#pragma once
// The image window's "Back Propagation Tomography..." ('BprT') opens the
// tomography window the tomography layer installs here: on the volume of a
// section, or on a wave (the window makes its own copy). Without an opener
// the item stays disabled.
class TImage;
class TImage3D;

struct TBackPropagationOpener {
    void (*onVolume)(TImage3D* volume) = nullptr;
    void (*onWave)(const TImage& wave) = nullptr;
};
void SetBackPropagationOpener(const TBackPropagationOpener& opener);
const TBackPropagationOpener& BackPropagationOpener();
