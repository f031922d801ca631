// Data set reading of HDF5/EMD files for the fuzz targets. Data sets whose
// declared size would need more memory than a fuzz run has are passed over:
// the readers allocate what a valid file asks for, which is no fault.
#include "fuzz/FuzzTargets.h"
#include "fileformats/hdf/HDFDatasetReader.h"
#include "fileformats/hdf/HDFFileModel.h"
#ifdef QUOREL_FUZZ_IMAGES
#include "fileformats/hdf/HDFImages.h"
#include "fileformats/open/ImageFromFileData.h"
#endif
#include <memory>

namespace fuzz_hdf_datasets {

constexpr hsize_t kMaxFuzzValues = hsize_t(1) << 16;  // 512 KiB of doubles: larger sets only cost speed

// Values the reader would hold for the plane or for every plane of the data set.
bool SmallEnough(HDFFileRecord& record, const QString& name, bool wholeSet)
{
    try {
        H5::DataSet ds = record.file->openDataSet(name.toUtf8().constData());
        H5::DataSpace space = ds.getSpace();
        const int rank = space.getSimpleExtentNdims();
        if (rank < 1 || rank > 32)
            return true;  // the reader refuses it by itself
        std::vector<hsize_t> dims(static_cast<size_t>(rank));
        space.getSimpleExtentDims(dims.data());
        hsize_t n = 1;
        for (int k = 0; k < rank; ++k) {
            if (k >= 2 && !wholeSet)
                break;
            if (dims[size_t(k)] == 0)
                return true;
            if (dims[size_t(k)] > kMaxFuzzValues / n)
                return false;
            n *= dims[size_t(k)];
        }
        return true;
    } catch (const H5::Exception&) {
        return true;  // the reader meets the same error and reports it
    }
}

void Use(TImageFileData& data, bool makeImages)
{
#ifdef QUOREL_FUZZ_IMAGES
    if (makeImages) {
        QString error;
        DeleteOpenedImage(ImageFromHDFData(data, error));
    }
#else
    (void)data;
    (void)makeImages;
#endif
}

} // namespace fuzz_hdf_datasets

void FuzzHDFDatasets(const QString& path, bool makeImages)
{
    using namespace fuzz_hdf_datasets;
    auto record = std::make_unique<HDFFileRecord>();
    QString error;
    if (!OpenHDFFileRecord(path, *record, error))
        return;
    for (auto& object : record->objects) {
        auto* dataset = dynamic_cast<HDFDatasetObject*>(object.get());
        if (!dataset || !SmallEnough(*record, dataset->name, false))
            continue;
        EMDDatagroup group;
        group.name = dataset->parent ? dataset->parent->name : QString();
        TImageFileData data;
        THDFSelection first;
        if (ReadHDFSelectedDataset(*record, *dataset, first, &group, data, error))
            Use(data, makeImages);
        if (!SmallEnough(*record, dataset->name, true))
            continue;
        // Every further dimension checked: a volume, or a complex plane.
        THDFSelection all;
        all.position.assign(size_t(std::max(dataset->rank, 0)), 2);
        all.checked.assign(size_t(std::max(dataset->rank, 0)), true);
        if (ReadHDFSelectedDataset(*record, *dataset, all, &group, data, error))
            Use(data, makeImages);
        std::vector<double> values;
        ReadDimensionVector(*record, dataset->name, values, error);
    }
}
