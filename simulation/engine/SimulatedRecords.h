#pragma once
// Name records of simulated pictures. The kind code tells the display code
// and the live recalculation what a picture is (LiveImage.h lists the codes);
// index, thickness (A) and focus (A) say which result of the series it shows.
#include "core/TObjectInfo.h"

// A diffractogram of the series (the creator names it).
class TDiffractoGramInfo : public TObjectInfo {
public:
    TDiffractoGramInfo(const char* name, int index, float thickness);
    int index = 0;
    float thickness = 0;
};

// A projected potential: "Projected Potential".
class TPotentialInfo : public TObjectInfo {
public:
    TPotentialInfo(int index, float value);
    void PrintToLog() override;  // the name, then the image control window follows the image
    int index = 0;
    float value = 0;
};

// An exit wave at a thickness (the creator names it).
class TExitWaveInfo : public TObjectInfo {
public:
    TExitWaveInfo(const char* name, int index, float thickness);
    void PrintToLog() override;
    int index = 0;
    float thickness = 0;
};

// Image n (1-based) of the series: "Image # n F = fA T = tA".
class TImageInfo : public TObjectInfo {
public:
    TImageInfo(int index, float thickness, float focus);
    int index = 0;
    float thickness = 0;
    float focus = 0;
};

// A weak-phase-object image (kind 0; the calculation names it).
class TWPOObjectInfo : public TObjectInfo {
public:
    explicit TWPOObjectInfo(const char* name);
    void PrintToLog() override;
};
