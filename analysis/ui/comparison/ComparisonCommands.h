#pragma once
// The Quantitative menu's commands around the experimental image: loading
// it (and its standard-deviation image), making the front image the
// experimental one, comparing it with every image, exit-wave amplitude or
// phase of the front simulation, and comparing two images. Results are
// shown in result tables (thickness rows, focus columns); the
// difference-image method also shows the residuals in a difference map.
#include <memory>
#include <vector>

#include <QString>

class TImage;
class TResultTable;
class TSimulation;
struct TComparisonSettings;

// Each command answers whether it did anything; failures were shown.
bool LoadExperimentalImage();
bool LoadSigmaImage();
// A copy of the front image window's image becomes the experimental image
// ("Experiment-" + its name); without a front image window the register
// is emptied.
bool UseFrontImageAsExperimentalImage();

// Whether a comparison with a simulation can start: an experimental image
// and a front simulation window holding a simulation that is not calculating.
bool CanCompareWithSimulation();
void DoCompareImageWithSimulation();
// kind 0 amplitude, 1 phase.
void DoCompareWavesWithSimulation(int kind);
void DoCompareTwoImages();

// The result image in a result table (a shift table for the amplitudes-only
// Fourier coefficient with the shift estimate), named after the method, its
// columns titled with the focus values (one empty title when single) and
// rows with the thicknesses, the best and the good cells marked. The table
// owns the image and is shown.
TResultTable* ShowComparisonTable(std::unique_ptr<TImage> result, const TComparisonSettings& settings,
                                  const std::vector<float>& focusValues, const std::vector<float>& thicknesses,
                                  bool singleColumn);
// The same for one figure: column 1 titled by the method, row 1 empty.
TResultTable* ShowComparisonValue(std::unique_ptr<TImage> result, const TComparisonSettings& settings);
