#pragma once
// The questions the openers ask before reading: the MRC stack-or-volume
// choice and the raw import settings. The window layer installs the dialogs
// (fileformats/ui/FileFormatWindowSeams.h). Without them an MRC file of
// several sections opens as a stack and a raw file, whose size only the user
// knows, is refused with a message.
struct TRawImportRecord;

struct TOpenQuestions {
    // True to open, *asStack set (true: image stack, false: 3D volume).
    bool (*mrcStackOrVolume)(bool* asStack) = nullptr;
    // True to read with the record as edited.
    bool (*rawImport)(TRawImportRecord* record) = nullptr;
};

void SetOpenQuestions(const TOpenQuestions& questions);
const TOpenQuestions& OpenQuestions();
