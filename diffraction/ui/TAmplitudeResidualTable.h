#pragma once
// "R-val": one amplitude residual per plane-group setting, rows titled by the
// groups' symbols; "-" where the lattice does not fit the group (residual -1).
#include <vector>

#include "plots/TTable.h"

class TArray;

class TAmplitudeResidualTable : public TTable {
    Q_OBJECT
public:
    // A real array of width 1 and height 22 (row n - 1: plane group n).
    explicit TAmplitudeResidualTable(const TArray& residuals);
    float Residual(int planeGroup) const { return fResiduals[std::size_t(planeGroup - 1)]; }

private:
    std::vector<float> fResiduals;
};
