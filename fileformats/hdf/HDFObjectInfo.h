#pragma once
// The metadata texts of the HDF file inspector: a group with its attributes,
// a data set with its type, shape, compound members and attributes, and one
// attribute. Failures to open an object go to the log.
#include "fileformats/hdf/HDFFileModel.h"

struct HDFDatasetShape {
    int typeClass = -1;  // H5T_class_t
    size_t size = 0;     // bytes per element
    bool sign = false;
    std::vector<hsize_t> dims;
};

// The extent of a simple data space; empty for a scalar space or a rank the
// library does not allow.
std::vector<hsize_t> HDFSpaceDims(const H5::DataSpace& space);

// The extent of a data set of the open file. False when it cannot be opened
// ("Unable to open Dataset %s\n" to the log).
bool HDFDatasetDims(HDFFileRecord& record, const QString& path, std::vector<hsize_t>& dims);

// "Group: %s\n", its size (`groupSize`: members shown under it), the number of
// attributes and each attribute's text. False when the group cannot be opened
// ("Unable top open Group %s\n" to the log).
bool HDFGroupInfoText(HDFFileRecord& record, const QString& path, int groupSize, QString& text);

// "Dataset: %s\n", type and dimension text, compound members, attributes.
// Stores the rank, creates the selection (all 1) and rewrites the attribute
// pairs of the data set's record. False when the data set cannot be opened
// ("Unable to open Dataset %s\n" to the log); `dataset` is null when no
// record has the path.
bool HDFDatasetInfoText(HDFFileRecord& record, const QString& path, QString& text, HDFDatasetShape& shape,
                        HDFDatasetObject*& dataset);

// "Attribute : %s\n" and the attribute's text, opened on its owner.
bool HDFAttributeInfoText(HDFFileRecord& record, const QString& attribute, const QString& ownerPath, QString& text);

// The label of a data set's plane: its "name" attribute value, a blank and its
// "units" value without "_" (from the attribute pairs; empty when none).
QString HDFPlaneLabel(const HDFDatasetObject& dataset);
