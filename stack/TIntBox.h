#pragma once
// A box of voxels: columns x0 .. x1-1, rows y0 .. y1-1, planes z0 .. z1-1.

struct TIntBox {
    int x0 = 0;
    int y0 = 0;
    int z0 = 0;
    int x1 = 0;
    int y1 = 0;
    int z1 = 0;
};

inline void SetIntBox(TIntBox* box, int x0, int y0, int z0, int x1, int y1, int z1)
{
    *box = TIntBox{x0, y0, z0, x1, y1, z1};
}
