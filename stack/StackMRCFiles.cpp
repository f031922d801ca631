// MRC headers of images and stacks, the output-path rule, saving a stack and
// the output files of per-image operations.
#include <QDir>
#include <QFileInfo>

#include "core/Alerts.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

// Only the name after the last slash is searched for a dot, so a dotted folder is not taken for an
// extension: "/d/run.1/scan" becomes "/d/run.1/scan.mrc". An extension that merely contains "mrc"
// in either case is kept, as in "a.mrcs" or "a.MRC". Without a slash lastIndexOf gives -1 and the
// whole path is the name.
QString MRCOutputPath(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = path.mid(slash + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path + QStringLiteral(".mrc");
    if (fileName.mid(dot + 1).contains(QLatin1String("mrc"), Qt::CaseInsensitive))
        return path;
    // The dot counts from the start of the name, so it is shifted by slash + 1: for "/d/scan.tif"
    // slash is 2 and dot is 4, and left(7) keeps "/d/scan".
    return path.left(slash + 1 + dot) + QStringLiteral(".mrc");
}

namespace {

void SetPhysicalCell(TMRCHeader& h, const TImage& image)
{
    // MRC cells are in Angstrom, so nanometre sizes are multiplied by ten; sizes in other units
    // pass through unscaled.
    const float factor = image.GetCalibrationUnit() == kUnitNanometre ? 10.0f : 1.0f;
    h.SetCell(image.PhysicalWidth() * factor, image.PhysicalHeight() * factor, 1.0f);
}

bool WriteAll(QFile& file, const void* data, std::int64_t bytes)
{
    const char* p = static_cast<const char*>(data);
    // QFile::write may take fewer bytes than offered, so the rest is offered again. A call that
    // takes nothing counts as failure, which also keeps the loop from running forever.
    while (bytes > 0) {
        const qint64 n = file.write(p, bytes);
        if (n <= 0)
            return false;
        p += n;
        bytes -= n;
    }
    return true;
}

bool WriteImageValues(QFile& file, const TImage& image)
{
    // A complex pixel is two 4-byte floats: 512 x 512 complex pixels give 524288 floats, or
    // 2097152 bytes.
    const std::int64_t floats = image.PixelCount() * (image.IsComplex() ? 2 : 1);
    return image.GetData() && WriteAll(file, image.GetData(), floats * 4);
}

} // namespace

TMRCHeader MakeImageMRCHeader(TImage& image, int nz)
{
    TMRCHeader h;
    h.SetSizes(image.Width(), image.Height(), nz);
    // Word 3 is the MRC mode: 2 for 32-bit reals, 4 for complex pairs of 32-bit reals. It has to
    // agree with what WriteImageValues writes.
    h.SetInt(3, image.IsComplex() ? 4 : 2);
    SetPhysicalCell(h, image);
    if (TArray* a = image.GetArray(); a && a->HasData()) {
        const float minimum = a->GetMinimum();
        const float maximum = a->GetMaximum();
        const double mean = a->GetMean();
        const double sigma = a->GetStandardDeviation();
        h.SetStatistics(minimum, maximum, float(mean), float(sigma));
    }
    return h;
}

TMRCHeader MakeStackMRCHeader(TImageStack& stack)
{
    TMRCHeader h;
    TImage* first = stack.GetImage(0);
    if (!first)
        return h;
    h.SetSizes(first->Width(), first->Height(), stack.GetCount());
    h.SetInt(3, first->IsComplex() ? 4 : 2);
    SetPhysicalCell(h, *first);
    // Only the deviation is filled in, and it describes the first image alone; no other frame is
    // read for it.
    if (TArray* a = first->GetArray(); a && a->HasData())
        h.SetStatistics(0.0f, 0.0f, 0.0f, float(a->GetStandardDeviation()));
    if (stack.GetZUnit() == 8)
        h.SetSTEMSeries(DefaultMicroscopeWavelength());
    return h;
}

bool TImageStack::SaveAsMRC(const QString& path)
{
    const TMRCHeader header = MakeStackMRCHeader(*this);
    TImage* first = GetImage(0);
    // Checked before the file is opened, since opening truncates: an empty stack leaves an
    // existing file as it was.
    if (!first)
        return false;
    const int width = first->Width(), height = first->Height();
    const bool complex = first->IsComplex();
    QFile file(MRCOutputPath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = WriteAll(file, header.FileBytes(), 1024);
    const int n = GetCount();
    for (int i = 0; ok && i < n; ++i) {
        TImage* image = GetImage(i);
        // Every frame must match the header written from the first one.
        ok = image && image->Width() == width && image->Height() == height && image->IsComplex() == complex
             && WriteImageValues(file, *image);
    }
    // flush stands first so that it runs even after a failed frame.
    ok = file.flush() && ok;
    file.close();
    // The loop fetched every frame in turn, so a file-backed stack loads its current one again.
    if (fFileBacked)
        LoadFrame(fCurrentIndex);
    return ok && file.error() == QFileDevice::NoError;
}

QString TImageStack::MakeOutputFileName(const QString& label) const
{
    const QString base = fFilePath.isEmpty() ? QStringLiteral("ImageStack") : QFileInfo(fName).completeBaseName();
    return StackOutputFolder(fFilePath) + QLatin1Char('/') + base + QLatin1Char('_') + label + QStringLiteral(".mrc");
}

bool TImageStack::CreateMRCFile(const QString& path)
{
    if (fOutput)
        CloseMRCFile();
    const QString out = MRCOutputPath(path);
    QFileInfo info(out);
    // Never write over the stack's own file, and ask before replacing another.
    if (info.exists()) {
        // Canonical paths resolve symbolic links, so the stack's own file is recognised under
        // another name too. Both tests come before the open, which would already empty the file.
        if (!fFilePath.isEmpty() && info.canonicalFilePath() == QFileInfo(fFilePath).canonicalFilePath())
            return false;
        if (!MayOverwriteFile(out))
            return false;
    }
    auto file = std::make_unique<QFile>(out);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Stored only once the file is open; after a failed open fOutput stays empty and
    // AppendToMRCFile refuses images.
    fOutput = std::move(file);
    fOutputPath = out;
    fOutputFailed = false;
    return true;
}

bool TImageStack::AppendToMRCFile(TImage* image, int index)
{
    if (!fOutput || !image || !image->HasPixels())
        return false;
    // Index 0 must come first: it writes the header, which already announces GetCount() sections,
    // and fixes the size and kind that later images must match. Other indices do not position
    // anything; images land in call order.
    if (index == 0) {
        TMRCHeader h = MakeImageMRCHeader(*image, GetCount());
        if (fZUnit == 8)
            h.SetSTEMSeries(DefaultMicroscopeWavelength());
        fOutputWidth = image->Width();
        fOutputHeight = image->Height();
        fOutputComplex = image->IsComplex();
        if (!WriteAll(*fOutput, h.FileBytes(), 1024)) {
            fOutputFailed = true;
            return false;
        }
    } else if (image->Width() != fOutputWidth || image->Height() != fOutputHeight
               || image->IsComplex() != fOutputComplex) {
        fOutputFailed = true;
        return false;
    }
    if (!WriteImageValues(*fOutput, *image)) {
        // The flag stays set until the next CreateMRCFile, so CloseMRCFile reports the failure
        // even if later appends succeed.
        fOutputFailed = true;
        return false;
    }
    return true;
}

bool TImageStack::CloseMRCFile()
{
    if (!fOutput)
        return false;
    bool ok = fOutput->flush() && !fOutputFailed;
    fOutput->close();
    ok = ok && fOutput->error() == QFileDevice::NoError;
    fOutput.reset();
    return ok;
}
