/*
 * Turns an HDF5 file into a flat list of its groups, data sets and links with their attribute
 * names, and reads attribute values as text. OpenHDFFileRecord first has the file walked in a
 * child process, then ListHDFFile opens it here and H5Lvisit_by_name hands link after link to
 * VisitHDFLink, which fills the record. A last pass over the list sets parents and marks EMD
 * groups and data. record.objects owns the objects; byName and the parent fields are raw pointers
 * to them. FillAttributeValues reads through record.file, so it needs a successful open first.
 */
#include "fileformats/hdf/HDFFileModel.h"
#include "core/Alerts.h"
#include "core/platform/IsolatedRun.h"
#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Reaches VisitHDFLink through the visit's void pointer. An early stop needs its own flag because
// it ends the visit with a positive value, which the >= 0 test in ListHDFFile counts as success.
struct VisitData {
    HDFFileRecord* record;
    bool stopped = false;
};

// Lines of a listing are formatted into 256-character buffers.
void Describe(HDFFileRecord& record, const QString& line)
{
    // 255 characters leave room for the terminator. A line that is cut loses its closing newline,
    // so the next one follows on directly.
    if (record.verbose)
        record.verboseText += line.left(255);
}

// H5Aiterate_by_name goes on after 0 and stops without an error after a positive value. The entry
// keeps a raw pointer to its owner, which stays valid because VisitHDFLink later moves the
// unique_ptr, not the object behind it.
herr_t AddHDFAttribute(hid_t, const char* name, const H5A_info_t*, void* data)
{
    auto* owner = static_cast<HDFFileObject*>(data);
    if (int(owner->attributes.size()) >= kHDFMaxAttributes)
        return 1; // stop the iteration; the names found so far stay
    owner->attributes.push_back({QString::fromUtf8(name), kHDFAttribute, owner});
    return 0;
}

// Negative handles mean failure in the C API, so type and space are each checked before use and
// again before closing. If one fails, the lines that depend on the other are still written.
void DescribeDataset(HDFFileRecord& record, hid_t location, const char* name)
{
    if (!record.verbose)
        return;
    hid_t ds = H5Dopen2(location, name, H5P_DEFAULT);
    if (ds < 0)
        return;
    hid_t type = H5Dget_type(ds);
    hid_t space = H5Dget_space(ds);
    if (type >= 0) {
        Describe(record, HDFClassLine(H5Tget_class(type), false));
        if (H5Tget_order(type) == H5T_ORDER_LE)
            Describe(record, QStringLiteral("\tLittle endian order \n"));
        Describe(record, QString::asprintf("\t\tData size is %ld \n", long(H5Tget_size(type))));
    }
    if (space >= 0) {
        const int rank = H5Sget_simple_extent_ndims(space);
        Describe(record, QString::asprintf("\t\trank %d\n", rank));
        // The rank is checked before it sizes the vector: a scalar has rank 0 and no dimensions to
        // list, and a failed query gives a negative rank that would convert to a huge size.
        if (rank > 0 && rank <= H5S_MAX_RANK) {
            std::vector<hsize_t> dims(static_cast<size_t>(rank));
            H5Sget_simple_extent_dims(space, dims.data(), nullptr);
            for (hsize_t d : dims)
                Describe(record, QString::asprintf("\t\t\tdimension %lld\n", (long long)d));
        }
    }
    if (type >= 0) H5Tclose(type);
    if (space >= 0) H5Sclose(space);
    H5Dclose(ds);
}

// The name is a path relative to the root group, without a leading slash, such as "a/b/c". A
// group's own link arrives before the links inside it, and OpenHDFFileRecord depends on that
// order.
herr_t VisitHDFLink(hid_t location, const char* name, const H5L_info_t* info, void* data)
{
    auto* visit = static_cast<VisitData*>(data);
    HDFFileRecord& record = *visit->record;
    const QString qname = QString::fromUtf8(name);
    // Untrusted files: a bounded list and bounded nesting.
    if (int(record.objects.size()) >= kHDFMaxObjects || qname.count(QLatin1Char('/')) >= kHDFMaxDepth) {
        // Returning 1 ends the whole visit, not just the branch that is too deep. With a depth
        // limit of 3, "a/b/c" with two slashes is kept and "a/b/c/d" with three stops the listing.
        visit->stopped = true;
        return 1;
    }
    std::unique_ptr<HDFFileObject> object;
    // A soft link is recorded without resolving its target, so a dangling one is listed like any
    // other and no attributes are read through it.
    if (info->type == H5L_TYPE_SOFT) {
        object = std::make_unique<HDFFileObject>();
        object->kind = kHDFSoftLink;
        Describe(record, QStringLiteral("\n\nObject with name %1 is a link \n").arg(qname));
    } else if (info->type != H5L_TYPE_HARD) {
        object = std::make_unique<HDFFileObject>();
        object->kind = kHDFOther;
        Describe(record, QStringLiteral(" Unable to identify an object\n "));
    } else {
        H5O_info_t oinfo;
        // The link can exist although its object cannot be queried. It still gets an entry, with
        // the default kind and no attributes.
        if (H5Oget_info_by_name(location, name, &oinfo, H5P_DEFAULT) < 0) {
            object = std::make_unique<HDFFileObject>();
            Describe(record, QStringLiteral(" Unable to identify an object\n "));
        } else if (oinfo.type == H5O_TYPE_GROUP) {
            object = std::make_unique<HDFGroupObject>();
            object->kind = kHDFGroup;
            Describe(record, QStringLiteral("\n\nObject with name %1 is a group \n").arg(qname));
        } else if (oinfo.type == H5O_TYPE_DATASET) {
            // The concrete class matters as well as the kind: OpenHDFFileRecord tells groups and
            // data sets apart by dynamic_cast.
            object = std::make_unique<HDFDatasetObject>();
            object->kind = kHDFDataset;
            Describe(record, QStringLiteral(" Object with name %1 is a dataset \n").arg(qname));
            DescribeDataset(record, location, name);
        } else if (oinfo.type == H5O_TYPE_NAMED_DATATYPE) {
            object = std::make_unique<HDFFileObject>();
            object->kind = kHDFNamedType;
            Describe(record, QStringLiteral(" Object with name %1 is a named datatype \n").arg(qname));
        } else {
            object = std::make_unique<HDFFileObject>();
            Describe(record, QStringLiteral(" Unable to identify an object\n "));
        }
        if (object->kind == kHDFGroup || object->kind == kHDFDataset) {
            hsize_t idx = 0;
            H5Aiterate_by_name(location, name, H5_INDEX_NAME, H5_ITER_INC, &idx, AddHDFAttribute, object.get(),
                               H5P_DEFAULT);
        }
    }
    object->name = qname;
    // The pointer must be taken before the move below empties the unique_ptr. Growth of the vector
    // moves the unique_ptrs but not the objects, so pointers in byName stay valid while the record
    // keeps its entries.
    record.byName.insert(qname, object.get());
    record.objects.push_back(std::move(object));
    return 0;
}

} // namespace

// The first pass indents by one tab and puts a second space after "type", except for INTEGER and
// UNKNOWN; the second pass indents by two tabs and adds no space. So H5T_FLOAT ends in "FLOAT
// type" plus two spaces on the first pass and plus one on the second.
QString HDFClassLine(int typeClass, bool secondPass)
{
    const char* word = nullptr;
    switch (typeClass) {
    case H5T_INTEGER: word = "INTEGER"; break;
    case H5T_FLOAT: word = "FLOAT"; break;
    case H5T_STRING: word = "STRING"; break;
    case H5T_BITFIELD: word = "BITFIELD"; break;
    case H5T_OPAQUE: word = "OPAQUE"; break;
    case H5T_COMPOUND: word = "COMPOUND"; break;
    case H5T_REFERENCE: word = "REFERENCE"; break;
    case H5T_ENUM: word = "ENUM"; break;
    case H5T_VLEN: word = "VECTOR"; break;
    case H5T_ARRAY: word = "ARRAY"; break;
    default: word = "UNKNOWN"; break;
    }
    const bool padded = !secondPass && typeClass != H5T_INTEGER && std::strcmp(word, "UNKNOWN") != 0;
    return QStringLiteral("%1Data set has %2 type %3\n")
        .arg(secondPass ? QStringLiteral("\t\t") : QStringLiteral("\t"), QLatin1String(word),
             padded ? QStringLiteral(" ") : QString());
}

HDFFileObject* HDFFileRecord::Find(const QString& name) const
{
    return byName.value(name, nullptr);
}

// Direct parents count, further ancestors do not: for "a/b/c" the name "a/b" matches and "a" does
// not. A path without a slash matches nothing, not even an empty name.
bool IsParentPath(const QString& name, const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && name == path.left(slash);
}

namespace {

// The listing itself; `quiet` keeps it off the log (a probing child must not
// write to anything the parent owns).
bool ListHDFFile(const QString& path, HDFFileRecord& record, QString& error, bool quiet)
{
    // The H5File constructor throws, while the C calls return codes. A file that does not open
    // therefore ends in the catch, but a listing that breaks off halfway keeps what it has and
    // still returns true.
    try {
        H5::Exception::dontPrint();
        record.file = std::make_unique<H5::H5File>(QFile::encodeName(path).constData(), H5F_ACC_RDONLY);
        record.path = path;
        VisitData data{&record};
        const bool listed =
            H5Lvisit_by_name(record.file->getId(), ".", H5_INDEX_NAME, H5_ITER_INC, VisitHDFLink, &data, H5P_DEFAULT) >= 0;
        if (!quiet && !listed)
            AppendToLog(QStringLiteral("The objects of %1 could not all be listed\n").arg(path));
        if (!quiet && data.stopped)
            AppendToLog(QStringLiteral("%1 holds more objects or deeper groups than can be listed; the rest are left out\n")
                            .arg(path));
    } catch (const H5::Exception&) {
        if (!quiet)
            H5::Exception::printErrorStack();
        const bool verboseAsked = record.verbose;
        // Drops the half-filled state, so a failed open leaves no objects behind. The verbose
        // setting came from the caller and is carried over.
        record = HDFFileRecord();
        record.verbose = verboseAsked;
        error = QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?").arg(path);
        return false;
    }
    return true;
}

// The HDF5 library faults on some malformed files (seen in its attribute
// iteration). Walk the structure and read every attribute once in a child
// process first; only a file that survives that is listed here.
std::atomic<bool> gHDFProbeInChild{true};

// The text is thrown away; the point is to send each attribute through the same library calls that
// FillAttributeValues makes later. One that does not open is skipped.
void ReadEveryAttribute(HDFFileRecord& record)
{
    for (auto& o : record.objects)
        for (const h5Object& a : o->attributes) {
            hid_t attr = H5Aopen_by_name(record.file->getId(), o->name.toUtf8().constData(),
                                         a.name.toUtf8().constData(), H5P_DEFAULT, H5P_DEFAULT);
            if (attr >= 0) {
                GetAttributeValueText(attr);
                H5Aclose(attr);
            }
        }
}

bool ProbeHDFFile(const QString& path, bool verbose, QString& error)
{
    const auto walk = [&] {
        HDFFileRecord probe;
        // DescribeDataset opens data sets only when verbose is set, so the probe needs the
        // caller's setting to make the same library calls as the real listing.
        probe.verbose = verbose;
        QString ignored;
        if (!ListHDFFile(path, probe, ignored, true))
            return true; // refused cleanly: the parent refuses it the same way
        ReadEveryAttribute(probe);
        return true;
    };
    const IsolatedOutcome outcome = RunIsolated(walk, kHDFProbeTimeoutMs);
    // Only a crash or a timeout refuses the file. With any other outcome, including Unavailable,
    // the parent goes on to list it itself.
    switch (outcome) {
    case IsolatedOutcome::Succeeded:
    case IsolatedOutcome::Failed:
    case IsolatedOutcome::Unavailable:
        return true;
    case IsolatedOutcome::Crashed:
        error = QStringLiteral("The file %1 is damaged: the HDF5 library failed while reading its structure").arg(path);
        return false;
    case IsolatedOutcome::TimedOut:
        error = QStringLiteral("The file %1 could not be read: reading its structure did not finish in %2 seconds")
                    .arg(path)
                    .arg(kHDFProbeTimeoutMs / 1000);
        return false;
    }
    return true;
}

} // namespace

void SetHDFProbeInChild(bool inChild) { gHDFProbeInChild = inChild; }

bool OpenHDFFileRecord(const QString& path, HDFFileRecord& record, QString& error, bool verbose)
{
    // Emptying the record first means that reusing one closes nothing over into the new file:
    // pointers to its former objects are invalid from here on, even if the open then fails.
    record = HDFFileRecord();
    record.verbose = verbose;
    if (path.isEmpty()) {
        error = QStringLiteral("No file name given");
        return false;
    }
    // Without the child the walk gives no protection: it runs once, on the
    // listing itself, instead of opening the file twice.
    const bool inChild = gHDFProbeInChild.load();
    // The switch was read once into inChild, so this test and the one after the listing agree even
    // if another thread changes it in between.
    if (inChild && !ProbeHDFFile(path, verbose, error))
        return false;
    if (!ListHDFFile(path, record, error, false))
        return false;
    if (!inChild)
        ReadEveryAttribute(record);
    // Parents by the whole path; EMD groups and data.
    record.emdLayout = path.contains(QLatin1String(".emd"), Qt::CaseInsensitive);
    // One pass is enough because a group is listed before its contents: emdGroup is already set
    // when a data set asks its parent for it. Reordering objects before this loop would break
    // that.
    for (auto& o : record.objects) {
        const int slash = o->name.lastIndexOf(QLatin1Char('/'));
        // For "a/b/data" the parent looked up is "a/b". A top-level name has no slash, so
        // lastIndexOf gives -1 and the parent keeps its default.
        if (slash > 0)
            o->parent = record.Find(o->name.left(slash));
        if (auto* g = dynamic_cast<HDFGroupObject*>(o.get())) {
            for (const h5Object& a : g->attributes)
                if (a.name.contains(QLatin1String("emd_group_type"), Qt::CaseInsensitive)) {
                    g->emdGroup = true;
                    record.emdLayout = true;
                }
        } else if (auto* d = dynamic_cast<HDFDatasetObject*>(o.get())) {
            // A dynamic_cast of a null parent gives null, so a data set without a listed parent
            // group is not EMD data. The name test looks at the ending alone: "a/mydata" in an EMD
            // group counts too.
            auto* pg = dynamic_cast<HDFGroupObject*>(d->parent);
            d->emdData = pg && pg->emdGroup && d->name.endsWith(QLatin1String("data"), Qt::CaseInsensitive);
        }
    }
    return true;
}

namespace {

// Values beyond these bounds are not read from an untrusted file.
constexpr hssize_t kMaxAttributeValues = 1 << 20;
// Limits the whole buffer of an attribute, 67108864 bytes, not a single string.
constexpr size_t kMaxStringBytes = size_t(1) << 26;

// The string values of a rank 0 or 1 attribute, fixed or variable length;
// false when the read fails.
bool ReadStrings(hid_t attribute, hid_t type, hssize_t n, QStringList& values)
{
    // The list is cleared first and filled only after a successful read, so a false return leaves
    // it empty. A failed point count arrives as a negative n and is refused below.
    values.clear();
    if (n < 0 || n > kMaxAttributeValues)
        return false;
    if (n == 0)
        return true;
    if (H5Tis_variable_str(type) > 0) {
        std::vector<char*> ptrs(size_t(n), nullptr);
        hid_t mem = H5Tcopy(H5T_C_S1);
        H5Tset_size(mem, H5T_VARIABLE);
        const bool ok = H5Aread(attribute, mem, ptrs.data()) >= 0;
        if (ok) {
            // The library allocated these strings during the read. They are copied into QStrings
            // before H5Dvlen_reclaim frees them, and an unset one arrives as a null pointer and
            // becomes empty text.
            for (char* p : ptrs)
                values << QString::fromUtf8(p ? p : "");
            hid_t space = H5Aget_space(attribute);
            H5Dvlen_reclaim(mem, space, H5P_DEFAULT, ptrs.data());
            H5Sclose(space);
        }
        H5Tclose(mem);
        return ok;
    }
    const size_t size = H5Tget_size(type);
    // Dividing the limit avoids a product that could overflow. With n = 1048576 the quotient is
    // 64, so strings of up to 63 bytes plus terminator pass. The division needs n above 0, which
    // the early return ensures.
    if (size == 0 || (size + 1) > kMaxStringBytes / size_t(n))
        return false;
    std::vector<char> buf((size + 1) * size_t(n), 0);
    hid_t mem = H5Tcopy(H5T_C_S1);
    // The extra byte holds a terminator, so a stored string that fills its full size does not lose
    // its last character.
    H5Tset_size(mem, size + 1);
    const bool ok = H5Aread(attribute, mem, buf.data()) >= 0;
    H5Tclose(mem);
    if (!ok)
        return false;
    for (hssize_t i = 0; i < n; ++i) {
        // Slots are size + 1 bytes apart: with size 4, string 2 starts at byte 10. strnlen stops
        // at the terminator or after size bytes.
        const char* p = buf.data() + size_t(i) * (size + 1);
        values << QString::fromUtf8(p, int(strnlen(p, size)));
    }
    return true;
}

// The numbers of a rank 1 attribute as "%d", "%lld" or "%f" texts; false
// when the class or size is not one that is shown, or the read fails.
bool ReadNumbers(hid_t attribute, hid_t type, hssize_t n, QStringList& out)
{
    out.clear();
    if (n < 0 || n > kMaxAttributeValues)
        return false;
    const H5T_class_t cls = H5Tget_class(type);
    const size_t size = H5Tget_size(type);
    if (cls == H5T_INTEGER) {
        if (size != 1 && size != 2 && size != 4 && size != 8)
            return false;
        // HDF5 converts to the requested native type on reading, so one 64-bit buffer type serves
        // all four widths. Signed and unsigned stay apart because unsigned values above the long
        // long range would not fit the signed buffer.
        if (H5Tget_sign(type) == H5T_SGN_NONE) {
            std::vector<unsigned long long> v(static_cast<size_t>(n));
            if (n > 0 && H5Aread(attribute, H5T_NATIVE_ULLONG, v.data()) < 0)
                return false;
            for (auto x : v) out << QString::number(x);
        } else {
            std::vector<long long> v(static_cast<size_t>(n));
            if (n > 0 && H5Aread(attribute, H5T_NATIVE_LLONG, v.data()) < 0)
                return false;
            for (auto x : v) out << QString::number(x);
        }
        return true;
    }
    if (cls == H5T_FLOAT) {
        if (size == 8) {
            std::vector<double> v(static_cast<size_t>(n));
            if (n > 0 && H5Aread(attribute, H5T_NATIVE_DOUBLE, v.data()) < 0)
                return false;
            // "%f" gives six decimals, so 0.5 becomes "0.500000".
            for (double x : v) out << QString::asprintf("%f", x);
        } else {
            std::vector<float> v(static_cast<size_t>(n));
            if (n > 0 && H5Aread(attribute, H5T_NATIVE_FLOAT, v.data()) < 0)
                return false;
            for (float x : v) out << QString::asprintf("%f", double(x));
        }
        return true;
    }
    return false;
}

// Two spaces follow each value, the last one included: "1" and "2" give "1  2  ".
QString JoinValues(const QStringList& values)
{
    QString text;
    for (const QString& v : values)
        text += v + QStringLiteral("  ");
    return text;
}

// Owns the type and space handles of one attribute and closes them on every return path of its
// users. A copy would close the same handles twice, so keep it as a local.
struct AttributeShape {
    hid_t type = -1;
    hid_t space = -1;
    int rank = -1;
    hssize_t count = 0;
    H5T_class_t cls = H5T_NO_CLASS;
    size_t size = 0;
    bool sign = false;

    explicit AttributeShape(hid_t attribute)
    {
        type = H5Aget_type(attribute);
        space = H5Aget_space(attribute);
        if (type < 0 || space < 0)
            return;
        rank = H5Sget_simple_extent_ndims(space);
        count = H5Sget_simple_extent_npoints(space);
        cls = H5Tget_class(type);
        size = H5Tget_size(type);
        sign = cls == H5T_INTEGER && H5Tget_sign(type) == H5T_SGN_2;
    }
    ~AttributeShape()
    {
        if (type >= 0) H5Tclose(type);
        if (space >= 0) H5Sclose(space);
    }
    // The rank stays -1 when a handle or the rank query failed. A scalar has rank 0 and is valid.
    bool Valid() const { return type >= 0 && space >= 0 && rank >= 0; }
};

} // namespace

// Returns text for strings of rank 0 or 1 and for numbers of rank 1. Scalar numbers, higher ranks
// and failed reads give an empty string, which a caller cannot tell from an empty value.
QString GetAttributeValueText(hid_t attribute)
{
    AttributeShape a(attribute);
    if (!a.Valid() || a.rank > 1)
        return QString();
    QStringList values;
    if (a.cls == H5T_STRING) {
        if (!ReadStrings(attribute, a.type, a.rank == 0 ? 1 : a.count, values))
            return QString();
        // A single value is returned as it is, without the trailing spaces JoinValues would add.
        return a.rank == 0 || values.size() == 1 ? values.value(0) : JoinValues(values);
    }
    if (a.rank == 0 || !ReadNumbers(attribute, a.type, a.count, values))
        return QString();
    return values.size() == 1 ? values.first() : JoinValues(values);
}

// Appends the name and, where it can be shown, the value or shape. The return value is narrower
// than the text: it is filled for a single string and empty in the other cases, even when a number
// was appended.
QString AppendAttributeText(hid_t attribute, QString& text)
{
    char name[257] = {};
    if (H5Aget_name(attribute, sizeof name - 1, name) < 0)
        name[0] = 0;
    // Written before the shape is checked, so an attribute that cannot be read still leaves its
    // name in the text, without a newline.
    text += QStringLiteral("\t%1 = ").arg(QString::fromUtf8(name));
    AttributeShape a(attribute);
    if (!a.Valid())
        return QString();
    QStringList values;
    if (a.rank == 0) {
        if (a.cls != H5T_STRING || !ReadStrings(attribute, a.type, 1, values))
            return QString();
        text += values.value(0) + QStringLiteral("\n");
        return values.value(0);
    }
    if (a.rank == 1 && a.count == 1) {
        if (a.cls == H5T_STRING) {
            if (!ReadStrings(attribute, a.type, 1, values))
                return QString();
            text += values.value(0) + QStringLiteral("\n");
            return values.value(0);
        }
        // One signed byte is shown as a Latin-1 character, not as a number: 65 appends "A", where
        // GetAttributeValueText gives "65". The uchar cast maps negative values to 128 and up, so
        // -23 becomes character 233.
        if (a.cls == H5T_INTEGER && a.size == 1 && a.sign) {
            signed char c = 0;
            if (H5Aread(attribute, H5T_NATIVE_SCHAR, &c) >= 0)
                text += QString(QChar(uchar(c))) + QStringLiteral("\n");
            return QString();
        }
        if (a.cls == H5T_INTEGER || a.cls == H5T_FLOAT) {
            if (ReadNumbers(attribute, a.type, 1, values))
                text += values.first() + QStringLiteral("\n");
            return QString();
        }
        text += QStringLiteral("\t\tData set has UNKNOWN type \n");
        return QString();
    }
    if (a.rank == 1) {
        if (a.cls == H5T_STRING) {
            if (ReadStrings(attribute, a.type, a.count, values))
                text += JoinValues(values) + QStringLiteral("\n");
        } else if (a.cls == H5T_INTEGER || a.cls == H5T_FLOAT) {
            if (ReadNumbers(attribute, a.type, a.count, values))
                text += JoinValues(values) + QStringLiteral("\n");
        } else {
            text += QStringLiteral("\t\tAttribute data has unknown type \n");
        }
        return QString();
    }
    // Rank 2 and up: only the shape.
    std::vector<hsize_t> dims(size_t(std::min(a.rank, int(H5S_MAX_RANK))));
    // No values are read here. A 2 by 3 attribute of 4-byte integers gives rank 2, the sizes "2 3
    // " and "32 bit Integers", from 4 * 8.
    H5Sget_simple_extent_dims(a.space, dims.data(), nullptr);
    text += QStringLiteral("\t Rank : %1 \n\t Dimension sizes : ").arg(a.rank);
    for (hsize_t d : dims)
        text += QStringLiteral("%1 ").arg(d);
    text += QStringLiteral("\n");
    if (a.cls == H5T_INTEGER) {
        if (a.size == 1 || a.size == 2 || a.size == 4 || a.size == 8)
            text += QStringLiteral("\t Attribute data is %1 bit Integers ").arg(a.size * 8);
    } else if (a.cls == H5T_FLOAT) {
        if (a.size == 4 || a.size == 8)
            text += QStringLiteral("\t Attribute data is %1 bit Floats ").arg(a.size * 8);
    } else if (a.cls == H5T_STRING) {
        text += QStringLiteral("\t Attribute data has String type \n");
    } else {
        text += QStringLiteral("\t Attribute data has Unknown type \n");
    }
    return QString();
}

// Reads the values once per data set: a filled list makes later calls return at once. Without an
// open file it does nothing and can be called again.
void FillAttributeValues(HDFFileRecord& record, HDFDatasetObject& dataset)
{
    if (!dataset.attributeValues.empty() || !record.file)
        return;
    for (const h5Object& a : dataset.attributes) {
        // The pair is stored even when the attribute does not open, with an empty value, so
        // attributeValues[i] keeps belonging to attributes[i].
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
