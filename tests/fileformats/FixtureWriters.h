#pragma once
// Small writers of DM3, DM4 and SER files, made from the format
// descriptions, for cases no real file shows.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace fixtures {

struct DMImage {
    int width = 2, height = 2, depth = 1;
    int dataType = 2;               // DM data type
    QByteArray data;                // pixel bytes, little-endian
    float scale = 1.0f, yScale = 1.0f, origin = 0.0f;
    QString units;                  // "" leaves the unit out
};

// A data tag beside the ImageList: its type words and value bytes as stored.
struct DMTag {
    QByteArray name;
    std::vector<std::int64_t> types;
    QByteArray value;
};

// A file whose ImageList holds the images in order, followed by `tags`.
QByteArray MakeDMFile(int version, const std::vector<DMImage>& images, const std::vector<DMTag>& tags = {});

struct SERElement {
    int width = 2, height = 2;
    int dataType = 7;               // SER element type
    QByteArray data;
    double deltaX = 1e-9, deltaY = 1e-9;
    double calOffset = 0.0;         // spectra
    int calElement = 0;
};

// A version-0x0210 (or 0x0220 with `wide`) file of 2-D elements or spectra.
// The offset tables follow the data, or with `tablesFirst` precede it (as the
// acquisition program writes them), so that a cut file keeps its tables.
QByteArray MakeSERFile(const std::vector<SERElement>& elements, int tableEntries, bool spectra = false,
                       bool wide = false, int tagType = 0x4152, bool tablesFirst = false);

bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray Floats(const std::vector<float>& v);

} // namespace fixtures
