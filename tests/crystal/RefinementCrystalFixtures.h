#pragma once
// Source crystals for the refinement crystal's tests: a cell holding exactly
// the given unit-cell atoms.
#include <cmath>
#include <memory>
#include <vector>

#include "crystal/model/TCrystal.h"

namespace refinement_crystal_fixtures {

struct SiteLine {
    int z;
    double x, y, zf, b;
    const char* label = "";
};

// A crystal of the given cell (angles in degrees) holding exactly these unit-cell atoms.
inline std::unique_ptr<TCrystal> SourceCrystal(double a, double b, double c, double al, double be, double ga,
                                               const std::vector<SiteLine>& sites)
{
    auto x = std::make_unique<TCrystal>();
    x->a = a;
    x->b = b;
    x->c = c;
    x->alpha = al * M_PI / 180;
    x->beta = be * M_PI / 180;
    x->gamma = ga * M_PI / 180;
    delete[] x->atoms;
    x->atoms = new TAtom[std::max<size_t>(1, sites.size())];
    x->atomCount = int(sites.size());
    for (size_t i = 0; i < sites.size(); ++i) {
        TAtom& t = x->atoms[i];
        t.SetElement(sites[i].z);
        t.ApplyElementTables();
        t.x = sites[i].x;
        t.y = sites[i].y;
        t.z = sites[i].zf;
        t.b = sites[i].b;
        t.occupancy = 1.0;
        t.state = 0;
        t.SetLabel(sites[i].label);
    }
    return x;
}

} // namespace refinement_crystal_fixtures
