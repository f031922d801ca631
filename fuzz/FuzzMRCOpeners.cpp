// The MRC openers as the program calls them: the general opener with the
// stack-or-volume question answered each way, and the series dialogs' stack
// opener that asks nothing. What they made is freed at once.
#include "core/Alerts.h"
#include "fileformats/mrc/OpenMRCFile.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/OpenQuestions.h"
#include "fuzz/FuzzTargets.h"
#include "stack/TImageStack.h"

namespace {

bool gFuzzMRCAsStack = true;

void DropMRCOpenerAlert(const QString&) {}

bool AnswerMRCStackOrVolume(bool* asStack)
{
    *asStack = gFuzzMRCAsStack;
    return true;
}

} // namespace

void SetUpMRCOpenerFuzzing()
{
    SetAlertHandler(&DropMRCOpenerAlert);
    TOpenQuestions questions;
    questions.mrcStackOrVolume = &AnswerMRCStackOrVolume;
    SetOpenQuestions(questions);
}

void FuzzMRCOpeners(const QString& path)
{
    for (const bool asStack : {true, false}) {
        gFuzzMRCAsStack = asStack;
        DeleteOpenedImage(OpenMRCFile(path));
    }
    delete OpenMRCFileAsStack(path);
}
