/*
 * Opens MRC files for the user and reports each failure before returning null. The header decides
 * the path: one section is read as a plain image, several become a stack or a volume by file size
 * and the user's answer. For these OpenMRCFile returns the image currently shown, not the stack or
 * volume itself, while OpenMRCFileAsStack hands over the stack. Checks on the header come before
 * any large allocation.
 */
#include "fileformats/mrc/OpenMRCFile.h"

#include "core/Alerts.h"
#include "core/platform/PhysicalMemory.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/mrc/TMRCFile.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/OpenQuestions.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TMRCHeader.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QFileInfo>
#include <memory>

namespace {

// The stack of a file whose header has been checked; null with the reason
// shown when its first image does not read.
std::unique_ptr<TImageStack> ReadMRCStack(const QString& path)
{
    auto stack = std::make_unique<TImageStack>(path);
    // Fetching the first image is the test that the pixels can be read; a stack that fails it is
    // destroyed on return.
    if (!stack->GetImage(0)) {
        ReportOpenFailure(path, QStringLiteral("The first image of the stack could not be read"));
        return nullptr;
    }
    return stack;
}

} // namespace

TImageStack* OpenMRCFileAsStack(const QString& path)
{
    TMRCHeader header;
    QString error;
    if (!header.Read(path, error) || !header.Validate(QFileInfo(path).size(), error)) {
        ReportOpenFailure(path, error.isEmpty() ? QStringLiteral("Unable to open the file") : error);
        return nullptr;
    }
    if (header.nz() <= 0) {
        ReportOpenFailure(path, QStringLiteral("The MRC header gives no sections"));
        return nullptr;
    }
    // Reading may throw plain text as well as standard exceptions, so both are caught and turned
    // into a reported failure. On success the caller takes over the stack through release.
    try {
        return ReadMRCStack(path).release();
    } catch (const char* reason) {
        ReportOpenFailure(path, QString::fromLatin1(reason));
    } catch (const std::exception& e) {
        ReportOpenFailure(path, QString::fromLocal8Bit(e.what()));
    }
    return nullptr;
}

TImage* OpenMRCFile(const QString& path)
{
    TMRCHeader header;
    QString error;
    if (!header.Read(path, error)) {
        ReportOpenFailure(path, error.isEmpty() ? QStringLiteral("Unable to open the file") : error);
        return nullptr;
    }
    const int sections = header.nz();
    if (sections <= 0) {
        ReportOpenFailure(path, QStringLiteral("The MRC header gives no sections"));
        return nullptr;
    }
    TImage* result = nullptr;
    // No size check is needed on this branch, because ReadMRCImage goes through ReadMRCFile, which
    // validates the header against the file.
    if (sections == 1) {
        result = ReadMRCImage(path, error);
        if (!result) {
            ReportOpenFailure(path, error);
            return nullptr;
        }
    } else {
        // Refuse what does not fit the file before anything is allocated.
        if (!header.Validate(QFileInfo(path).size(), error)) {
            ReportOpenFailure(path, error);
            return nullptr;
        }
        const std::int64_t limit = std::int64_t(PhysicalMemoryBytes() / 2);
        const std::int64_t size = QFileInfo(path).size();
        // Stays true when no question is installed or the file is too large to ask about. A
        // question that returns false ends the opening silently, with no failure reported.
        bool asStack = true;
        if (size < limit) {
            // Without a display a stack is read, as for large files.
            if (OpenQuestions().mrcStackOrVolume && !OpenQuestions().mrcStackOrVolume(&asStack))
                return nullptr;
        } else {
            ShowAlert(QStringLiteral("The file is over %1 in size. It will be opened as an ImageStack with limited "
                                     "functionality")
                          .arg(limit / 1048576));
        }
        try {
            if (asStack) {
                auto stack = ReadMRCStack(path);
                if (!stack)
                    return nullptr;
                // The first image is fetched while the stack is still held here, as a fallback
                // should the stack name no current image after release.
                TImage* first = stack->GetImage(0);
                stack->SetCurrentImage(0);
                result = stack.release()->GetCurrentImage();
                if (!result)
                    result = first;
            } else {
                auto* volume = new TImage3D(path);
                result = volume->GetSectionImage();
                // Without a section image nothing returned would lead to the volume, so it is
                // deleted here.
                if (!result) {
                    delete volume;
                    ReportOpenFailure(path, QStringLiteral("The volume has no section to show"));
                    return nullptr;
                }
            }
        } catch (const char* reason) {
            ReportOpenFailure(path, QString::fromLatin1(reason));
            return nullptr;
        } catch (const std::exception& e) {
            ReportOpenFailure(path, QString::fromLocal8Bit(e.what()));
            return nullptr;
        }
    }
    // Applies to all three ways of opening and replaces the kind 0 and format 2 that ReadMRCImage
    // gave a single section.
    result->SetFileKind(5);
    result->SetSaveFormat(7);
    result->SetModified(false);
    return result;
}
