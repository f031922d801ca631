/*
 * Presets the motif record from the open image windows and converts the text of its size fields,
 * keeping sizes within the positive 16-bit range.
 */
#include "imagewindow/ExtractMotifRecord.h"

#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"

#include <algorithm>
#include <cmath>

// " 48 " gives 48, "40000" gives 32767, and both "-5" and "3.5" give 0.
std::int16_t MotifSizeFromText(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return 0;
    return std::int16_t(std::clamp<qlonglong>(v, 0, 32767));
}

namespace extract_motif_record {

std::int16_t SizeOf(double extent)
{
    return std::int16_t(std::clamp(std::trunc(extent), 0.0, 32767.0));
}

} // namespace extract_motif_record

void PresetMotifRecord(TExtractMotifRecord& record, TImageWindow* parent)
{
    using extract_motif_record::SizeOf;
    // Emptied first, so that a repeated call does not list windows twice.
    record.windowList.Clear();
    TImageWindow* templateWindow = nullptr;
    for (TImageWindow* w : ImageWindowList()) {
        TImage* image = w ? w->Image() : nullptr;
        if (!image || image->GetType() != TImage::kImageKind)
            continue;
        record.windowList.Add(w);
        if (!templateWindow && image->GetName().contains(QStringLiteral("template"), Qt::CaseInsensitive))
            templateWindow = w;
    }
    if (!record.lattice)
        record.mode = 0;
    if (templateWindow && templateWindow->Image()) {
        record.templateWidth = SizeOf(templateWindow->Image()->Width());
        record.templateHeight = SizeOf(templateWindow->Image()->Height());
        return;
    }
    // With no parent, or one that has neither a region selection nor an image, the sizes already
    // in the record stay.
    if (!parent)
        return;
    // A current selection of another kind fails the cast and falls through to the image size.
    if (const auto* s = dynamic_cast<const TSelection*>(parent->CurrentSelection())) {
        const TDoubleRect r = s->ObjectRect();
        record.templateWidth = SizeOf(r.right - r.left);
        record.templateHeight = SizeOf(r.bottom - r.top);
    } else if (parent->Image()) {
        record.templateWidth = SizeOf(parent->Image()->Width());
        record.templateHeight = SizeOf(parent->Image()->Height());
    }
}
