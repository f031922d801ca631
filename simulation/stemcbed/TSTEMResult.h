#pragma once
// What a finished scanning calculation hands to the window layer: images
// (area scans per thickness, line-scan profiles), stacks (ring-resolved
// images, probe propagation, the inputs when asked for) and the run's
// log lines. Arrays are real unless said otherwise.
#include <vector>

#include <QString>

#include "image/TArray.h"

struct TSTEMResultImage {
    TArray array{1, 1, TArray::kReal};
    QString name;
    double width = 0, height = 0;  // extent (A); 0 leaves pixels
    float cellAngle = 90.0f;
    int oversample = 1;            // applied when shown
};

struct TSTEMResultStack {
    QString name;
    std::vector<TSTEMResultImage> sections;
};

struct TSTEMResult {
    std::vector<TSTEMResultImage> images;
    std::vector<TSTEMResultStack> stacks;
    QString note;  // shown after the results (e.g. a stop)
};
