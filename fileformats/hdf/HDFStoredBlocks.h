#pragma once
// Where a data set's values lie in its file, checked before they are read.
// The HDF5 library believes the sizes a file gives: a block of a chunked data
// set stored shorter than its chunk is read past the end of the library's own
// buffer (a damaged EMD file showed it). So every stored block a read touches
// is checked against its chunk and the end of the file first. Only those
// blocks are looked up: a valid file pays a few index look-ups per plane.
// Values kept in other files (external storage, virtual data sets) are
// refused: a file must not make the program read the files it names.
#include "fileformats/hdf/HDFFileModel.h"

#include <QString>
#include <set>
#include <vector>

class THDFStoredBlockCheck {
public:
    // `dataset` is open on `record`'s file and named `name` there; both outlive the check.
    THDFStoredBlockCheck(HDFFileRecord& record, const QString& name, hid_t dataset);

    // True when the blocks holding the plane at `start` (dimensions 0 and 1
    // whole over `dims`, the others at their start) lie in the file with the
    // sizes their layout takes; false with a message naming file and data set.
    bool PlaneFits(const std::vector<hsize_t>& dims, const std::vector<hsize_t>& start, QString& error);

private:
    QString Damaged(const QString& what) const;
    bool ReadLayout(QString& error);
    bool BlockFits(const std::vector<hsize_t>& offset, QString& error);

    HDFFileRecord& fRecord;
    QString fName;
    hid_t fDataset;
    bool fLayoutRead = false;
    bool fLayoutFits = false;
    QString fLayoutError;
    H5D_layout_t fLayout = H5D_LAYOUT_ERROR;
    hsize_t fFileSize = 0;
    std::vector<hsize_t> fChunk;  // chunk sizes per dimension
    hsize_t fChunkBytes = 0;      // bytes an unfiltered block takes
    unsigned fAllFilters = 0;     // a filter-mask bit for each filter of the set
    std::set<std::vector<hsize_t>> fChecked;  // chunk offsets looked up already
};
