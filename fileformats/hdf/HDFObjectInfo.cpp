/*
 * Composes the inspector's texts by reopening an object by path in the record's open file. Which
 * attributes exist is taken from the record, while their values are read from the file.
 * HDFDatasetInfoText also writes back to the record: the rank, the plane selection and the
 * attribute pairs. HDFPlaneLabel works from those pairs alone, so its label stays empty until they
 * have been filled. The three text builders assign text only on success and leave the caller's
 * string as it was when they return false.
 */
#include "fileformats/hdf/HDFObjectInfo.h"

#include "core/Alerts.h"

#include <QByteArray>
#include <cstdio>

namespace {

// Gives the start of the type line; the caller appends the dimension text directly, which is why
// the phrases end in a blank. An integer of a width other than 1, 2, 4 or 8 bytes gives an empty
// string, so the line then begins with "dimension:".
QString TypeText(int cls, size_t size)
{
    switch (cls) {
    case H5T_INTEGER:
        switch (size) {
        case 1: return QStringLiteral("    8 bit Integers: ");
        case 2: return QStringLiteral("    16 bit Integers: ");
        case 4: return QStringLiteral("    32 bit Integers: ");
        case 8: return QStringLiteral("    64 bit Integers: ");
        default: return QString();
        }
    case H5T_FLOAT:
        return size == 8 ? QStringLiteral("    64 bit Floating point numbers: ")
                         : QStringLiteral("    32 bit Floating point numbers: ");
    case H5T_STRING: return QStringLiteral("    Strings: ");
    case H5T_BITFIELD: return QStringLiteral("    Bit Fields: ");
    case H5T_OPAQUE: return QStringLiteral("    OPAQUE type: ");
    case H5T_COMPOUND: return QStringLiteral("    COMPOUND type: ");
    case H5T_REFERENCE: return QStringLiteral("    Data References: ");
    case H5T_ENUM: return QStringLiteral("    Enums: ");
    case H5T_VLEN: return QStringLiteral("    Vectors ");
    case H5T_ARRAY: return QStringLiteral("    Arrays: ");
    default: return QStringLiteral("    Unknown type ");
    }
}

// Short names for the members of a compound type, where no element size is shown. Unlike TypeText
// it has a word of its own for the time class.
QString ClassName(H5T_class_t cls)
{
    switch (cls) {
    case H5T_INTEGER: return QStringLiteral("Integer");
    case H5T_FLOAT: return QStringLiteral("Float");
    case H5T_STRING: return QStringLiteral("String");
    case H5T_BITFIELD: return QStringLiteral("Bitfield");
    case H5T_OPAQUE: return QStringLiteral("Opaque");
    case H5T_COMPOUND: return QStringLiteral("Compound");
    case H5T_REFERENCE: return QStringLiteral("Reference");
    case H5T_ENUM: return QStringLiteral("Enum");
    case H5T_VLEN: return QStringLiteral("Vector");
    case H5T_ARRAY: return QStringLiteral("Array");
    case H5T_TIME: return QStringLiteral("Time");
    default: return QStringLiteral("Unknown");
    }
}

// Appends the text of every attribute of the open object; returns the
// string values in the order of `names`.
QStringList AppendAttributes(hid_t object, const std::vector<h5Object>& names, QString& text)
{
    QStringList values;
    for (const h5Object& a : names) {
        hid_t attr = H5Aopen(object, a.name.toUtf8().constData(), H5P_DEFAULT);
        if (attr < 0) {
            // H5Aopen is a C call that reports failure by a negative id and does not throw. The
            // empty entry keeps values[i] matched to names[i], which HDFDatasetInfoText relies on
            // when it pairs them by index.
            values << QString();
            continue;
        }
        values << AppendAttributeText(attr, text);
        // An id from the C interface has no owner object to release it, so each one opened must be
        // closed here.
        H5Aclose(attr);
    }
    return values;
}

} // namespace

bool HDFGroupInfoText(HDFFileRecord& record, const QString& path, int groupSize, QString& text)
{
    if (!record.file)
        return false;
    try {
        H5::Group group = record.file->openGroup(path.toUtf8().constData());
        const HDFFileObject* object = record.Find(path);
        const std::vector<h5Object> none;
        // Binds to the record's list or to the empty one without copying. The empty vector is a
        // named local because the reference has to stay valid down to the AppendAttributes call.
        const std::vector<h5Object>& attributes = object ? object->attributes : none;
        QString out = QStringLiteral("Group: %1\n").arg(path);
        out += QStringLiteral("    Group size = %1\n").arg(groupSize);
        out += QStringLiteral("    Number of attributes = %1\n").arg(attributes.size());
        AppendAttributes(group.getId(), attributes, out);
        group.close();
        text = out;
        return true;
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        AppendToLog(QStringLiteral("Unable top open Group %1\n").arg(path));
        return false;
    }
}

std::vector<hsize_t> HDFSpaceDims(const H5::DataSpace& space)
{
    std::vector<hsize_t> dims;
    const int rank = space.getSimpleExtentNdims();
    // For rank 0, a negative rank or one above the library's limit the vector stays empty, so
    // callers can take an empty result as "no dimensions to index".
    if (rank > 0 && rank <= H5S_MAX_RANK) {
        dims.resize(size_t(rank));
        space.getSimpleExtentDims(dims.data());
    }
    return dims;
}

bool HDFDatasetDims(HDFFileRecord& record, const QString& path, std::vector<hsize_t>& dims)
{
    // Cleared before anything can fail, so a false result never leaves the extent of an earlier
    // data set behind.
    dims.clear();
    if (!record.file)
        return false;
    try {
        H5::DataSet ds = record.file->openDataSet(path.toUtf8().constData());
        dims = HDFSpaceDims(ds.getSpace());
        ds.close();
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        AppendToLog(QStringLiteral("Unable to open Dataset %1\n").arg(path));
        return false;
    }
    return true;
}

bool HDFDatasetInfoText(HDFFileRecord& record, const QString& path, QString& text, HDFDatasetShape& shape,
                        HDFDatasetObject*& dataset)
{
    // Both outputs are reset first; after a failure the caller sees a null record, though shape
    // may already hold the parts read before the exception.
    dataset = nullptr;
    shape = HDFDatasetShape();
    if (!record.file)
        return false;
    try {
        H5::DataSet ds = record.file->openDataSet(path.toUtf8().constData());
        const H5::DataType type = ds.getDataType();
        shape.typeClass = type.getClass();
        shape.size = type.getSize();
        // The sign is asked for only when the class is integer, so sign stays false for floating
        // point data as well as for unsigned integers.
        shape.sign = shape.typeClass == H5T_INTEGER && H5Tget_sign(type.getId()) == H5T_SGN_2;
        shape.dims = HDFSpaceDims(ds.getSpace());
        QString dimension = QStringLiteral("dimension: ");
        // The separator goes before each entry but the first: extents 3, 4 and 5 give "dimension:
        // 3 x 4 x 5", and a scalar gives the bare word.
        for (size_t i = 0; i < shape.dims.size(); ++i)
            dimension += (i ? QStringLiteral(" x ") : QString()) + QString::number((long long)shape.dims[i]);
        dimension += QStringLiteral("\n");

        QString members;
        if (shape.typeClass == H5T_COMPOUND) {
            const int n = H5Tget_nmembers(type.getId());
            for (int m = 0; m < n; ++m) {
                // The library counts members from 0, the text from 1. The name is a buffer
                // allocated by the library, which must be given back through H5free_memory, and
                // only after the QString has copied it.
                char* name = H5Tget_member_name(type.getId(), unsigned(m));
                members += QStringLiteral("        Item %1: Name: \"%2\"   Type: %3\n")
                               .arg(m + 1)
                               .arg(QString::fromUtf8(name ? name : ""))
                               .arg(ClassName(H5Tget_member_class(type.getId(), unsigned(m))));
                H5free_memory(name);
            }
        }

        QString out = QStringLiteral("Dataset: %1\n").arg(path);
        out += TypeText(shape.typeClass, shape.size) + dimension + members;
        dataset = dynamic_cast<HDFDatasetObject*>(record.Find(path));
        // An object that opens but has no data set entry in the record still counts as success:
        // the text ends after type, shape and members, and dataset stays null.
        if (!dataset) {
            text = out;
            ds.close();
            return true;
        }
        dataset->rank = int(shape.dims.size());
        // A selection of the right length is kept, so showing the information again does not move
        // the chosen planes. Otherwise it restarts at the first position everywhere, for example
        // {1, 1, 1} for rank 3.
        if (int(dataset->selection.size()) != dataset->rank)
            dataset->selection.assign(size_t(dataset->rank), 1);
        out += QStringLiteral("    Number of attributes = %1\n").arg(dataset->attributes.size());
        const QStringList values = AppendAttributes(ds.getId(), dataset->attributes, out);
        // The pairs are rebuilt from scratch, as appending to the old ones would double them on
        // the second call. An attribute that could not be opened keeps its name with an empty
        // value.
        dataset->attributeValues.clear();
        for (size_t i = 0; i < dataset->attributes.size(); ++i)
            dataset->attributeValues.push_back({dataset->attributes[i].name, values.value(int(i))});
        text = out;
        ds.close();
        return true;
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        AppendToLog(QStringLiteral("Unable to open Dataset %1\n").arg(path));
        return false;
    }
}

bool HDFAttributeInfoText(HDFFileRecord& record, const QString& attribute, const QString& ownerPath, QString& text)
{
    const HDFFileObject* owner = record.Find(ownerPath);
    if (!owner || !record.file || (owner->kind != kHDFGroup && owner->kind != kHDFDataset))
        return false;
    bool known = false;
    // Only names recorded for this owner are accepted; any other ends the call before the file is
    // touched.
    for (const h5Object& a : owner->attributes)
        known = known || a.name == attribute;
    if (!known)
        return false;
    const QByteArray path = ownerPath.toUtf8();
    try {
        // Declared outside the branches because the id belongs to the object: it has to stay open
        // until the attribute has been read, and only the one matching the owner's kind is
        // assigned.
        H5::Group group;
        H5::DataSet dataset;
        hid_t id = -1;
        if (owner->kind == kHDFGroup) {
            group = record.file->openGroup(path.constData());
            id = group.getId();
        } else {
            dataset = record.file->openDataSet(path.constData());
            id = dataset.getId();
        }
        hid_t attr = H5Aopen(id, attribute.toUtf8().constData(), H5P_DEFAULT);
        // This failure comes back as a negative id, not as an exception, so it returns false
        // without a log line.
        if (attr < 0)
            return false;
        QString out = QStringLiteral("Attribute : %1\n").arg(attribute);
        AppendAttributeText(attr, out);
        H5Aclose(attr);
        text = out;
        return true;
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        AppendToLog(QStringLiteral("Unable top open %1 %2\n")
                        .arg(owner->kind == kHDFGroup ? QStringLiteral("Group") : QStringLiteral("Dataset"), ownerPath));
        return false;
    }
}

QString HDFPlaneLabel(const HDFDatasetObject& dataset)
{
    if (dataset.attributeValues.empty())
        return QString();
    QString label;
    // The match is case-sensitive and on any part of the attribute's name, and the first hit wins
    // even when its value is empty.
    for (const HDFAttributeValue& v : dataset.attributeValues)
        if (v.name.contains(QLatin1String("name"))) {
            label = v.value;
            break;
        }
    for (const HDFAttributeValue& v : dataset.attributeValues)
        if (v.name.contains(QLatin1String("units"))) {
            QString units = v.value;
            // A name "x" with units "[n_m]" gives "x [nm]". With units but no name the label
            // starts with the blank.
            label += QStringLiteral(" ") + units.remove(QLatin1Char('_'));
            break;
        }
    return label;
}
