#pragma once
// The question Save Structure File As asks before writing slice files: how
// many slices along c, and the base path of the files. The window layer
// installs the dialogs (crystal/ui/CrystalWindowSeams.h); without them the
// command does nothing.
#include <QString>

struct TSliceExportRequest {
    double cellC = 0;      // Å
    int defaultCount = 1;
    int maxCount = 1;
    QString startPath;     // folder and name prefix offered first
};

struct TSliceExportAnswer {
    int count = 1;
    QString basePath;
};

// True with the answer filled when the user confirmed.
using TSliceExportQuestion = bool (*)(const TSliceExportRequest& request, TSliceExportAnswer* answer);
void SetSliceExportQuestion(TSliceExportQuestion question);
TSliceExportQuestion SliceExportQuestion();
