#include "fileformats/hdf/HDFFileModel.h"
#include "core/Alerts.h"
#include <QFile>
#include <cstdio>

namespace {

struct VisitData {
    HDFFileRecord* record;
};

herr_t AddHDFAttribute(hid_t, const char* name, const H5A_info_t*, void* data)
{
    auto* owner = static_cast<HDFFileObject*>(data);
    owner->attributes.push_back({QString::fromUtf8(name), kHDFAttribute, owner});
    return 0;
}

herr_t VisitHDFLink(hid_t location, const char* name, const H5L_info_t* info, void* data)
{
    auto* record = static_cast<VisitData*>(data)->record;
    const QString qname = QString::fromUtf8(name);
    std::unique_ptr<HDFFileObject> object;
    if (info->type == H5L_TYPE_SOFT) {
        object = std::make_unique<HDFFileObject>();
        object->kind = kHDFSoftLink;
    } else if (info->type != H5L_TYPE_HARD) {
        object = std::make_unique<HDFFileObject>();
        object->kind = kHDFOther;
    } else {
        H5O_info_t oinfo;
        if (H5Oget_info_by_name(location, name, &oinfo, H5P_DEFAULT) < 0) {
            object = std::make_unique<HDFFileObject>();
        } else if (oinfo.type == H5O_TYPE_GROUP) {
            object = std::make_unique<HDFGroupObject>();
            object->kind = kHDFGroup;
        } else if (oinfo.type == H5O_TYPE_DATASET) {
            object = std::make_unique<HDFDatasetObject>();
            object->kind = kHDFDataset;
        } else if (oinfo.type == H5O_TYPE_NAMED_DATATYPE) {
            object = std::make_unique<HDFFileObject>();
            object->kind = kHDFNamedType;
        } else {
            object = std::make_unique<HDFFileObject>();
        }
        if (object->kind == kHDFGroup || object->kind == kHDFDataset) {
            hsize_t idx = 0;
            H5Aiterate_by_name(location, name, H5_INDEX_NAME, H5_ITER_INC, &idx, AddHDFAttribute, object.get(),
                               H5P_DEFAULT);
        }
    }
    object->name = qname;
    if (record->verbose)
        AppendToLog(QStringLiteral("Object with name %1 of kind %2\n").arg(qname).arg(object->kind));
    record->objects.push_back(std::move(object));
    return 0;
}

} // namespace

HDFFileObject* HDFFileRecord::Find(const QString& name) const
{
    for (const auto& o : objects)
        if (o->name == name)
            return o.get();
    return nullptr;
}

bool IsParentPath(const QString& name, const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && name == path.left(slash);
}

bool OpenHDFFileRecord(const QString& path, HDFFileRecord& record, QString& error)
{
    record = HDFFileRecord();
    if (path.isEmpty()) {
        error = QStringLiteral("No file name given");
        return false;
    }
    try {
        H5::Exception::dontPrint();
        record.file = std::make_unique<H5::H5File>(QFile::encodeName(path).constData(), H5F_ACC_RDONLY);
        record.path = path;
        VisitData data{&record};
        if (H5Lvisit_by_name(record.file->getId(), ".", H5_INDEX_NAME, H5_ITER_INC, VisitHDFLink, &data, H5P_DEFAULT) < 0)
            AppendToLog(QStringLiteral("The objects of %1 could not all be listed\n").arg(path));
    } catch (const H5::Exception& e) {
        record = HDFFileRecord();
        error = QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?").arg(path);
        return false;
    }
    // Parents by the whole path; EMD groups and data.
    record.emdLayout = path.contains(QLatin1String(".emd"), Qt::CaseInsensitive);
    for (auto& o : record.objects) {
        const int slash = o->name.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            o->parent = record.Find(o->name.left(slash));
        if (auto* g = dynamic_cast<HDFGroupObject*>(o.get())) {
            for (const h5Object& a : g->attributes)
                if (a.name.contains(QLatin1String("emd_group_type"), Qt::CaseInsensitive)) {
                    g->emdGroup = true;
                    record.emdLayout = true;
                }
        } else if (auto* d = dynamic_cast<HDFDatasetObject*>(o.get())) {
            auto* pg = dynamic_cast<HDFGroupObject*>(d->parent);
            d->emdData = pg && pg->emdGroup && d->name.endsWith(QLatin1String("data"), Qt::CaseInsensitive);
        }
    }
    return true;
}

namespace {

// Reads a string attribute, fixed or variable length.
QString ReadStringAttribute(hid_t attribute, hid_t type, hssize_t n, QStringList* all)
{
    QStringList values;
    if (H5Tis_variable_str(type) > 0) {
        std::vector<char*> ptrs(size_t(std::max<hssize_t>(n, 1)), nullptr);
        hid_t mem = H5Tcopy(H5T_C_S1);
        H5Tset_size(mem, H5T_VARIABLE);
        if (H5Aread(attribute, mem, ptrs.data()) >= 0) {
            for (char* p : ptrs) values << QString::fromUtf8(p ? p : "");
            hid_t space = H5Aget_space(attribute);
            H5Dvlen_reclaim(mem, space, H5P_DEFAULT, ptrs.data());
            H5Sclose(space);
        }
        H5Tclose(mem);
    } else {
        const size_t size = H5Tget_size(type);
        if (size > 0 && size < (1u << 20) && n > 0 && n < (1 << 16)) {
            std::vector<char> buf((size + 1) * size_t(n), 0);
            hid_t mem = H5Tcopy(H5T_C_S1);
            H5Tset_size(mem, size + 1);
            if (H5Aread(attribute, mem, buf.data()) >= 0)
                for (hssize_t i = 0; i < n; ++i) {
                    const char* p = buf.data() + i * (size + 1);
                    values << QString::fromUtf8(p, int(strnlen(p, size)));
                }
            H5Tclose(mem);
        }
    }
    if (all) *all = values;
    return values.isEmpty() ? QString() : values.first();
}

// The values of a rank 0 or 1 numeric attribute as texts.
QStringList ReadNumbers(hid_t attribute, hid_t type, hssize_t n)
{
    QStringList out;
    if (n <= 0 || n > (1 << 20))
        return out;
    const H5T_class_t cls = H5Tget_class(type);
    const size_t size = H5Tget_size(type);
    if (cls == H5T_INTEGER) {
        const bool sign = H5Tget_sign(type) == H5T_SGN_2;
        if (size == 8 && !sign) {
            std::vector<unsigned long long> v(static_cast<size_t>(n));
            if (H5Aread(attribute, H5T_NATIVE_ULLONG, v.data()) >= 0) for (auto x : v) out << QString::number(x);
        } else if (size == 1 || size == 2 || size == 4 || size == 8) {
            std::vector<long long> v(static_cast<size_t>(n));
            if (H5Aread(attribute, H5T_NATIVE_LLONG, v.data()) >= 0) for (auto x : v) out << QString::number(x);
        }
    } else if (cls == H5T_FLOAT) {
        std::vector<double> v(static_cast<size_t>(n));
        if (H5Aread(attribute, H5T_NATIVE_DOUBLE, v.data()) >= 0)
            for (double x : v) out << QString::asprintf("%f", x);
    }
    return out;
}

} // namespace

QString GetAttributeValueText(hid_t attribute)
{
    hid_t type = H5Aget_type(attribute);
    hid_t space = H5Aget_space(attribute);
    QString result;
    if (type >= 0 && space >= 0) {
        const int rank = H5Sget_simple_extent_ndims(space);
        const hssize_t n = H5Sget_simple_extent_npoints(space);
        if (rank <= 1) {
            if (H5Tget_class(type) == H5T_STRING) {
                QStringList all;
                ReadStringAttribute(attribute, type, n, &all);
                result = rank == 0 || all.size() == 1 ? all.value(0) : all.join(QStringLiteral("  ")) + QStringLiteral("  ");
            } else {
                const QStringList v = ReadNumbers(attribute, type, n);
                result = v.size() == 1 ? v.first() : (v.isEmpty() ? QString() : v.join(QStringLiteral("  ")) + QStringLiteral("  "));
                if (rank == 0 && H5Tget_class(type) != H5T_STRING) result = v.value(0);
            }
        }
    }
    if (type >= 0) H5Tclose(type);
    if (space >= 0) H5Sclose(space);
    return result;
}

QString AppendAttributeText(hid_t attribute, QString& text)
{
    char name[257] = {};
    H5Aget_name(attribute, sizeof name - 1, name);
    text += QStringLiteral("\t%1 = ").arg(QString::fromUtf8(name));
    hid_t type = H5Aget_type(attribute);
    hid_t space = H5Aget_space(attribute);
    QString result;
    if (type >= 0 && space >= 0) {
        const int rank = H5Sget_simple_extent_ndims(space);
        if (rank <= 1) {
            const QString v = GetAttributeValueText(attribute);
            text += v + QStringLiteral("\n");
            if (H5Tget_class(type) == H5T_STRING) result = v;
        } else {
            std::vector<hsize_t> dims(static_cast<size_t>(rank));
            H5Sget_simple_extent_dims(space, dims.data(), nullptr);
            text += QStringLiteral("\t Rank : %1 \n\t Dimension sizes : ").arg(rank);
            for (hsize_t d : dims) text += QStringLiteral("%1 ").arg(d);
            text += QStringLiteral("\n");
        }
    }
    if (type >= 0) H5Tclose(type);
    if (space >= 0) H5Sclose(space);
    return result;
}

void FillAttributeValues(HDFFileRecord& record, HDFDatasetObject& dataset)
{
    if (!dataset.attributeValues.empty() || !record.file)
        return;
    for (const h5Object& a : dataset.attributes) {
        HDFAttributeValue pair{a.name, QString()};
        hid_t attr = H5Aopen_by_name(record.file->getId(), dataset.name.toUtf8().constData(),
                                     a.name.toUtf8().constData(), H5P_DEFAULT, H5P_DEFAULT);
        if (attr >= 0) {
            pair.value = GetAttributeValueText(attr);
            H5Aclose(attr);
        }
        dataset.attributeValues.push_back(pair);
    }
}
