/*
 * Turns a selection within an HDF5 data set into an image or a stack of frames. Dimensions 0 and 1
 * span the image plane; the higher ones are either fixed at a position or, when ticked, run
 * through to give frames. A read opens and checks the data set, builds one start vector per plane,
 * reads the planes one after another and transposes them so that dimension 0 runs along x. Data
 * sets of an EMD group also take steps, units and names from their neighbouring dim sets, and a
 * dimension named "complex" can be joined into complex pixels. HDF5 exceptions raised while
 * opening or reading planes are caught here and become error texts.
 */
#include "fileformats/hdf/HDFDatasetReader.h"
#include "core/Alerts.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/hdf/HDFStoredBlocks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxRank = 32;

// The inverse of HDFPixelType: it names the memory type HDF5 converts to while reading, so the
// byte order in the file does not matter. Code 7, 4-byte float, takes the default branch.
const H5::PredType& NativeType(int pixelType)
{
    switch (pixelType) {
    case 1: return H5::PredType::NATIVE_SCHAR;
    case 2: return H5::PredType::NATIVE_UCHAR;
    case 3: return H5::PredType::NATIVE_SHORT;
    case 4: return H5::PredType::NATIVE_USHORT;
    case 5: return H5::PredType::NATIVE_INT;
    case 6: return H5::PredType::NATIVE_UINT;
    case 8: return H5::PredType::NATIVE_DOUBLE;
    default: return H5::PredType::NATIVE_FLOAT;
    }
}

// One plane is read at a time: refuse planes no image could hold.
constexpr std::int64_t kMaxPlaneBytes = std::int64_t(1) << 32;

// Reads planes given by a list of start vectors into `buffer` one after
// another; false with the reason when a stored block does not fit.
bool ReadPlanes(HDFFileRecord& record, const QString& name, H5::DataSet& ds, const std::vector<hsize_t>& dims,
                const std::vector<std::vector<hsize_t>>& starts, int pixelType, TPixelBuffer& buffer, QString& error)
{
    // All planes are checked before the buffer is sized or anything is read, so a refusal leaves
    // the buffer as it was.
    THDFStoredBlockCheck check(record, name, ds.getId());
    for (const std::vector<hsize_t>& start : starts)
        if (!check.PlaneFits(dims, start, error))
            return false;
    const int rank = int(dims.size());
    const hsize_t plane = rank < 2 ? dims[0] : dims[0] * dims[1];
    const int bpp = PixelTypeBytes(pixelType);
    buffer.resize(size_t(plane * bpp * starts.size()));
    H5::DataSpace file = ds.getSpace();
    // The target is described as a flat run of elements. Its length must equal the number of
    // elements selected in the file, or HDF5 refuses the read.
    hsize_t memSize = plane;
    H5::DataSpace mem(1, &memSize);
    // A count of 1 in the higher dimensions makes each selection one plane. With dims 4 x 3 x 10
    // and start {0, 0, 6}, count {4, 3, 1} picks the 12 values of the seventh plane.
    std::vector<hsize_t> count(size_t(rank), 1);
    count[0] = dims[0];
    if (rank > 1) count[1] = dims[1];
    for (size_t j = 0; j < starts.size(); ++j) {
        // H5S_SELECT_SET replaces the selection of the previous round, so one file space serves
        // all planes.
        file.selectHyperslab(H5S_SELECT_SET, count.data(), starts[j].data());
        ds.read(buffer.data() + j * plane * bpp, NativeType(pixelType), mem, file);
    }
    return true;
}

// Rows of the file (last dimension fastest) become x: transpose each plane.
void TransposePlanes(TPixelBuffer& buffer, hsize_t d0, hsize_t d1, size_t planes, int bpp)
{
    // With a single column both orders are the same, so one-dimensional data needs no copy.
    if (d1 <= 1) return;
    TPixelBuffer out(buffer.size());
    const size_t plane = size_t(d0 * d1) * size_t(bpp);
    // Element (i0, i1) moves from i0 * d1 + i1 to i1 * d0 + i0 within its plane. For d0 = 3 and d1
    // = 2, element (2, 0) goes from index 4 to index 2, the third pixel of the first row.
    for (size_t p = 0; p < planes; ++p)
        for (hsize_t i0 = 0; i0 < d0; ++i0)
            for (hsize_t i1 = 0; i1 < d1; ++i1)
                std::memcpy(out.data() + p * plane + (i1 * d0 + i0) * bpp,
                            buffer.data() + p * plane + (i0 * d1 + i1) * bpp, size_t(bpp));
    buffer.swap(out);
}

// With firstValues > 0 a one-dimensional set counts only its first firstValues entries.
bool OpenDataset(HDFFileRecord& record, const QString& name, H5::DataSet& ds, std::vector<hsize_t>& dims,
                 int& pixelType, QString& error, hsize_t firstValues = 0)
{
    if (!record.file) { error = QStringLiteral("No HDF5 file is open"); return false; }
    try {
        ds = record.file->openDataSet(name.toUtf8().constData());
        H5::DataSpace space = ds.getSpace();
        const int rank = space.getSimpleExtentNdims();
        if (rank < 1 || rank > kMaxRank) {
            error = QStringLiteral("Data set %1 has rank %2, which cannot be shown").arg(name).arg(rank);
            return false;
        }
        dims.resize(size_t(rank));
        space.getSimpleExtentDims(dims.data());
        // Shortening dims is enough to limit the read, because ReadPlanes takes its counts from
        // dims and not from the data set.
        if (firstValues > 0 && rank == 1)
            dims[0] = std::min(dims[0], firstValues);
        pixelType = HDFPixelType(ds.getDataType());
        if (pixelType == 0) {
            error = QStringLiteral("Data set %1 has an element type that cannot be shown").arg(name);
            return false;
        }
        const hsize_t d1 = rank < 2 ? 1 : dims[1];
        // Width and height are later stored as int, so both extents are held to INT_MAX before
        // they are converted. A one-dimensional set counts as one row and passes the same test.
        if (dims[0] == 0 || d1 == 0 || dims[0] > hsize_t(INT_MAX) || d1 > hsize_t(INT_MAX) ||
            CheckedByteCount(std::int64_t(dims[0]), std::int64_t(d1), 1, PixelTypeBytes(pixelType), kMaxPlaneBytes) < 0) {
            error = QStringLiteral("Data set %1 is empty or its planes are too large to be shown").arg(name);
            return false;
        }
    } catch (const H5::Exception& e) {
        H5::Exception::printErrorStack();
        AppendToLog(QStringLiteral("Unable to open Dataset %1\n").arg(name));
        error = QStringLiteral("Unable to open data set %1").arg(name);
        return false;
    }
    return true;
}

} // namespace

// Index of the first dimension named "complex" in any letter case, or -1 when there is none or no
// group.
int EMDComplexIndex(const EMDDatagroup* g)
{
    if (!g) return -1;
    for (int i = 0; i < g->names.size(); ++i)
        if (g->names[i].compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Looks the axes up by name, not by position. An axis that is not found keeps step 1, and without
// a group the result is 1, 1 and unit 0. There is one unit for both axes: when x and y both occur,
// the later one in the list decides it.
void EMDCalibration(const EMDDatagroup* group, double& xStep, double& yStep, int& unit)
{
    xStep = yStep = 1.0;
    unit = 0;
    if (!group)
        return;
    // The three lists may differ in length, so the shortest ends the loop. Code 9 marks units not
    // yet read, as ReadEMDDimensions tests it, and is passed on as 0.
    for (int i = 0; i < group->names.size() && i < int(group->steps.size()) && i < int(group->unitCodes.size()); ++i) {
        const int code = group->unitCodes[size_t(i)] == 9 ? 0 : group->unitCodes[size_t(i)];
        if (group->names[i].compare(QLatin1String("x"), Qt::CaseInsensitive) == 0) { xStep = group->steps[size_t(i)]; unit = code; }
        if (group->names[i].compare(QLatin1String("y"), Qt::CaseInsensitive) == 0) { yStep = group->steps[size_t(i)]; unit = code; }
    }
}

// The first ticked dimension above the image plane with more than one entry, or -1 when the
// selection comes down to a single plane. A ticked dimension of extent 1 adds no frames and is
// passed over.
int HDFVolumeDimension(const std::vector<hsize_t>& dims, const THDFSelection& sel)
{
    for (int i = 2; i < int(dims.size()); ++i)
        if (i < int(sel.checked.size()) && sel.checked[size_t(i)] && dims[size_t(i)] > 1)
            return i;
    return -1;
}

// Gives the pixel type code from class, size and sign, or 0 for what cannot be shown, which
// OpenDataset turns into a refusal. Integers of 8 bytes and floats other than 4 or 8 bytes fall
// under 0.
int HDFPixelType(const H5::DataType& type)
{
    const H5T_class_t cls = type.getClass();
    const size_t size = type.getSize();
    if (cls == H5T_INTEGER) {
        const bool sign = H5Tget_sign(type.getId()) == H5T_SGN_2;
        switch (size) {
        case 1: return sign ? 1 : 2;
        case 2: return sign ? 3 : 4;
        case 4: return sign ? 5 : 6;
        default: return 0;
        }
    }
    if (cls == H5T_FLOAT)
        return size == 4 ? 7 : size == 8 ? 8 : 0;
    return 0;
}

// Reads a one-dimensional set, or the first plane of a larger one, as doubles. A positive
// maxValues shortens one-dimensional sets only; 0 reads the whole vector.
bool ReadDimensionVector(HDFFileRecord& record, const QString& path, std::vector<double>& values, QString& error,
                         hsize_t maxValues)
{
    H5::DataSet ds;
    std::vector<hsize_t> dims;
    int type = 0;
    if (!OpenDataset(record, path, ds, dims, type, error, maxValues))
        return false;
    try {
        TPixelBuffer buf;
        if (!ReadPlanes(record, path, ds, dims, {std::vector<hsize_t>(dims.size(), 0)}, type, buf, error))
            return false;
        // A two-dimensional vector runs with dimension 0 along x, as images do.
        if (dims.size() >= 2)
            TransposePlanes(buf, dims[0], dims[1], 1, PixelTypeBytes(type));
        const std::int64_t n = std::int64_t(buf.size()) / PixelTypeBytes(type);
        const std::vector<float> f = PixelsToFloat(buf.data(), n, type);
        values.assign(f.begin(), f.end());
        // Through float, 1000000.01 and 1000000.02 would both become 1000000, and the step taken
        // from their difference would be zero. The raw doubles therefore overwrite the converted
        // values.
        if (type == 8) {  // keep double precision
            values.resize(size_t(n));
            std::memcpy(values.data(), buf.data(), size_t(n) * 8);
        }
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        error = QStringLiteral("Unable to read data set %1").arg(path);
        return false;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Not enough memory to read data set %1").arg(path);
        return false;
    }
    return true;
}

// Fills the group's steps, units and names from the sets dim1, dim2 and so on beside the data set.
// It works once per group: a first unit code other than 9 means the lists are already filled, and
// they are kept.
void ReadEMDDimensions(HDFFileRecord& record, HDFDatasetObject& dataset, EMDDatagroup& group)
{
    if (!group.unitCodes.empty() && group.unitCodes[0] != 9)
        return;
    // The larger rank sizes the lists, so that each dimension of either object has an entry.
    const int rank = std::max(dataset.rank, group.rank);
    group.steps.assign(size_t(rank), 1.0f);
    group.unitCodes.assign(size_t(rank), 0);
    group.names = QStringList();
    for (int i = 0; i < rank; ++i) group.names << QString();
    // Keeps everything up to the last slash: "/a/b/data" gives "/a/b/", and dimension 0 is then
    // looked up as "/a/b/dim1".
    const QString prefix = dataset.name.left(dataset.name.lastIndexOf(QLatin1Char('/')) + 1);
    for (int a = 0; a < rank; ++a) {
        // A missing dim data set or attribute leaves the dimension plain.
        QString name, units;
        float step = 1.0f;
        const QString dimPath = QStringLiteral("%1dim%2").arg(prefix).arg(a + 1);
        // The cast gives null when the object found is not a data set, and the defaults then stay.
        auto* dim = dynamic_cast<HDFDatasetObject*>(record.Find(dimPath));
        if (dim) {
            FillAttributeValues(record, *dim);
            for (const HDFAttributeValue& v : dim->attributeValues) {
                if (v.name.contains(QLatin1String("name"))) name = v.value;
                else if (v.name.contains(QLatin1String("units"))) units = v.value;
            }
            std::vector<double> vec;
            QString error;
            // The spacing is taken as even, so two values are enough: 0.5 and 0.75 give a step of
            // 0.25. The error text is dropped, since a failed read just leaves step 1.
            if (ReadDimensionVector(record, dimPath, vec, error, 2) && vec.size() >= 2)
                step = float(vec[1] - vec[0]);
        }
        QString u = units;
        // Units may be written with brackets and underscores; "[n_m]" becomes "nm" and gives code
        // 2. Units other than A and nm give 0.
        u.remove(QLatin1Char('_')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        group.steps[size_t(a)] = step;
        group.unitCodes[size_t(a)] = u.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0 ? 1
            : u.compare(QLatin1String("nm"), Qt::CaseInsensitive) == 0 ? 2 : 0;
        group.names[a] = name;
    }
}

// Reads one plane, or two when join names a dimension holding real and imaginary parts. A join of
// -1, one inside the image plane, or one with fewer than two entries gives a plain image in the
// data set's own type.
bool ReadHDFPlane(HDFFileRecord& record, const QString& name, const THDFSelection& sel, int join,
                  TImageFileData& out, QString& error)
{
    out.Clear();
    H5::DataSet ds;
    std::vector<hsize_t> dims;
    int type = 0;
    if (!OpenDataset(record, name, ds, dims, type, error))
        return false;
    const int rank = int(dims.size());
    std::vector<hsize_t> start(size_t(rank), 0);
    for (int d = 2; d < rank; ++d) {
        const int p = d < int(sel.position.size()) ? sel.position[size_t(d)] : 1;
        // Positions count from 1, so position 7 starts at index 6. Values outside the extent go to
        // the nearest end, and a missing position means the first plane.
        start[size_t(d)] = hsize_t(std::clamp<std::int64_t>(p - 1, 0, std::int64_t(dims[size_t(d)]) - 1));
    }
    const bool complex = join >= 2 && join < rank && dims[size_t(join)] >= 2;
    std::vector<std::vector<hsize_t>> starts{start};
    if (complex) {
        // The position chosen along the joined dimension is overridden: index 0 is the real part
        // and index 1 the imaginary one. The copy is made after the other positions are set, so
        // both parts come from the same place.
        starts[0][size_t(join)] = 0;
        starts.push_back(starts[0]);
        starts[1][size_t(join)] = 1;
    }
    TPixelBuffer buf;
    try {
        if (!ReadPlanes(record, name, ds, dims, starts, type, buf, error))
            return false;
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        error = QStringLiteral("Unable to read data set %1").arg(name);
        return false;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Not enough memory to read data set %1").arg(name);
        return false;
    }
    const hsize_t d0 = dims[0], d1 = rank < 2 ? 1 : dims[1];
    TransposePlanes(buf, d0, d1, starts.size(), PixelTypeBytes(type));
    out.width = int(d0);
    out.height = int(d1);
    if (complex) {
        const std::int64_t n = std::int64_t(d0 * d1);
        // The buffer holds n real values followed by n imaginary ones. They are interleaved below
        // as pairs of 4-byte floats, 8 bytes a pixel, whatever the source type was.
        const std::vector<float> f = PixelsToFloat(buf.data(), 2 * n, type);
        out.pixels.resize(size_t(n) * 8);
        for (std::int64_t i = 0; i < n; ++i) {
            std::memcpy(out.pixels.data() + 8 * i, &f[size_t(i)], 4);
            std::memcpy(out.pixels.data() + 8 * i + 4, &f[size_t(n + i)], 4);
        }
        out.pixelDataType = kPixelComplex32;
    } else {
        out.pixels = std::move(buf);
        out.pixelDataType = type;
    }
    out.spectrum = rank == 1;
    out.name = name;
    out.filePath = record.path;
    return true;
}

// Picks between a single plane and a volume, then adds the calibration. It also updates
// dataset.rank and, for EMD data, the group's dimension lists; group may be null.
bool ReadHDFSelectedDataset(HDFFileRecord& record, HDFDatasetObject& dataset, const THDFSelection& sel,
                            EMDDatagroup* group, TImageFileData& out, QString& error)
{
    out.Clear();
    H5::DataSet ds;
    std::vector<hsize_t> dims;
    int type = 0;
    if (!OpenDataset(record, dataset.name, ds, dims, type, error))
        return false;
    const int rank = int(dims.size());
    // Set before ReadEMDDimensions runs, which sizes its lists from this rank.
    dataset.rank = rank;
    const bool emdData = group && dataset.name.endsWith(QLatin1String("data"), Qt::CaseInsensitive);
    if (emdData)
        ReadEMDDimensions(record, dataset, *group);
    const int complexIndex = emdData ? EMDComplexIndex(group) : -1;
    const bool join = complexIndex >= 0 && complexIndex < int(sel.checked.size()) && sel.checked[size_t(complexIndex)];
    double xStep = 1.0, yStep = 1.0;
    int unit = 0;
    // Must follow ReadEMDDimensions, which supplies the steps and names looked up here.
    EMDCalibration(group, xStep, yStep, unit);
    const int volumeDim = HDFVolumeDimension(dims, sel);
    // When the dimension found is the complex one, its two entries are parts of one image and not
    // frames, so the plane reader takes over.
    const bool volume = volumeDim >= 0 && volumeDim != complexIndex;
    if (!volume) {
        if (!ReadHDFPlane(record, dataset.name, sel, join ? complexIndex : -1, out, error))
            return false;
    } else {
        std::vector<hsize_t> start(size_t(rank), 0), count(size_t(rank), 1);
        for (int k = 2; k < rank; ++k) {
            const bool checked = k < int(sel.checked.size()) && sel.checked[size_t(k)];
            const int p = k < int(sel.position.size()) ? sel.position[size_t(k)] : 1;
            start[size_t(k)] = hsize_t(std::clamp<std::int64_t>(p - 1, 0, std::int64_t(dims[size_t(k)]) - 1));
            // A ticked dimension is read over its full extent from index 0, whatever its position
            // says. The complex dimension keeps count 1, because its parts are read in separate
            // passes.
            if (checked && k != complexIndex) { count[size_t(k)] = dims[size_t(k)]; start[size_t(k)] = 0; }
            if (k == complexIndex && join) start[size_t(k)] = 0;
        }
        // The product of the counts is the number of frames: ticked extents of 10 and 4 give 40,
        // while fixed dimensions contribute 1.
        std::int64_t planes = 1;
        for (int k = 2; k < rank && planes <= (std::int64_t(1) << 31); ++k)
            planes *= std::int64_t(std::min<hsize_t>(count[size_t(k)], hsize_t(1) << 32));
        if (planes > INT_MAX) {
            error = QStringLiteral("The selected volume of %1 is too large").arg(dataset.name);
            return false;
        }
        // Joined data needs both parts in memory, so its bytes per pixel count twice against the
        // 16 GiB limit below.
        const std::int64_t bytes = CheckedByteCount(std::int64_t(dims[0]), std::int64_t(dims[1]), planes,
                                                    PixelTypeBytes(type) * (join ? 2 : 1));
        if (bytes < 0 || bytes > (std::int64_t(1) << 34)) {
            error = QStringLiteral("The selected volume of %1 is too large").arg(dataset.name);
            return false;
        }
        std::vector<std::vector<hsize_t>> starts;
        for (std::int64_t j = 0; j < planes; ++j) {
            std::vector<hsize_t> s = start;
            std::int64_t div = 1;
            for (int k = 2; k < rank; ++k)
                if (count[size_t(k)] > 1) {
                    // The frame number is split into indices with the lowest ticked dimension
                    // running fastest. For counts 3 and 4, frame 7 gives 7 % 3 = 1 and (7 / 3) % 4
                    // = 2. Fixed dimensions keep their start.
                    s[size_t(k)] = hsize_t((j / div) % std::int64_t(count[size_t(k)]));
                    div *= std::int64_t(count[size_t(k)]);
                }
            starts.push_back(s);
        }
        TPixelBuffer buf, imag;
        try {
            bool read = ReadPlanes(record, dataset.name, ds, dims, starts, type, buf, error);
            if (read && join) {
                // The second pass visits the same planes in the same order with only the complex
                // index changed, so value i of both buffers belongs to one pixel.
                for (auto& s : starts) s[size_t(complexIndex)] = 1;
                read = ReadPlanes(record, dataset.name, ds, dims, starts, type, imag, error);
            }
            if (!read)
                return false;
        } catch (const H5::Exception&) {
            H5::Exception::printErrorStack();
            error = QStringLiteral("Unable to read data set %1").arg(dataset.name);
            return false;
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("Not enough memory to read data set %1").arg(dataset.name);
            return false;
        }
        const int bpp = PixelTypeBytes(type);
        // A volume has at least three dimensions, so dims[1] exists here without a rank test.
        TransposePlanes(buf, dims[0], dims[1], size_t(planes), bpp);
        out.width = int(dims[0]);
        out.height = int(dims[1]);
        out.depth = int(planes);
        if (join) {
            TransposePlanes(imag, dims[0], dims[1], size_t(planes), bpp);
            const std::int64_t n = std::int64_t(dims[0] * dims[1]) * planes;
            const std::vector<float> re = PixelsToFloat(buf.data(), n, type), im = PixelsToFloat(imag.data(), n, type);
            out.pixels.resize(size_t(n) * 8);
            for (std::int64_t i = 0; i < n; ++i) {
                std::memcpy(out.pixels.data() + 8 * i, &re[size_t(i)], 4);
                std::memcpy(out.pixels.data() + 8 * i + 4, &im[size_t(i)], 4);
            }
            out.pixelDataType = kPixelComplex32;
        } else {
            out.pixels = std::move(buf);
            out.pixelDataType = type;
        }
        out.name = dataset.name;
        out.filePath = record.path;
    }
    // Set last because ReadHDFPlane clears out before it reads, which would discard a calibration
    // stored earlier.
    out.xScale = xStep;
    out.yScale = yStep;
    out.SetCalibrationUnit(unit);
    return true;
}
