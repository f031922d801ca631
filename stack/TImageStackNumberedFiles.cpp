// Writing the images of a stack as a numbered series of files.
#include "stack/TImageStack.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "core/Alerts.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TStackImage.h"

namespace {

// Kinds of the image writer: 2 raw binary, 4 16-bit grey TIFF, 5 float TIFF.
constexpr int kRawFile = 2, kGreyTIFF = 4, kFloatTIFF = 5;
constexpr int kFloatData = 7, kComplexData = 9;

} // namespace

QString TImageStack::NumberedImagePath(const QString& path, int index)
{
    const QFileInfo info(path);
    const int number = index + 1;
    const QString digits = number <= 9 ? QStringLiteral("_00%1") : number <= 99 ? QStringLiteral("_0%1")
                                                                               : QStringLiteral("_%1");
    QString name = info.completeBaseName() + digits.arg(number);
    // Without a suffix the name ends with the number, not with a dot.
    if (!info.suffix().isEmpty())
        name += "." + info.suffix();
    return info.absoluteDir().absolutePath() + "/" + name;
}

namespace {

bool SaveNumbered(TImageStack& stack, const QString& path, bool tiff)
{
    bool ok = true;
    for (int i = 0; i < stack.GetCount(); ++i) {
        TImage* image = stack.GetImage(i);
        if (!image || !image->HasPixels()) {
            ok = false;
            continue;
        }
        const QString file = TImageStack::NumberedImagePath(path, i);
        if (QFileInfo::exists(file) && !MayOverwriteFile(file)) {
            AppendLineToLog(QStringLiteral("%1 exists and was not replaced").arg(file));
            continue;
        }
        // The writer gets a copy that belongs to no stack.
        const auto copy = std::make_unique<TStackImage>(image, static_cast<const QRect*>(nullptr));
        if (!copy->HasPixels()) {
            ok = false;
            continue;
        }
        const bool complex = copy->IsComplex();
        const int type = complex ? kComplexData : kFloatData;
        const int kind = tiff ? (complex ? kFloatTIFF : kGreyTIFF) : kRawFile;
        ok = copy->SaveInFormat(file, type, false, kind) && ok;
    }
    return ok;
}

} // namespace

bool TImageStack::SaveNumberedImages(const QString& path) { return SaveNumbered(*this, path, false); }

bool TImageStack::SaveAsMovie(const QString& path, float /*frameDuration*/) { return RecordStackMovie(fWindow, path); }

bool TImageStack::SaveNumberedTIFFImages(const QString& path) { return SaveNumbered(*this, path, true); }
