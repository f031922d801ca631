#pragma once
// Installs the file-format dialogs behind the headless openers and writers:
// the MRC stack-or-volume choice, the raw import dialog, and Save / Save As
// with their file dialog. Call after InstallImageFileWriters, once at start.
void InstallFileFormatWindowSeams();
