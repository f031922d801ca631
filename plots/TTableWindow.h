#pragma once
// The table an image of display type "table" opens in: 60-pixel columns and
// 16-pixel rows.
#include "plots/TTable.h"

class TTableWindow : public TTable {
public:
    static constexpr int kColumnWidth = 60;
    static constexpr int kRowHeight = 16;

    explicit TTableWindow(TImage* image) : TTable(image, kColumnWidth, kRowHeight) {}
};
