#pragma once
// The settings file of a structure refinement: 51 rows of labelled values in a
// fixed order (the reader skips the label word before each value, so only the
// order binds), then a trailer with the bond-valence values the rows lack
// (minimum length, tolerance, R0), which older readers never reach.
//
// The structure file name (row 1) is read to the end of its line, so names
// with blanks come back whole. Counts read from a file are bounded: a file
// announcing more than 20 chemical bonds, more than kMaxSettingsElements active
// elements, groups or bond entries is refused. Interface thread.
#include <QByteArray>
#include <QString>

class StructureRefinement;

constexpr int kMaxSettingsElements = 4096;
constexpr int kMaxSettingsGroupAtoms = 1 << 20;  // atoms over all groups

// The file's text for the engine's settings.
QByteArray FormatRefinementSettings(const StructureRefinement& engine);
// Reads a settings text into the engine (its settings only). A value that cannot be read
// leaves its field at the engine's value; a count beyond the limits refuses the text.
bool ParseRefinementSettings(const QByteArray& text, StructureRefinement& engine, QString& error);

// Writes the engine's settings; false with "Unable to create Settings file".
bool SaveRefinementSettings(const StructureRefinement& engine, const QString& path, QString& error);
// The settings of the current (last run) structure refinement, gRefinementSettings; false
// without one or when the file cannot be created.
bool SaveStructureRefinementSettings(const QString& path, QString& error);
// Replaces gRefinementSettings by a new default engine, then reads the file into it;
// false with "Settings file does not exist" or the reason the text was refused.
bool LoadRefinementSettings(const QString& path, QString& error);
