#pragma once
// Names the export commands propose: raw data "<name><w>x<h>.raw", a stack's
// series "<stack base>[<w>x<h>_]". Names come from image and stack names, so
// folder separators and leading dots are removed: a proposed name never
// points outside the folder the dialog starts in.
#include <QString>

// "grain" of 512 x 400 -> "grain512x400.raw"; the name's last suffix is
// dropped; "untitled" when nothing is left.
QString RawExportFileName(const QString& imageName, int width, int height);
// The stack file's complete base name ("untitled" when none); with a size,
// followed by "<w>x<h>_" (series.mrc of 256 x 256 images -> "series256x256_").
QString StackExportBaseName(const QString& stackPath, int width = 0, int height = 0);
// The save dialogs of a stack's or volume's pop-up menu start at its name:
// the name's complete base name ("untitled" when none); with a size, followed
// by "<w>x<h>_", an unnamed stack's then being the size alone ("512x512_").
QString StackMenuExportBaseName(const QString& name, int width = 0, int height = 0);
// A name safe to put inside a folder: separators become '_', leading dots go.
QString SafeFileNamePart(const QString& name);
// "<folder>/<name>", or the name alone when the folder is empty.
QString ProposedExportPath(const QString& folder, const QString& name);
// The path with ".raw" appended when it has no suffix at all.
QString WithRawSuffixIfNone(const QString& path);
