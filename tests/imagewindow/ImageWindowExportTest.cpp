// Raw export, Save Screen, numbered series and movies from an image window,
// each reached as the user reaches it: the menus are opened (refreshing
// their rules), the item must be enabled, then it is triggered; file
// dialogs are answered by the dialog hook. Files are read back byte by byte.
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TImageEditDialog.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ImageWindowExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallImageWindows();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
    }

    // Opens the menus named (each refreshes its items), checks every one and
    // the item are enabled, then triggers the item.
    static void TriggerThroughMenus(TImageWindow* w, const QStringList& menus, const char* action)
    {
        for (const QString& name : menus) {
            QMenu* m = w->findChild<QMenu*>(name);
            ASSERT_NE(m, nullptr) << name.toStdString();
            QMetaObject::invokeMethod(m, "aboutToShow");
            ASSERT_TRUE(m->isEnabled()) << name.toStdString();
        }
        QAction* a = w->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }

    static bool ItemEnabled(TImageWindow* w, const QStringList& menus, const char* action)
    {
        for (const QString& name : menus) {
            QMenu* m = w->findChild<QMenu*>(name);
            QMetaObject::invokeMethod(m, "aboutToShow");
            if (!m->isEnabled())
                return false;
        }
        QAction* a = w->findChild<QAction*>(QLatin1String(action));
        return a && a->isEnabled();
    }

    // Save dialogs get `file` in the temporary folder; the proposed name is kept.
    void AnswerSaveWith(const QString& file)
    {
        SetModalDialogHook([this, file](QDialog* d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                fProposed = fd->selectedFiles().value(0);
                fDialogTitles << fd->windowTitle();
                fd->selectFile(fDir.filePath(file));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }

    static TImageWindow* Open(int w, int h, const QString& name, const std::function<float(int, int)>& f)
    {
        std::vector<float> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = f(x, y);
        auto* image = new TImage(w, h, kPixelFloat32, v.data());
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    static TImageWindow* ShowStack(int frames, int w, int h)
    {
        auto* stack = new TImageStack();
        for (int i = 0; i < frames; ++i) {
            std::vector<float> v(std::size_t(w) * h);
            for (std::size_t k = 0; k < v.size(); ++k)
                v[k] = float((k * 7 + std::size_t(i) * 31) % 255);
            EXPECT_TRUE(stack->Add(new TStackImage(stack, w, h, v.data(), kPixelFloat32)));
        }
        stack->SetCurrentImage(0);
        stack->Display();
        return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last();
    }

    QByteArray ReadAll(const QString& name) const
    {
        QFile f(fDir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool WaitUntilIdle(TImageWindow* w, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (w->IsRecordingMovie() && t.elapsed() < ms)
            QTest::qWait(20);
        return !w->IsRecordingMovie();
    }

    QTemporaryDir fDir;
    QString fProposed;
    QStringList fDialogTitles;
};

TEST_F(ImageWindowExport, RawExportWritesTheBytesTheMenuPromises)
{
    // Values 100..200 as signed bytes: 200 does not fit, so it must not wrap
    // to 0xC8 (-56); the export scales such a range onto 0..127.
    TImageWindow* w = Open(16, 10, "grain.tif", [](int x, int y) { return 100.0f + float((x + 16 * y) % 101); });
    ASSERT_NE(w, nullptr);
    AnswerSaveWith("signed");
    TriggerThroughMenus(w, {"menuFILE", "menuExport_Raw_Data_As"}, "actionInteger_1_Byte_Signed");
    EXPECT_EQ(QFileInfo(fProposed).fileName(), "grain16x10.raw");
    EXPECT_EQ(fDialogTitles.value(0), "Export Image As");
    const QByteArray bytes = ReadAll("signed.raw"); // no suffix typed: ".raw" added
    ASSERT_EQ(bytes.size(), 160);
    EXPECT_EQ(std::int8_t(bytes[0]), 0);     // 100, the minimum
    EXPECT_EQ(std::int8_t(bytes[100]), 127); // 200, the maximum
    for (char b : bytes)
        EXPECT_GE(std::int8_t(b), 0) << "a value wrapped";
    // A name that ends in a digit keeps the size apart from it.
    w->Image()->SetName(QStringLiteral("16_STOimage_1.ser"));
    AnswerSaveWith("digit.raw");
    TriggerThroughMenus(w, {"menuFILE", "menuExport_Raw_Data_As"}, "actionInteger_1_Byte_Signed");
    EXPECT_EQ(QFileInfo(fProposed).fileName(), "16_STOimage_1_16x10.raw");

    // 32-bit floats are the values themselves, little-endian.
    AnswerSaveWith("f.raw");
    TriggerThroughMenus(w, {"menuFILE", "menuExport_Raw_Data_As"}, "actionReal_4_Byte");
    const QByteArray floats = ReadAll("f.raw");
    ASSERT_EQ(floats.size(), 640);
    float v37;
    std::memcpy(&v37, floats.constData() + 37 * 4, 4);
    EXPECT_EQ(v37, 137.0f);
    // A real image offers no complex type; a complex one only the complex type.
    EXPECT_FALSE(ItemEnabled(w, {"menuFILE", "menuExport_Raw_Data_As"}, "actionComplex_8_Byte"));
    w->Image()->FFT();
    EXPECT_FALSE(ItemEnabled(w, {"menuFILE", "menuExport_Raw_Data_As"}, "actionReal_4_Byte"));
    AnswerSaveWith("c.raw");
    TriggerThroughMenus(w, {"menuFILE", "menuExport_Raw_Data_As"}, "actionComplex_8_Byte");
    EXPECT_EQ(ReadAll("c.raw").size(), 16 * 10 * 8);
}

TEST_F(ImageWindowExport, RawExportToAnUnwritablePlaceSaysSo)
{
    TImageWindow* w = Open(4, 4, "x", [](int x, int) { return float(x); });
    ASSERT_NE(w, nullptr);
    AnswerSaveWith("no/such/folder/x.raw");
    testsupport::AlertRecorder alerts;
    TriggerThroughMenus(w, {"menuFILE", "menuExport_Raw_Data_As"}, "actionReal_4_Byte");
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].contains("could not be written"));
}

TEST_F(ImageWindowExport, NumberedSeriesRunsPast999)
{
    TImageWindow* w = ShowStack(1000, 2, 2);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsStackImage());
    AnswerSaveWith("s.raw");
    TriggerThroughMenus(w, {"menuFILE", "menuImage_Stack"}, "actionSave_As_Raw_Sequential_Images");
    EXPECT_EQ(QFileInfo(fProposed).fileName(), "untitled2x2_.raw"); // the dialog adds its suffix
    const QStringList files = QDir(fDir.path()).entryList({"s_*.raw"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 1000);
    for (const char* name : {"s_001.raw", "s_009.raw", "s_010.raw", "s_099.raw", "s_100.raw", "s_999.raw", "s_1000.raw"})
        EXPECT_TRUE(files.contains(name)) << name;
    EXPECT_EQ(ReadAll("s_1000.raw").size(), 16); // four raw floats
    // A single image has no stack to save.
    TImageWindow* single = Open(4, 4, "single", [](int, int) { return 1.0f; });
    EXPECT_FALSE(ItemEnabled(single, {"menuFILE", "menuImage_Stack"}, "actionSave_As_Raw_Sequential_Images"));
}

TEST_F(ImageWindowExport, MovieHasOneFrameOfTheFirstSizePerImage)
{
    TImageWindow* w = ShowStack(3, 64, 48);
    ASSERT_NE(w, nullptr);
    w->ResizeContent(130, 97);
    QCoreApplication::processEvents();
    // The window keeps every menu title: its content may be wider than asked.
    const int firstWidth = w->centralWidget()->width() & ~1;
    ASSERT_GE(firstWidth, 130);
    AnswerSaveWith("movie.avi");
    TriggerThroughMenus(w, {"menuFILE", "menuImage_Stack"}, "actionSave_As_QuickTime_Movie");
    ASSERT_TRUE(w->IsRecordingMovie());
    // A resize mid-recording must not change the frames' size.
    QTest::qWait(1);
    w->ResizeContent(300, 250);
    ASSERT_TRUE(WaitUntilIdle(w, 5000));
    EXPECT_EQ(w->Image()->GetOwningStack()->GetCurrentIndex(), 2); // the last image shown
    const QByteArray movie = ReadAll("movie.mpg");
    ASSERT_GT(movie.size(), 4);
    EXPECT_EQ(movie.right(4), QByteArray::fromHex("000001b7"));
    // Read from the stream itself: the sequence header's size and rate, the
    // MPEG-2 sequence extension, and one picture start code per frame.
    const int seq = movie.indexOf(QByteArray::fromHex("000001b3"));
    ASSERT_GE(seq, 0);
    const auto byte = [&](int i) { return int(std::uint8_t(movie[seq + 4 + i])); };
    EXPECT_EQ((byte(0) << 4) | (byte(1) >> 4), firstWidth); // the first content size, even-rounded
    EXPECT_EQ(((byte(1) & 0xF) << 8) | byte(2), 96);
    EXPECT_EQ(byte(3) & 0xF, 3); // frame-rate code 3: 25 frames a second
    const int ext = movie.indexOf(QByteArray::fromHex("000001b5"));
    ASSERT_GE(ext, 0);
    EXPECT_EQ(std::uint8_t(movie[ext + 4]) >> 4, 1); // sequence extension: MPEG-2
    EXPECT_EQ(movie.count(QByteArray::fromHex("00000100")), 3);

    const QString probe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (probe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed: the stream was checked through its own headers only";
    QProcess p;
    p.start(probe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,nb_read_frames,r_frame_rate", "-of", "default=nw=1",
                    fDir.filePath("movie.mpg")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("codec_name=mpeg2video")) << out.toStdString();
    EXPECT_TRUE(out.contains("nb_read_frames=3")) << out.toStdString();
    EXPECT_TRUE(out.contains("r_frame_rate=25/1")) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("width=%1").arg(firstWidth))) << out.toStdString(); // even-rounded first frame
    EXPECT_TRUE(out.contains("height=96")) << out.toStdString();
}

TEST_F(ImageWindowExport, ClosingTheWindowEndsTheMovieCleanly)
{
    TImageWindow* w = ShowStack(400, 256, 256);
    ASSERT_NE(w, nullptr);
    AnswerSaveWith("cut.mpg");
    TriggerThroughMenus(w, {"menuFILE", "menuImage_Stack"}, "actionSave_As_QuickTime_Movie");
    ASSERT_TRUE(w->IsRecordingMovie());
    // The stack commands are off while the movie runs.
    EXPECT_FALSE(ItemEnabled(w, {"menuFILE", "menuImage_Stack"}, "actionSave_As_MRC_File"));
    QTest::qWait(30);
    ASSERT_TRUE(w->IsRecordingMovie()) << "the movie ended before the window closed";
    delete w;
    QTest::qWait(150); // no tick may reach the deleted window
    const QByteArray movie = ReadAll("cut.mpg");
    ASSERT_GT(movie.size(), 4);
    EXPECT_EQ(movie.right(4), QByteArray::fromHex("000001b7"));
}

TEST_F(ImageWindowExport, StackRecordsItsWindowAsAMovie)
{
    TImageWindow* w = ShowStack(2, 32, 32);
    ASSERT_NE(w, nullptr);
    TImageStack* stack = w->Image()->GetOwningStack();
    ASSERT_EQ(stack->GetWindow(), static_cast<TObjectHost*>(w));
    // What a script asks of the stack: its window records the movie.
    ASSERT_TRUE(stack->SaveAsMovie(fDir.filePath("script.mpg"), 0.1f));
    EXPECT_TRUE(w->IsRecordingMovie());
    testsupport::AlertRecorder alerts;
    EXPECT_FALSE(stack->SaveAsMovie(fDir.filePath("again.mpg"))) << "one movie at a time";
    EXPECT_EQ(alerts.Alerts().size(), 1);
    ASSERT_TRUE(WaitUntilIdle(w, 5000));
    const QByteArray movie = ReadAll("script.mpg");
    ASSERT_GT(movie.size(), 4);
    EXPECT_EQ(movie.count(QByteArray::fromHex("00000100")), 2);
    EXPECT_FALSE(QFile::exists(fDir.filePath("again.mpg")));
}

TEST_F(ImageWindowExport, MoviesNeedAStackWithImages)
{
    TImageWindow* single = Open(8, 8, "one", [](int, int) { return 1.0f; });
    testsupport::AlertRecorder alerts;
    EXPECT_TRUE(single->handleCommand('SStM')); // the code is answered, nothing is recorded
    EXPECT_FALSE(single->StartMovieRecording(fDir.filePath("one.mpg")));
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_FALSE(QFile::exists(fDir.filePath("one.mpg")));
    EXPECT_FALSE(single->IsRecordingMovie());
}

TEST_F(ImageWindowExport, SaveScreenWritesAnEvenPictureAndAsksBeforeReplacing)
{
    TImageWindow* w = Open(20, 10, "shot", [](int x, int) { return float(x); });
    ASSERT_NE(w, nullptr);
    w->ResizeContent(101, 51);
    QCoreApplication::processEvents();
    AnswerSaveWith("shot.jpg");
    EXPECT_TRUE(w->handleCommand('svwn'));
    const QImage saved(fDir.filePath("shot.png"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width() % 2, 0);
    EXPECT_EQ(saved.height() % 2, 0);
    const qint64 size = QFileInfo(fDir.filePath("shot.png")).size();
    // The second time the file exists: answering No leaves it alone.
    int questions = 0;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
            fd->selectFile(fDir.filePath("shot.png"));
            return int(QDialog::Accepted);
        }
        ++questions;
        return int(QDialog::Rejected);
    });
    w->ResizeContent(200, 120);
    w->handleCommand('svwn');
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(QFileInfo(fDir.filePath("shot.png")).size(), size);
}

TEST_F(ImageWindowExport, ImageInfoOpensFromTheProcessingMenu)
{
    TImageWindow* w = Open(8, 8, "info", [](int, int) { return 2.0f; });
    ASSERT_NE(w, nullptr);
    QString shownName;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* edit = dynamic_cast<TImageEditDialog*>(d)) {
            if (auto* name = edit->findChild<QLineEdit*>(QStringLiteral("imageName")))
                shownName = name->text();
            return int(QDialog::Rejected);
        }
        return int(QDialog::Rejected);
    });
    TriggerThroughMenus(w, {"menuImages"}, "actionImageInfo");
    EXPECT_EQ(shownName, "info");
}

} // namespace
