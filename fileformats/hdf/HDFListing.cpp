/*
 * Builds one long text from an HDF5 file and passes it to the log. The text starts with what the
 * verbose link visit recorded while the file was opened; a second pass then walks the recorded
 * objects and reopens groups and data sets by path to describe them. Attribute names come from the
 * record, so no attribute is opened in this pass. The file stays open through the local record
 * until the listing is done.
 */
#include "fileformats/hdf/HDFListing.h"

#include "core/Alerts.h"
#include "fileformats/hdf/HDFFileModel.h"

#include <QByteArray>

namespace {

// Every line is formatted into a 256-character buffer.
void Line(QString& out, const QString& text)
{
    // A text of more than 255 characters loses its end, line break included, so the next text then
    // continues on the same line.
    out += text.left(255);
}

void ListDataset(QString& out, H5::DataSet& ds)
{
    const H5::DataType type = ds.getDataType();
    if (H5Tget_order(type.getId()) == H5T_ORDER_LE)
        Line(out, QStringLiteral("\t\t\tLittle endian order \n"));
    Line(out, QString::asprintf("\t\t\tData size is %ld \n", long(type.getSize())));
    const H5::DataSpace space = ds.getSpace();
    const int rank = space.getSimpleExtentNdims();
    Line(out, QString::asprintf("\t\trank %d\n", rank));
    // A scalar space has rank 0 and gets no dimension lines. The vector must have one entry per
    // dimension before the library writes into it.
    if (rank > 0 && rank <= H5S_MAX_RANK) {
        std::vector<hsize_t> dims(static_cast<size_t>(rank));
        space.getSimpleExtentDims(dims.data());
        for (hsize_t d : dims)
            Line(out, QString::asprintf("\t\t\tdimension %lld\n", (long long)d));
    }
    Line(out, HDFClassLine(type.getClass(), true));
}

} // namespace

bool BuildHDFFileListing(const QString& path, QString& listing, QString& error)
{
    listing.clear();
    HDFFileRecord record;
    if (!OpenHDFFileRecord(path, record, error, true))
        return false;
    listing = record.verboseText;
    listing += QStringLiteral("\n\n");
    try {
        for (size_t i = 0; i < record.objects.size(); ++i) {
            const HDFFileObject* object = record.objects[i].get();
            if (!object) {
                Line(listing, QString::asprintf("Object number %d is being returned as invalid\n", int(i)));
                continue;
            }
            const QByteArray name = object->name.toUtf8();
            Line(listing, QStringLiteral("\n\nObject %1\tName: %2\n").arg(i + 1).arg(object->name));
            if (object->kind == kHDFGroup) {
                Line(listing, QStringLiteral("\tType: Group \n"));
                // The heading is written before the object is opened, so when opening throws, the
                // listing still ends with the name and type of the object concerned.
                H5::Group group = record.file->openGroup(name.constData());
                for (const h5Object& a : object->attributes)
                    Line(listing, QStringLiteral("\t\tAttribute : %1\n").arg(a.name));
                group.close();
            } else if (object->kind == kHDFDataset) {
                Line(listing, QStringLiteral("\tType: Dataset \n"));
                H5::DataSet ds = record.file->openDataSet(name.constData());
                ListDataset(listing, ds);
                for (const h5Object& a : object->attributes)
                    Line(listing, QStringLiteral("\t\tAttribute : %1\n").arg(a.name));
                ds.close();
            } else if (object->kind == kHDFAttribute) {
                Line(listing, QStringLiteral("\tType: Attribute \n"));
            }
        }
    } catch (const H5::Exception&) {
        // The listing ends here; what was written stays.
        H5::Exception::printErrorStack();
    }
    return true;
}

void WriteHDFFileListingToLog(const QString& path)
{
    QString listing, error;
    if (!BuildHDFFileListing(path, listing, error)) {
        ShowAlert(error);
        return;
    }
    ShowLog();
    // The log takes at most 512 bytes a call: hand it over line by line.
    int from = 0;
    while (from < listing.size()) {
        int end = listing.indexOf(QLatin1Char('\n'), from);
        // The break belongs to its line and a last line without one runs to the end: "a\nbc" is
        // sent as "a\n" and "bc". Each round moves from forward, so the loop ends.
        end = end < 0 ? int(listing.size()) : end + 1;
        AppendToLog(listing.mid(from, end - from));
        from = end;
    }
}
