// Atoms grouped by element and site: label and B decide a site, numbers name
// the sites of unlabelled elements in the view while the atoms keep their labels.
#include "crystal/model/SiteGroups.h"
#include "crystal/model/TAtom.h"

#include <gtest/gtest.h>

#include <vector>

namespace site_groups_test {

struct SiteAtom {
    int z;
    const char* label;
    double b;
};

std::vector<TAtom> MakeSiteAtoms(const std::vector<SiteAtom>& wanted)
{
    std::vector<TAtom> atoms(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        atoms[i].SetElement(wanted[i].z);
        atoms[i].SetLabel(wanted[i].label);
        atoms[i].b = wanted[i].b;
    }
    return atoms;
}

struct SiteCase {
    const char* what;
    std::vector<SiteAtom> atoms;
    // per element group: the shown names of its sites
    std::vector<std::vector<std::string>> shown;
};

TEST(SiteGroups, LabelsAndTemperatureFactorsDecideTheSites)
{
    const SiteCase cases[] = {
        {"Si, O(B 0.5), O(B 0.8)", {{14, "", 0.5}, {8, "", 0.5}, {8, "", 0.8}}, {{""}, {"1", "2"}}},
        {"labels compare with case", {{8, "O1", 0.5}, {8, "o1", 0.5}}, {{"O1", "o1"}}},
        {"B within 1e-4 shares a site", {{8, "a", 0.5}, {8, "a", 0.50005}}, {{"a"}}},
        {"B 2e-4 apart splits", {{8, "a", 0.5}, {8, "a", 0.5002}}, {{"a", "a"}}},
        {"interleaved labels make new sites", {{8, "A", 0.5}, {8, "B", 0.5}, {8, "A", 0.5}}, {{"A", "B", "A"}}},
    };
    for (const SiteCase& k : cases) {
        std::vector<TAtom> atoms = MakeSiteAtoms(k.atoms);
        const auto groups = GroupAtomsBySite(atoms.data(), int(atoms.size()));
        ASSERT_EQ(groups.size(), k.shown.size()) << k.what;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<std::string> names;
            for (const auto& s : groups[g].sites)
                names.push_back(s.shownLabel);
            EXPECT_EQ(names, k.shown[g]) << k.what;
        }
        // The atoms keep the labels they had.
        for (std::size_t i = 0; i < atoms.size(); ++i)
            EXPECT_STREQ(atoms[i].label, k.atoms[i].label) << k.what;
    }
    EXPECT_TRUE(GroupAtomsBySite(nullptr, 0).empty());
}

} // namespace site_groups_test
