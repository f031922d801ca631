/*
 * Carries the FFT library's planner knowledge from one run to the next through a text file.
 * Installing remembers a folder and imports its file after a format check; noted growth then marks
 * the shared state dirty, and a throttled or forced write claims that mark, exports the knowledge
 * and replaces the file. Two locks are involved: the state's own lock guards folder, mark and
 * throttle, the planner mutex guards the library's knowledge. The state's lock is released before
 * the planner mutex is taken, so noting growth cannot deadlock with a write.
 */
#include "image/FFTWisdom.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/Alerts.h"
#include "image/FFTPlans.h"

namespace fftwisdom_detail {

// How long the exit waits for a measurement still running before it gives up
// writing (the file then keeps what the last write put there).
constexpr int kExitWaitMs = 2000;

// Field widths the library keeps for an entry's flags; wider values make its
// reader abort the process instead of failing.
constexpr std::uint32_t kFlagLimit = 1u << 20;
constexpr std::uint32_t kImpatienceLimit = 1u << 9;

struct WisdomState {
    std::mutex lock; // guards the members; takes no other lock while held
    QString folder; // empty: not installed
    bool dirty = false; // measured plans added since the last write
    std::int64_t lastAttemptMs = 0;
    // A separate flag, because the steady clock's origin is arbitrary and a zero in lastAttemptMs
    // could not reliably mean that no write was tried.
    bool everAttempted = false;
    // Limits write failures reported through WriteFailed to one log line per installation; only
    // InstallFFTWisdom resets it.
    bool failureLogged = false;
    // Stays set after uninstalling, so that installing again does not register the exit routine a
    // second time.
    bool exitHooked = false;
};

WisdomState& State()
{
    static auto* state = new WisdomState; // outlives a background write at exit
    return *state;
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString FileIn(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kFFTWisdomFileName));
}

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The log belongs to the interface thread: lines from elsewhere, and lines
// from before the log window exists, arrive through the event loop.
void LogWisdomLine(const QString& text)
{
    // The text is captured by value because the queued call runs after this function has returned.
    // Without an application object there is no event loop to post to, so the line is appended
    // directly in the calling thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { AppendLineToLog(text); }, Qt::QueuedConnection);
    else
        AppendLineToLog(text);
}

// Stops the planner before writing, since the export needs the planner mutex that a running
// measurement holds. When the wait times out, the folder stays installed and nothing is written.
void WisdomAtExit()
{
    if (FFTWisdomFilePath().isEmpty())
        return;
    if (!StopBackgroundFFTPlanning(kExitWaitMs))
        return; // the planner is busy measuring; writing would wait for it
    UninstallFFTWisdom();
}

// The writer under the throttle: claims the pending write, or returns an
// empty path.
QString ClaimWrite(bool force)
{
    WisdomState& s = State();
    std::lock_guard guard(s.lock);
    if (s.folder.isEmpty() || !s.dirty)
        return QString();
    const std::int64_t now = NowMs();
    // Failed attempts count too, so a folder that cannot be written is not retried at every call.
    // With the last attempt at 50000 ms, a call at 57000 is refused (7000 < 10000) and one at
    // 60000 passes.
    if (!force && s.everAttempted && now - s.lastAttemptMs < kFFTWisdomWriteIntervalMs)
        return QString();
    // Cleared before the export, not after it: growth noted while the file is being written sets
    // the mark again and gets a later write, where clearing afterwards would lose it.
    s.dirty = false;
    s.lastAttemptMs = now;
    s.everAttempted = true;
    return FileIn(s.folder);
}

void WriteFailed(const QString& error)
{
    WisdomState& s = State();
    bool log = false;
    {
        std::lock_guard guard(s.lock);
        s.dirty = true; // tried again after the interval, and at exit
        log = !s.failureLogged;
        s.failureLogged = true;
    }
    if (log)
        LogWisdomLine(error);
}

} // namespace fftwisdom_detail

using namespace fftwisdom_detail;

bool CheckFFTWisdomText(const QByteArray& text, QString& error)
{
    // Accepts the heading of each precision the pattern names, so that a file of the wrong one is
    // reported as such below and not as damaged. Group 1 is the precision prefix, for example fftw
    // or fftwf.
    static const QRegularExpression header(
        QStringLiteral("^\\(fftw-[0-9A-Za-z.\\-]+ (fftw[flq]?)_wisdom( #x[0-9a-fA-F]{1,8}){4}$"));
    // Groups 2 to 4 are the three flag fields checked for range below. Eight hex digits at most
    // always fit 32 bits, so the conversions cannot overflow.
    static const QRegularExpression entry(QStringLiteral(
        "^\\s*\\([A-Za-z0-9_]{1,64} (\\d{1,9}) #x([0-9a-fA-F]{1,8}) #x([0-9a-fA-F]{1,8}) #x([0-9a-fA-F]{1,8})"
        "( #x[0-9a-fA-F]{1,8}){4}\\)$"));
    // Bytes above 0x7E fail whether char is signed or not: as signed values they are negative and
    // so below 0x20. Zero bytes fail as well, so the C string given to the library later is the
    // whole text that was checked.
    for (const char c : text)
        if ((c < 0x20 || c > 0x7E) && c != '\n' && c != '\r' && c != '\t') {
            error = QStringLiteral("it is not plain text");
            return false;
        }
    const QList<QByteArray> lines = text.split('\n');
    enum { kHeader, kEntries, kDone } part = kHeader;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromLatin1(lines[i]).remove(QLatin1Char('\r'));
        const QString where = QStringLiteral("line %1").arg(i + 1);
        if (part == kHeader) {
            const QRegularExpressionMatch m = header.match(line);
            if (!m.hasMatch()) {
                error = where + QStringLiteral(" is not the heading of a wisdom file");
                return false;
            }
            if (m.captured(1) != QLatin1String("fftwf")) {
                error = QStringLiteral("it holds %1 knowledge, not single-precision").arg(m.captured(1));
                return false;
            }
            part = kEntries;
        } else if (part == kEntries) {
            if (line == QLatin1String(")")) {
                part = kDone;
                continue;
            }
            const QRegularExpressionMatch m = entry.match(line);
            if (!m.hasMatch()) {
                error = where + QStringLiteral(" is not a wisdom entry");
                return false;
            }
            const std::uint32_t low = m.captured(2).toUInt(nullptr, 16);
            const std::uint32_t high = m.captured(3).toUInt(nullptr, 16);
            const std::uint32_t impatience = m.captured(4).toUInt(nullptr, 16);
            // The limits are exclusive: fffff passes as a low or high flag and 100000 does not;
            // for the third field 1ff passes and 200 does not.
            if (low >= kFlagLimit || high >= kFlagLimit || impatience >= kImpatienceLimit) {
                error = where + QStringLiteral(" has a flag value out of range");
                return false;
            }
        } else if (!line.trimmed().isEmpty()) {
            // Blank lines are allowed here because a text ending in a newline splits into one
            // more, empty, line.
            error = where + QStringLiteral(" follows the end of the wisdom");
            return false;
        }
    }
    if (part != kDone) {
        error = part == kHeader ? QStringLiteral("it is empty") : QStringLiteral("it ends before the wisdom does");
        return false;
    }
    return true;
}

bool ReadFFTWisdomFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read the FFT wisdom file %1: %2").arg(Shown(path), file.errorString());
        return false;
    }
    // Asks for one byte more than the limit, so an oversized file is recognised without reading
    // all of it.
    const QByteArray text = file.read(kMaxFFTWisdomBytes + 1);
    if (text.size() > kMaxFFTWisdomBytes) {
        error = QStringLiteral("The FFT wisdom file %1 is larger than %2 bytes").arg(Shown(path)).arg(kMaxFFTWisdomBytes);
        return false;
    }
    QString why;
    if (!CheckFFTWisdomText(text, why)) {
        error = QStringLiteral("The FFT wisdom file %1 is damaged: %2").arg(Shown(path), why);
        return false;
    }
    int imported = 0;
    {
        // Taken only after reading and checking are done, so file access does not hold up
        // planning.
        std::lock_guard planning(FFTPlannerMutex());
        // Knowledge imports only into a library with its threads set up, as
        // it was when the knowledge was saved.
        InitFFTThreadsLocked();
        // All or nothing: on a mismatch the library keeps what it knew.
        imported = fftwf_import_wisdom_from_string(text.constData());
    }
    if (!imported) {
        error = QStringLiteral("The FFT wisdom file %1 was made by another version of the FFT library or on "
                               "another kind of processor")
                    .arg(Shown(path));
        return false;
    }
    return true;
}

bool WriteFFTWisdomFile(const QString& path, QString& error)
{
    QByteArray text;
    {
        // Held for the export alone; the slow disk work below runs without it. The library
        // allocates the string and the caller must free it, hence the copy into text.
        std::lock_guard planning(FFTPlannerMutex());
        char* exported = fftwf_export_wisdom_to_string();
        if (exported) {
            text = QByteArray(exported);
            std::free(exported);
        }
    }
    if (text.isEmpty()) {
        error = QStringLiteral("The FFT library gave no wisdom to write to %1").arg(Shown(path));
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot make the folder %1 for the FFT wisdom file").arg(Shown(folder));
        return false;
    }
    QSaveFile file(path);
    // The tests run in order, so a failed or short write never reaches commit, and the old file
    // stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("Cannot write the FFT wisdom file %1: %2").arg(Shown(path), file.errorString());
        return false;
    }
    return true;
}

bool SaveFFTWisdom(const QString& path)
{
    QString error;
    return WriteFFTWisdomFile(path, error);
}

bool LoadFFTWisdom(const QString& path)
{
    QString error;
    return ReadFFTWisdomFile(path, error);
}

bool InstallFFTWisdom(const QString& folder)
{
    const QString dir =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : folder;
    if (dir.isEmpty()) {
        LogWisdomLine(QStringLiteral("No settings folder: FFT plans are measured again in every run"));
        return false;
    }
    WisdomState& s = State();
    bool hookExit = false;
    {
        std::lock_guard guard(s.lock);
        // Set before the file is read, so a missing or damaged file still gets written once new
        // plans are measured.
        s.folder = dir;
        s.dirty = false;
        s.everAttempted = false;
        s.failureLogged = false;
        // Decided under the lock, so only one caller registers the routine. Without an application
        // object the flag stays false and a later call can still do it.
        hookExit = !s.exitHooked && QCoreApplication::instance();
        s.exitHooked = s.exitHooked || hookExit;
    }
    if (hookExit)
        qAddPostRoutine(WisdomAtExit);
    const QString path = FileIn(dir);
    if (!QFileInfo::exists(path))
        return false; // first run
    QString error;
    if (!ReadFFTWisdomFile(path, error)) {
        LogWisdomLine(error + QStringLiteral("; it is ignored and will be replaced"));
        return false;
    }
    return true;
}

void UninstallFFTWisdom()
{
    QString error;
    // Must come before the folder is cleared, as a claim without a folder returns an empty path
    // and the new knowledge would go unwritten. It also takes the state's lock itself, so it
    // cannot run under the guard below.
    if (!FlushFFTWisdom(error))
        LogWisdomLine(error);
    WisdomState& s = State();
    std::lock_guard guard(s.lock);
    s.folder.clear();
    s.dirty = false;
}

QString FFTWisdomFilePath()
{
    WisdomState& s = State();
    std::lock_guard guard(s.lock);
    return s.folder.isEmpty() ? QString() : FileIn(s.folder);
}

// Clears only the library's memory; the file, the installed folder and the dirty mark stay as they
// are.
void ForgetFFTWisdom()
{
    std::lock_guard planning(FFTPlannerMutex());
    fftwf_forget_wisdom();
}

void NoteFFTWisdomGrew()
{
    WisdomState& s = State();
    std::lock_guard guard(s.lock);
    // Growth noted while no folder is installed is not remembered as pending.
    if (!s.folder.isEmpty())
        s.dirty = true;
}

int FFTWisdomWriteDueMs()
{
    WisdomState& s = State();
    std::lock_guard guard(s.lock);
    if (s.folder.isEmpty() || !s.dirty)
        return -1;
    if (!s.everAttempted)
        return 0;
    // Mirrors the test in ClaimWrite: 7000 ms after the last attempt 3000 are left, and once the
    // interval has passed the result is 0, never negative, since -1 means nothing to write.
    const std::int64_t left = kFFTWisdomWriteIntervalMs - (NowMs() - s.lastAttemptMs);
    return left > 0 ? int(left) : 0;
}

// The path is claimed first and the state's lock released, then the export takes the planner
// mutex. That mutex is not recursive, so a caller already holding it would block itself.
void WriteFFTWisdomIfDue()
{
    const QString path = ClaimWrite(false);
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteFFTWisdomFile(path, error))
        WriteFailed(error);
}

bool FlushFFTWisdom(QString& error)
{
    const QString path = ClaimWrite(true);
    if (path.isEmpty())
        return true;
    if (!WriteFFTWisdomFile(path, error)) {
        WriteFailed(error);
        return false;
    }
    return true;
}
