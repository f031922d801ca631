// Planner knowledge kept between runs: written to the settings folder,
// loaded in a fresh run, and a damaged file ignored without harm.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "FFTPlanTestHelpers.h"
#include "core/Alerts.h"

using namespace fftplantest;

namespace {

QStringList gWisdomLog;
void RecordWisdomLog(const QString& text)
{
    gWisdomLog.append(text);
}

class FFTWisdom : public PlannerStateTest {
protected:
    void SetUp() override
    {
        PlannerStateTest::SetUp();
        ASSERT_TRUE(fDir.isValid());
        QCoreApplication::processEvents(); // lines still queued by earlier tests
        gWisdomLog.clear();
        SetLogHandler(RecordWisdomLog);
    }
    void TearDown() override
    {
        SetLogHandler(nullptr);
        PlannerStateTest::TearDown();
    }
    QString File() const { return QDir(fDir.path()).filePath(QString::fromLatin1(kFFTWisdomFileName)); }
    QByteArray FileText() const
    {
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteFile(const QByteArray& text) const
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Measures one size through the cache, as the program does.
    static void Measure(int w, int h)
    {
        ASSERT_NE(CachedFFTPlan(w, h, FFTW_FORWARD), nullptr);
        WaitForBackgroundFFTPlanning();
    }
    // The log lines queued for the interface thread.
    static QString Logged()
    {
        QCoreApplication::processEvents();
        return gWisdomLog.join(QLatin1Char('|'));
    }

    QTemporaryDir fDir;
};

QByteArray ExportedWisdom()
{
    std::lock_guard planning(FFTPlannerMutex());
    char* text = fftwf_export_wisdom_to_string();
    QByteArray copy(text);
    std::free(text);
    return copy;
}

} // namespace

TEST_F(FFTWisdom, WrittenWhenMeasuredAndLoadedInTheNextRun)
{
    EXPECT_FALSE(InstallFFTWisdom(fDir.path())); // first run: no file yet
    EXPECT_EQ(FFTWisdomFilePath(), File());
    Measure(50, 36);
    // The first measured plan is written at once by the background thread.
    ASSERT_TRUE(QFile::exists(File()));
    EXPECT_TRUE(FileText().startsWith("(fftw-"));

    // Next run: nothing known until the file is read.
    UninstallFFTWisdom();
    FreshRun();
    EXPECT_FALSE(PlannerKnows(50, 36, FFTW_FORWARD));
    EXPECT_TRUE(InstallFFTWisdom(fDir.path()));
    EXPECT_TRUE(PlannerKnows(50, 36, FFTW_FORWARD));
    // The cache's first plan of the size is the measured one: nothing queued.
    ASSERT_NE(CachedFFTPlan(50, 36, FFTW_FORWARD), nullptr);
    const TFFTPlanCounts counts = FFTPlanCounts();
    EXPECT_EQ(counts.final, 1);
    EXPECT_EQ(counts.provisional, 0);
    EXPECT_EQ(counts.pending, 0);
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(FFTWisdom, LaterPlansAreThrottledAndWrittenByTheFlush)
{
    InstallFFTWisdom(fDir.path());
    Measure(44, 30);
    const QByteArray firstWrite = FileText();
    ASSERT_FALSE(firstWrite.isEmpty());
    Measure(46, 30); // within the write interval: kept for later
    EXPECT_EQ(FileText(), firstWrite);
    QString error;
    EXPECT_TRUE(FlushFFTWisdom(error)) << error.toStdString();
    EXPECT_NE(FileText(), firstWrite);

    FreshRun();
    QString readError;
    ASSERT_TRUE(ReadFFTWisdomFile(File(), readError)) << readError.toStdString();
    EXPECT_TRUE(PlannerKnows(44, 30, FFTW_FORWARD));
    EXPECT_TRUE(PlannerKnows(46, 30, FFTW_FORWARD));
}

TEST_F(FFTWisdom, DamagedOrForeignFilesAreIgnoredWithALogLine)
{
    // Knowledge from this run, which no bad file may take away.
    Measure(42, 26);
    const QByteArray good = ExportedWisdom();
    ASSERT_TRUE(good.startsWith("(fftw-"));
    const int headerEnd = good.indexOf('\n');
    const QByteArray header = good.left(headerEnd + 1);
    QString checkError;
    ASSERT_TRUE(CheckFFTWisdomText(good, checkError)) << checkError.toStdString();

    // Same format, another planner configuration: one digit of its signature changed.
    QByteArray foreignMachine = good;
    const int lastDigit = headerEnd - 1;
    foreignMachine[lastDigit] = foreignMachine[lastDigit] == '1' ? '2' : '1';
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"text of another kind", "not wisdom at all\n"},
        {"empty", ""},
        {"binary bytes", QByteArray("(fftw-3\x01\xff\x00 junk", 16)},
        {"double precision", QByteArray(good).replace("fftwf_wisdom", "fftw_wisdom")},
        {"cut short", good.left(good.size() - 3)},
        // Flag fields wider than the library keeps: its own reader would abort.
        {"flag out of range", header + "  (fftwf_dft_nop_register 0 #xfffffff #x11bdd #x0 #xf21007b3 #x055a3c81 "
                                       "#xdea99bdd #x6e08522c)\n)\n"},
        {"impatience out of range", header + "  (TIMEOUT 0 #x11bdd #x11bdd #xfffff #xf21007b3 #x055a3c81 "
                                             "#xdea99bdd #x6e08522c)\n)\n"},
        {"trailing text", good + "(more)\n"},
        {"another machine", foreignMachine},
        {"too long", QByteArray(kMaxFFTWisdomBytes + 1, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gWisdomLog.clear();
        WriteFile(c.text);
        EXPECT_FALSE(InstallFFTWisdom(fDir.path()));
        const QString log = Logged();
        EXPECT_TRUE(log.contains(QDir::toNativeSeparators(File()))) << log.toStdString();
        EXPECT_TRUE(log.contains(QLatin1String("ignored"))) << log.toStdString();
        EXPECT_TRUE(PlannerKnows(42, 26, FFTW_FORWARD));
        UninstallFFTWisdom();
    }

    // The next measured plan replaces the bad file with a good one.
    WriteFile("garbage\n");
    InstallFFTWisdom(fDir.path());
    Measure(38, 26);
    FreshRun();
    QString error;
    EXPECT_TRUE(ReadFFTWisdomFile(File(), error)) << error.toStdString();
    EXPECT_TRUE(PlannerKnows(38, 26, FFTW_FORWARD));
}

TEST_F(FFTWisdom, AnUnwritableFolderIsReportedNotFatal)
{
    // A plain file where the folder should be.
    const QString blocker = QDir(fDir.path()).filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString path = QDir(blocker).filePath(QString::fromLatin1(kFFTWisdomFileName));
    QString error;
    EXPECT_FALSE(WriteFFTWisdomFile(path, error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(blocker))) << error.toStdString();
    EXPECT_FALSE(ReadFFTWisdomFile(path, error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();

    // Background writes to it fail once in the log and planning goes on.
    InstallFFTWisdom(blocker);
    Measure(34, 22);
    EXPECT_TRUE(PlannerKnows(34, 22, FFTW_FORWARD));
    EXPECT_TRUE(Logged().contains(QLatin1String("Cannot"))) << Logged().toStdString();
    EXPECT_FALSE(FlushFFTWisdom(error));
}

// A run that simulated something saves knowledge of threaded plans; the next
// run reads it at start, before anything has asked for threads.
TEST_F(FFTWisdom, ThreadedPlansSavedAreReadInTheNextRunWithoutANotice)
{
    const int w = 48, h = 40;
    AlignedBuffer scratch(2 * std::size_t(w) * h);
    auto* buf = reinterpret_cast<fftwf_complex*>(scratch.Data());
    auto threadedPlan = [&](unsigned flags) {
        std::lock_guard planning(FFTPlannerMutex());
        if (!InitFFTThreadsLocked())
            return false;
        fftwf_plan_with_nthreads(2);
        fftwf_plan plan = fftwf_plan_dft_2d(h, w, buf, buf, FFTW_FORWARD, flags);
        fftwf_plan_with_nthreads(1);
        if (plan)
            fftwf_destroy_plan(plan);
        return plan != nullptr;
    };
    ASSERT_TRUE(threadedPlan(FFTW_MEASURE));
    EXPECT_FALSE(InstallFFTWisdom(fDir.path()));
    QString error;
    ASSERT_TRUE(WriteFFTWisdomFile(File(), error)) << error.toStdString();
    UninstallFFTWisdom();

    // A fresh run: no plans, no knowledge, the library's threads not set up;
    // reading the file is the first thing it does with the library.
    FreshRun();
    {
        std::lock_guard planning(FFTPlannerMutex());
        fftwf_cleanup_threads();
    }
    EXPECT_TRUE(InstallFFTWisdom(fDir.path()));
    EXPECT_TRUE(Logged().isEmpty()) << Logged().toStdString();
    EXPECT_TRUE(threadedPlan(FFTW_MEASURE | FFTW_WISDOM_ONLY)) << "the saved threaded plan is not known";
}
