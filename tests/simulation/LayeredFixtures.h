#pragma once
// Layered documents for the tests: potential files written here as layers and
// a ".lay" stacking them, opened as a document.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "crystal/model/LayFile.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/TArray.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulationDocument.h"

namespace layered_fixtures {

// A one-record potential file of n x n pixels, a = b = cell, g-max 2 1/A,
// pixel (x, y) = value(x, y).
inline void WriteLayer(const QString& path, int n, float cell, const std::function<float(int, int)>& value)
{
    TResultFileHeader header;
    header.width = header.height = n;
    header.a = header.b = cell;
    header.gMax = 2.0f;
    TArray v(n, n, TArray::kReal);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            v.At(x, y)[0] = value(x, y);
    v.ResetCaches();
    QFile file(path);
    QString error;
    ASSERT_TRUE(CreateResultFile(file, header, error) && AppendResultItem(file, v, error)) << error.toStdString();
}

inline void WriteFlatLayer(const QString& path, int n, float cell, float value)
{
    WriteLayer(path, n, cell, [value](int, int) { return value; });
}

struct TLayerSpec {
    QString file;  // in the test's folder
    float thickness;
};

// A ".lay" in dir of the given layers and stacking, a = b = cell, c = 3 A,
// g-max 2 1/A, opened as a document (null, with a failed expectation, when it
// does not open).
inline std::unique_ptr<TSimulationDocument> OpenStack(const QTemporaryDir& dir, float cell,
                                                      const std::vector<TLayerSpec>& layers,
                                                      const std::vector<int>& stacking)
{
    TStructureFileRecord rec(true);
    rec.a = rec.b = cell;
    rec.c = 3.0f;
    rec.gMax = 2.0f;
    for (const TLayerSpec& layer : layers)
        rec.layers->layers.push_back(TLayer{dir.filePath(layer.file).toLatin1(), layer.thickness, {}});
    rec.layers->stacking = stacking;
    QString path = dir.filePath("stack.lay");
    if (!WriteLayFile(path, rec))
        return nullptr;
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    EXPECT_TRUE(doc) << error.toStdString();
    return doc;
}

} // namespace layered_fixtures
