#pragma once
// Atoms grouped by element and crystallographic site: within an element, an
// atom joins the element's current site when its label is the same (case
// counts) and its B is within 1e-4; otherwise it starts a new site. Unlabelled
// elements with several sites get the site numbers as the names shown; the
// atoms themselves are not relabelled.
#include <string>
#include <vector>

struct TAtom;

struct TSiteGroup {
    std::vector<int> atoms; // indices into the grouped atoms, in their order
    int element = 0;
    float b = 0.0f;
    std::string label;      // the label of the first atom
    std::string shownLabel; // what a view names the site by (label, or its number)
};

struct TSiteElementGroup {
    int element = 0;
    bool labelled = false;
    std::vector<TSiteGroup> sites;
};

std::vector<TSiteElementGroup> GroupAtomsBySite(const TAtom* atoms, int count);
