/*
 * Checks the place and size of a data set's stored values against the file before a plane is read.
 * The first PlaneFits call reads the layout and keeps its verdict, message, chunk sizes and filter
 * bits in the members. Compact and contiguous sets are settled by that step alone. For chunked
 * sets each call goes on to work out the chunks the plane crosses, and BlockFits looks up those
 * whose offsets were not met before.
 */
#include "fileformats/hdf/HDFStoredBlocks.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// a * b, or false when it does not fit in 64 bits.
bool MultiplyFits(hsize_t a, hsize_t b, hsize_t& product)
{
    // Dividing the limit avoids forming a product that would wrap around. A zero factor fits, with
    // product 0.
    if (b != 0 && a > std::numeric_limits<hsize_t>::max() / b)
        return false;
    product = a * b;
    return true;
}

// True when [at, at + size) lies inside a file of `fileSize` bytes.
bool InFile(haddr_t at, hsize_t size, hsize_t fileSize)
{
    // The first test keeps the subtraction from going below zero, and at + size is never formed
    // since it could wrap. In a file of 100 bytes, 10 bytes at 90 fit and 11 do not.
    return at <= fileSize && size <= fileSize - at;
}

} // namespace

THDFStoredBlockCheck::THDFStoredBlockCheck(HDFFileRecord& record, const QString& name, hid_t dataset)
    : fRecord(record), fName(name), fDataset(dataset)
{
}

QString THDFStoredBlockCheck::Damaged(const QString& what) const
{
    return QStringLiteral("The file %1 is damaged: data set %2 %3").arg(QFileInfo(fRecord.path).fileName(), fName, what);
}

bool THDFStoredBlockCheck::PlaneFits(const std::vector<hsize_t>& dims, const std::vector<hsize_t>& start,
                                     QString& error)
{
    if (!fLayoutRead) {
        // Set before reading, so a layout that was refused is not read again; later calls repeat
        // the stored message.
        fLayoutRead = true;
        fLayoutFits = ReadLayout(fLayoutError);
    }
    if (!fLayoutFits) {
        error = fLayoutError;
        return false;
    }
    if (fLayout != H5D_CHUNKED)
        return true;
    const int rank = int(std::min(dims.size(), fChunk.size()));
    if (rank < 1 || start.size() < size_t(rank)) {
        error = Damaged(QStringLiteral("has a shape that differs from its chunks'"));
        return false;
    }
    const int whole = std::min(rank, 2);
    std::vector<hsize_t> offset(size_t(rank), 0);
    // Whole division rounds down to the start of the chunk holding the position: 37 with chunks of
    // 16 gives 32. These offsets stay fixed while the first two dimensions are walked.
    for (int d = whole; d < rank; ++d)
        offset[size_t(d)] = start[size_t(d)] / fChunk[size_t(d)] * fChunk[size_t(d)];
    // Rounded up so that a partly used last chunk counts: 100 values in chunks of 32 need (100 +
    // 31) / 32 = 4, at offsets 0, 32, 64 and 96.
    const hsize_t n0 = (dims[0] + fChunk[0] - 1) / fChunk[0];
    const hsize_t n1 = whole > 1 ? (dims[1] + fChunk[1] - 1) / fChunk[1] : 1;
    for (hsize_t i0 = 0; i0 < n0; ++i0)
        for (hsize_t i1 = 0; i1 < n1; ++i1) {
            offset[0] = i0 * fChunk[0];
            if (whole > 1)
                offset[1] = i1 * fChunk[1];
            if (fChecked.insert(offset).second && !BlockFits(offset, error))
                return false;
        }
    return true;
}

bool THDFStoredBlockCheck::ReadLayout(QString& error)
{
    hsize_t fileSize = 0;
    if (!fRecord.file || H5Fget_filesize(fRecord.file->getId(), &fileSize) < 0) {
        error = QStringLiteral("The size of the file %1 could not be read").arg(QFileInfo(fRecord.path).fileName());
        return false;
    }
    fFileSize = fileSize;
    // These are plain library ids. Failures below only clear ok instead of returning, so the
    // single exit closes whichever ids were opened.
    const hid_t plist = H5Dget_create_plist(fDataset);
    const hid_t type = H5Dget_type(fDataset);
    const hid_t space = H5Dget_space(fDataset);
    bool ok = plist >= 0 && type >= 0 && space >= 0;
    bool otherFiles = false;
    QString what = QStringLiteral("has a storage layout that cannot be read");
    hsize_t valueBytes = 0;
    size_t elementBytes = 0;
    if (ok) {
        fLayout = H5Pget_layout(plist);
        const hssize_t points = H5Sget_simple_extent_npoints(space);
        elementBytes = H5Tget_size(type);
        ok = points >= 0 && elementBytes > 0 && MultiplyFits(hsize_t(points), elementBytes, valueBytes);
        // Kept apart from ok because this refusal has its own message; clearing ok afterwards
        // skips the layout branches.
        otherFiles = ok && (H5Pget_external_count(plist) != 0 || fLayout == H5D_VIRTUAL);
        ok = ok && !otherFiles;
    }
    if (ok && fLayout == H5D_COMPACT) {
        ok = H5Dget_storage_size(fDataset) == valueBytes;
        what = QStringLiteral("stores another number of values than its shape holds");
    } else if (ok && fLayout == H5D_CONTIGUOUS) {
        // An address the library does not know: never written, it gives the fill value.
        const haddr_t at = H5Dget_offset(fDataset);
        ok = at == HADDR_UNDEF || (H5Dget_storage_size(fDataset) >= valueBytes && InFile(at, valueBytes, fFileSize));
        what = QStringLiteral("has values past the end of the file");
    } else if (ok && fLayout == H5D_CHUNKED) {
        const int rank = H5Sget_simple_extent_ndims(space);
        // At least one entry, so the library has a buffer even for rank 0, which the next line
        // then refuses.
        fChunk.assign(size_t(std::max(rank, 1)), 0);
        ok = rank >= 1 && H5Pget_chunk(plist, rank, fChunk.data()) == rank;
        fChunkBytes = elementBytes;
        // Multiplies up from the element size: chunks of 64 x 64 with 4-byte values take 16384
        // bytes. A zero chunk size is refused here, before PlaneFits divides by it.
        for (hsize_t c : fChunk)
            ok = ok && c > 0 && MultiplyFits(fChunkBytes, c, fChunkBytes);
        const int filters = H5Pget_nfilters(plist);
        ok = ok && filters >= 0 && filters <= 32;
        // One bit per filter, so 3 filters give 7. The shift is done in 64 bits because 32 filters
        // would shift a 32-bit one out of range.
        fAllFilters = ok && filters > 0 ? unsigned((std::uint64_t(1) << filters) - 1) : 0u;
    } else {
        ok = false;
    }
    if (space >= 0) H5Sclose(space);
    if (type >= 0) H5Tclose(type);
    if (plist >= 0) H5Pclose(plist);
    if (otherFiles)
        error = QStringLiteral("Data set %1 of %2 keeps its values in other files, which are not read")
                    .arg(fName, QFileInfo(fRecord.path).fileName());
    else if (!ok)
        error = Damaged(what);
    return ok;
}

bool THDFStoredBlockCheck::BlockFits(const std::vector<hsize_t>& offset, QString& error)
{
    unsigned mask = 0;
    haddr_t at = HADDR_UNDEF;
    hsize_t size = 0;
    if (H5Dget_chunk_info_by_coord(fDataset, offset.data(), &mask, &at, &size) < 0) {
        error = Damaged(QStringLiteral("has an index of its blocks that cannot be read"));
        return false;
    }
    if (at == HADDR_UNDEF)
        return true; // never written: the fill value is read
    if (!InFile(at, size, fFileSize)) {
        error = Damaged(QStringLiteral("has a block past the end of the file"));
        return false;
    }
    // Without a filter, or with all of them skipped, a block holds its whole chunk.
    const bool plain = fAllFilters == 0 || (mask & fAllFilters) == fAllFilters;
    if (size == 0 || (plain && size != fChunkBytes)) {
        error = Damaged(QStringLiteral("has a block of %1 bytes where its chunk takes %2").arg(size).arg(fChunkBytes));
        return false;
    }
    return true;
}
