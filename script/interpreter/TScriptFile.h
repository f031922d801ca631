#pragma once
// The file a script variable holds (type 10): a TFile (core/TFile.h) bound to
// a path and, while open, read or written as text. Paths without a "/" lie in
// the default folder. Opening for writing replaces an existing file unless
// its owner may not write it (the file's permission alert).
#include "core/TFile.h"
#include <QByteArray>
#include <QString>

class TScriptFile {
public:
    enum Mode { kReadOnly = TFile::kReadOnly, kWriteOnly = TFile::kWriteOnly };
    // The longest piece readline returns; a longer line arrives in pieces.
    static constexpr int kMaximumLineLength = 4096;

    TScriptFile() = default;
    explicit TScriptFile(const QString& path);
    TScriptFile(const TScriptFile& other); // same paths, closed

    // The path of the file in use (empty while bound to none).
    QString Path() const { return fFile.FilePath(); }
    // Binds another file, closed; the name stays the constructed one.
    void SetPath(const QString& path) { fFile.SetPath(path); }
    bool IsOpen() const { return fFile.IsOpen(); }
    // Base name of the path the value was made with (empty for one made
    // without a path), the name the script's messages give.
    const QString& Name() const { return fFile.Name(); }

    // Opens the bound file; with a path, binds it first when bound to none.
    // False after the file's own message when it cannot be opened.
    bool Open(Mode mode) { return fFile.Open(int(mode)); }
    bool Open(const QString& path, Mode mode) { return fFile.Open(path, int(mode)); }
    void Close() { fFile.Close(); }
    // One line (or the next piece of a long one) without its end, opening the
    // file for reading when it is not open; false at the end of the file.
    bool ReadLine(QByteArray& line);
    // The rest of the file; false when not open for reading.
    bool ReadAll(QByteArray& text) { return fFile.ReadAll(text); }
    // False when the file is not open for writing or not all was written.
    bool Write(const QByteArray& text);

private:
    TFile fFile;
};

// A bare name in the default folder; a text with "/" unchanged.
QString CompleteScriptPath(const QString& text);

// The default folder of script files (settable; the home folder until set).
QString ScriptDefaultFolder();
void SetScriptDefaultFolder(const QString& folder);
