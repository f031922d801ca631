/*
 * Splits an atom list into elements, in order of first appearance, and each element into sites; a
 * null list or a count of zero gives no groups.
 */
#include "crystal/model/SiteGroups.h"

#include <cmath>
#include <cstring>

#include "crystal/model/TAtom.h"

namespace {

TSiteGroup NewSite(const TAtom& a, int index)
{
    TSiteGroup s;
    s.atoms.push_back(index);
    s.element = a.atomicNumber;
    s.b = float(a.b);
    s.label.assign(a.label, strnlen(a.label, TAtom::kLabelSize));
    s.shownLabel = s.label;
    return s;
}

} // namespace

std::vector<TSiteElementGroup> GroupAtomsBySite(const TAtom* atoms, int count)
{
    std::vector<TSiteElementGroup> groups;
    for (int i = 0; atoms && i < count; ++i) {
        const TAtom& a = atoms[i];
        const std::string label(a.label, strnlen(a.label, TAtom::kLabelSize));
        TSiteElementGroup* group = nullptr;
        for (auto& g : groups)
            if (g.element == a.atomicNumber) {
                group = &g;
                break;
            }
        if (!group) {
            groups.push_back(TSiteElementGroup{a.atomicNumber, !label.empty(), {NewSite(a, i)}});
            continue;
        }
        if (!label.empty())
            group->labelled = true;
        // Only the element's latest site is tried, so labels A, B, A give three sites, while atoms
        // of other elements in between do not matter. B is compared with the site's first atom, so
        // small steps cannot add up within a site.
        TSiteGroup& current = group->sites.back();
        if (label == current.label && std::fabs(float(a.b) - current.b) < 0.0001f)
            current.atoms.push_back(i);
        else
            group->sites.push_back(NewSite(a, i));
    }
    for (auto& g : groups)
        if (!g.labelled && g.sites.size() > 1)
            for (std::size_t k = 0; k < g.sites.size(); ++k)
                g.sites[k].shownLabel = std::to_string(k + 1);
    return groups;
}
