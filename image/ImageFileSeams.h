#pragma once
// Where the image reaches the file writers, which live in a module built on
// top of it. The file-format layer installs them; until then every writing
// call refuses with an alert.
#include <QString>

class TImage;

struct TImageFileWriters {
    bool (*writeFile)(TImage& image, const QString& path, int format, bool adopt) = nullptr;
    bool (*save)(TImage& image) = nullptr;
    bool (*saveAs)(TImage& image) = nullptr;
    bool (*saveInFormat)(TImage& image, const QString& path, int pixelDataType, bool swapBytes, int kind) = nullptr;
    bool (*saveAsMRC)(TImage& image, const QString& path) = nullptr;
    bool (*writeSimulationOutput)(TImage& image, const QString& path, int format) = nullptr;
};

void SetImageFileWriters(const TImageFileWriters& writers);
const TImageFileWriters& ImageFileWriters();
