#pragma once
// One unit cell outlined over a motif image: four red lines P1-P2, P2-P3,
// P4-P3 and P1-P4 between the corners (image pixels). The outline owns its
// lines; attaching it to a view or window attaches them.
#include <array>
#include <memory>

#include "core/TObject.h"

class TLine;

class TUnitCellOutline : public TObject {
public:
    TUnitCellOutline(const double p1[2], const double p2[2], const double p3[2], const double p4[2]);
    ~TUnitCellOutline() override;
    void Draw(QPainter* painter) override;
    void SetWindow(TObjectHost* window) override;
    void SetDrawingArea(TObjectHost* area) override;
    TLine* Side(int i) const { return fLines[std::size_t(i)].get(); }

private:
    std::array<std::unique_ptr<TLine>, 4> fLines;
};
