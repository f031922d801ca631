#pragma once
// The file a script variable holds (type 10): a path and, while open, a text
// file for reading or writing. Paths without a "/" lie in the default
// folder. Opening an existing file for writing asks first; without a display
// the answer is no and the file is left alone.
#include <QFile>
#include <QString>
#include <memory>

class TScriptFile {
public:
    enum Mode { kReadOnly = 0, kWriteOnly = 1 };
    // The longest line readline returns; longer lines are cut there.
    static constexpr int kMaximumLineLength = 4096;

    TScriptFile() = default;
    explicit TScriptFile(const QString& path);
    TScriptFile(const TScriptFile& other); // same path, closed
    ~TScriptFile();

    const QString& Path() const { return fPath; }
    void SetPath(const QString& path);
    bool IsBound() const { return !fPath.isEmpty(); }
    bool IsOpen() const { return fFile && fFile->isOpen(); }
    // Base name of the path.
    QString Name() const;

    // False (with the reason) when the file cannot be opened, or the user
    // declines to replace an existing file.
    bool Open(Mode mode, QString& error);
    void Close();
    // One line without its end; false at the end of the file or when not open for reading.
    bool ReadLine(QByteArray& line);
    // The rest of the file; false when not open for reading.
    bool ReadAll(QByteArray& text);
    bool Write(const QByteArray& text);

private:
    QString fPath;
    std::unique_ptr<QFile> fFile;
};

// A bare name in the default folder; a text with "/" unchanged.
QString CompleteScriptPath(const QString& text);

// The default folder of script files (settable; the home folder until set).
QString ScriptDefaultFolder();
void SetScriptDefaultFolder(const QString& folder);
