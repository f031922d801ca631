/*
 * Connects the file openers and writers to dialogs by handing them function pointers. The question
 * callbacks return false on Cancel, and their answers travel through the pointer each one is
 * given.
 */
#include "fileformats/ui/FileFormatWindowSeams.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/OpenQuestions.h"
#include "fileformats/save/ImageWriters.h"
#include "fileformats/ui/ImportRawImageDialog.h"
#include "fileformats/ui/OpenMRCFileDialog.h"
#include "fileformats/ui/SaveImageAs.h"
#include "image/ImageFileSeams.h"
#include "image/TImage.h"

namespace {

// The front window when it is an image window (the kind image windows
// register with), else none.
QWidget* FrontImageWindowOrNone()
{
    // The null test comes first because Kind is called through the pointer.
    return gFrontWindow && gFrontWindow->Kind() == 'iwnd' ? gFrontWindow : nullptr;
}

bool AskMRCStackOrVolume(bool* asStack)
{
    TOpenMRCFileDialog dialog(asStack, FrontImageWindowOrNone());
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

bool AskRawImport(TRawImportRecord* record)
{
    TImportRawImageDialog dialog(record, nullptr);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

// Save: an image without a file asks for one first.
bool SaveImageAskingForFile(TImage& image)
{
    // Both tests must pass for a direct save, so an image that reports a file but has an empty
    // path also gets the dialog.
    if (!image.HasFile() || image.GetFilePath().isEmpty())
        return SaveImageAs(image);
    return SaveImageToItsFile(image);
}

} // namespace

void InstallFileFormatWindowSeams()
{
    TOpenQuestions questions;
    questions.mrcStackOrVolume = &AskMRCStackOrVolume;
    questions.rawImport = &AskRawImport;
    SetOpenQuestions(questions);

    // Starts from the writers already installed and replaces two entries, so the others survive.
    TImageFileWriters writers = ImageFileWriters();
    writers.save = &SaveImageAskingForFile;
    writers.saveAs = &SaveImageAs;
    SetImageFileWriters(writers);
}
