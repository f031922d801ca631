#pragma once
// Planes and volumes of an HDF5 data set as pixel blocks, and the
// calibration an EMD group stores in its dimension data sets.
#include "fileformats/common/TImageFileData.h"
#include "fileformats/hdf/HDFFileModel.h"

struct EMDDatagroup {
    QString name;                // the group's path
    int rank = 0;
    std::vector<float> steps;    // pixel step per dimension
    QStringList names;           // "x", "y", "complex", ...
    std::vector<int> unitCodes;  // 9 = not read yet, else 0 pixels, 1 Angstrom, 2 nm
};

// What the data selector says: 1-based positions of each dimension and the
// "select all" (or "join" for a dimension named "complex") boxes.
struct THDFSelection {
    std::vector<int> position;
    std::vector<bool> checked;
};

// Index of the dimension named "complex" (any case), or -1.
int EMDComplexIndex(const EMDDatagroup* group);
// Pixel steps and unit of the dimensions named "x" and "y" (any case); the
// unit of whichever comes later. Defaults 1, 1 and 0 (pixels).
void EMDCalibration(const EMDDatagroup* group, double& xStep, double& yStep, int& unit);
// The first further dimension (2 and up) whose box is checked and whose size
// exceeds 1, or -1: loading reads a volume over it unless it is the
// dimension joined as complex.
int HDFVolumeDimension(const std::vector<hsize_t>& dims, const THDFSelection& selection);

// Pixel data type of an HDF5 element type (0 when not turned into pixels).
int HDFPixelType(const H5::DataType& type);

// The dimension vector (first plane) of a data set as doubles; with maxValues > 0 a
// one-dimensional set gives at most its first maxValues entries (a calibration needs
// two, however long the file says the axis is).
bool ReadDimensionVector(HDFFileRecord& record, const QString& path, std::vector<double>& values, QString& error,
                         hsize_t maxValues = 0);
// Reads the EMD dimensions of the group holding `dataset` into `group` once.
void ReadEMDDimensions(HDFFileRecord& record, HDFDatasetObject& dataset, EMDDatagroup& group);

// The plane the selection picks (dimension 0 along x, 1 along y); with
// `joinComplexIndex` >= 0, index 0 and 1 of that dimension give a complex plane.
bool ReadHDFPlane(HDFFileRecord& record, const QString& dataset, const THDFSelection& selection,
                  int joinComplexIndex, TImageFileData& out, QString& error);
// What loading gives: a volume over the first checked further dimension of
// size above 1 (all checked ones, lowest fastest), else the plane; EMD
// calibration applied when `group` is given.
bool ReadHDFSelectedDataset(HDFFileRecord& record, HDFDatasetObject& dataset, const THDFSelection& selection,
                            EMDDatagroup* group, TImageFileData& out, QString& error);
