// The MPEG movie writer (decoded back with the library) and the movie player
// window.
#include "support/TestSupport.h"

#include "fileformats/ui/TVideoPlayer.h"
#include "fileformats/ui/TVideoWindow.h"
#include "fileformats/movie/VideoEncoder.h"
#include "fileformats/ui/WidgetFrames.h"
#include "image/TImage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

using testsupport::AlertRecorder;

namespace {

// A bright Gaussian spot moving right by 3 pixels a frame, as BGRA bytes.
std::vector<uchar> GaussianFrame(int width, int height, int frame)
{
    // The rows are packed with no padding, so the stride is width * 4. encodeFrame() gets only the
    // pointer, so width and height have to match the ones given to initCodec().
    std::vector<uchar> pixels(size_t(width) * height * 4);
    // The centre column is 10 in frame 0 and 37 in frame 9. The centre row is height / 2, the same
    // row DecodeMovie() samples.
    const double cx = 10 + 3 * frame, cy = height / 2.0, s = 4.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // The exponential is at most 1, so the result fits a byte: 255 at the centre, and 155
            // at 4 pixels away (255 * exp(-0.5) = 154.7).
            const auto v = static_cast<uchar>(std::lround(255.0 * std::exp(-r2 / (2 * s * s))));
            uchar* p = &pixels[(size_t(y) * width + x) * 4];
            // Equal blue, green and red give a grey whose luma rises with v, so the column of the
            // brightest luma is the centre of the spot.
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return pixels;
}

// The defaults stand for "nothing decoded". A file that cannot be opened gives zero frames and
// brightestX = -1.
struct Decoded {
    int frames = 0;
    int width = 0, height = 0;
    bool sizesAgree = true;
    double brightestX = -1;  // column of the brightest luma sample in the last frame
};

// Parses the raw MPEG-2 stream and decodes every frame with the library.
Decoded DecodeMovie(const QString& path)
{
    Decoded out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    // The movie is a bare video stream without a container, so a parser has to cut it into packets
    // before the decoder can take them.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecParserContext* parser = av_parser_init(codec->id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no frame or several, so this receives until the decoder returns an
    // error code, which means either that it wants more input or that it has finished.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++out.frames;
            if (out.frames == 1) {
                out.width = frame->width;
                out.height = frame->height;
            }
            out.sizesAgree = out.sizesAgree && frame->width == out.width && frame->height == out.height;
            // best starts again for every frame, so brightestX ends with the value of the last
            // one. The strict comparison keeps the leftmost of equally bright columns.
            int best = -1;
            for (int x = 0; x < frame->width; ++x) {
                // Rows of a decoded frame may be padded, so the step from row to row is linesize
                // and not the width. Plane 0 holds the luma.
                const int v = frame->data[0][(frame->height / 2) * frame->linesize[0] + x];
                if (v > best) { best = v; out.brightestX = x; }
            }
        }
    };
    // libavcodec may read a little past the end of its input, so the copy carries the zeroed
    // padding it asks for.
    std::vector<uint8_t> buffer(size_t(bytes.size()) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    const uint8_t* data = buffer.data();
    int left = int(bytes.size());
    while (left > 0) {
        // The parser returns how many bytes it took and sets packet->size only when a whole
        // picture has been gathered. Many rounds can pass without a packet.
        const int used = av_parser_parse2(parser, ctx, &packet->data, &packet->size, data, left, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (packet->size && avcodec_send_packet(ctx, packet) == 0)
            drain();
    }
    // The parser learns that a picture is over when the next one starts. Empty input makes it hand
    // out the last one, which would otherwise be missing from the count.
    av_parser_parse2(parser, ctx, &packet->data, &packet->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (packet->size && avcodec_send_packet(ctx, packet) == 0)
        drain();
    // A null packet tells the decoder that the stream is over, so it releases the frames it held
    // back for reordering.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    av_parser_close(parser);
    return out;
}

// Gives the whole file when it is shorter than n bytes.
QByteArray Tail(const QString& path, int n)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().right(n);
}

} // namespace

TEST(MovieWriter, TenGaussianFramesDecodeBackAtTheirSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("spot.mpg");
    AlertRecorder alerts;
    {
        // The block ends the encoder's life before the file is read back, so whatever the
        // destructor still writes is in it.
        tgt::VideoEncoder encoder(path);
        ASSERT_TRUE(encoder.initCodec(64, 48));
        for (int f = 0; f < 10; ++f) {
            const std::vector<uchar> pixels = GaussianFrame(64, 48, f);
            encoder.encodeFrame(pixels.data());
        }
        EXPECT_EQ(encoder.FrameCounter(), 10);
        // The frames are flushed here and the destructor runs afterwards. The count of 10 below
        // shows that this neither loses nor repeats a frame.
        encoder.outputDelayedFrames();
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(';').toStdString();
    // These bytes are the MPEG-2 sequence end code. The length is passed because the first byte is
    // zero and would end a C string.
    EXPECT_EQ(Tail(path, 4), QByteArray("\x00\x00\x01\xB7", 4));
    const Decoded d = DecodeMovie(path);
    EXPECT_EQ(d.frames, 10);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 48);
    EXPECT_TRUE(d.sizesAgree);
    // The spot of the last frame is at x = 37.
    EXPECT_NEAR(d.brightestX, 37.0, 2.0);
}

TEST(MovieWriter, FileNamesGetTheMovieSuffix)
{
    const QString here = QDir::currentPath();
    EXPECT_EQ(tgt::MovieFileName("movie"), QString("movie.mpg"));
    // Replacing a suffix also makes a relative name absolute, while the bare name above keeps its
    // relative form.
    EXPECT_EQ(tgt::MovieFileName("movie.avi"), here + "/movie.mpg");
    // Only the last suffix is replaced, so the ".1" stays part of the name.
    EXPECT_EQ(tgt::MovieFileName("/tmp/x/run.1.avi"), QString("/tmp/x/run.1.mpg"));
    QTemporaryDir dir;
    tgt::VideoEncoder encoder(dir.filePath("clip.avi"), AV_CODEC_ID_MPEG2VIDEO);
    EXPECT_EQ(encoder.FileName(), dir.filePath("clip.mpg"));
}

TEST(MovieWriter, BadPathsAndSizesFailClearly)
{
    // An empty path has to fail like a missing folder: the constructor throws, so no encoder
    // without a file ever exists.
    for (const QString& bad : {QString("/no/such/folder/m.mpg"), QString()}) {
        try {
            tgt::VideoEncoder encoder(bad);
            FAIL() << "no exception for " << bad.toStdString();
        } catch (const tgt::Exception& e) {
            EXPECT_STREQ(e.what(), "Could not open the movie file");
        }
    }
    QTemporaryDir dir;
    AlertRecorder alerts;
    {
        tgt::VideoEncoder encoder(dir.filePath("zero.mpg"));
        EXPECT_FALSE(encoder.initCodec(0, 10));
        EXPECT_FALSE(encoder.initCodec(-4, 10));
        // With no codec open the frame is dropped before its pixels matter, so null is accepted
        // and the counter stays at 0.
        encoder.encodeFrame(nullptr);  // nothing happens
        EXPECT_EQ(encoder.FrameCounter(), 0);
    }
    // One alert for each refused size. The ignored frame and the destructor add none.
    EXPECT_EQ(alerts.Alerts().size(), 2);
    EXPECT_TRUE(alerts.Alerts().value(0).startsWith("Could not open codec"));
    // A writer that never opened its codec leaves only the end code.
    QFile f(dir.filePath("zero.mpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x00\x00\x01\xB7", 4));
}

TEST(MovieWriter, ImagesRecordAtTheirEvenSizeAndOtherSizesAreScaled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("image.mpg");
    AlertRecorder alerts;
    {
        tgt::VideoEncoder encoder(path);
        std::vector<float> values(size_t(513) * 400);
        for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 513);
        TImage image(513, 400, kPixelFloat32, values.data());
        ASSERT_TRUE(encoder.RecordImageFrame(&image));
        // An odd width is rounded down to the next even one, 513 to 512. The height of 400 is even
        // already and stays.
        EXPECT_EQ(encoder.Width(), 512);
        EXPECT_EQ(encoder.Height(), 400);
        EXPECT_EQ(encoder.FrameCounter(), 2);  // recorded frames advance by two
        // A picture of another size is scaled to the codec's, not read past its end.
        QImage small(100, 30, QImage::Format_RGB32);
        small.fill(Qt::gray);
        encoder.encodePicture(small);
        QLabel label("frame");
        label.resize(121, 47);
        ASSERT_TRUE(RecordWidgetFrame(encoder, &label));
        // No explicit drain: the destructor flushes the encoder.
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(';').toStdString();
    const Decoded d = DecodeMovie(path);
    // One image, one picture and one widget make three frames in the stream, although the counter
    // stood at 2 after the first.
    EXPECT_EQ(d.frames, 3);
    EXPECT_EQ(d.width, 512);
    EXPECT_EQ(d.height, 400);
}

// Pixels whose last row ends where readable memory ends, as a picture's or
// a caller's buffer may: the page after them is unreadable.
class MovieGuardedPixels {
public:
    explicit MovieGuardedPixels(std::size_t bytes)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages and adds one for the guard. With 4096-byte pages, 37 x 5 x 4 =
        // 740 bytes need one page plus the guard, 8192 in total.
        fLength = (bytes + page - 1) / page * page + page;
        void* m = mmap(nullptr, fLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mapping leaves Pixels() null, so callers check it before use.
        fBase = m == MAP_FAILED ? nullptr : static_cast<uchar*>(m);
        if (fBase) {
            mprotect(fBase + fLength - page, page, PROT_NONE);
            // The buffer is pushed against the guard page, so reading one byte past its end stops
            // the program. In the 740-byte example it starts at offset 3356.
            fPixels = fBase + fLength - page - bytes;
            std::memset(fPixels, 0x80, bytes);
        }
    }
    ~MovieGuardedPixels()
    {
        if (fBase)
            munmap(fBase, fLength);
    }
    uchar* Pixels() const { return fPixels; }

private:
    uchar* fBase = nullptr;
    uchar* fPixels = nullptr;
    std::size_t fLength = 0;
};

TEST(MovieWriter, FramesAreNotReadPastTheirLastRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("edge.mpg");
    AlertRecorder alerts;
    {
        tgt::VideoEncoder encoder(path);
        ASSERT_TRUE(encoder.initCodec(512, 400));
        MovieGuardedPixels frame(std::size_t(512) * 400 * 4);
        ASSERT_TRUE(frame.Pixels());
        encoder.encodeFrame(frame.Pixels());
        // Pictures of other sizes are scaled; their rows end at the guard too.
        for (const auto& [w, h] : {std::pair{100, 41}, std::pair{37, 5}, std::pair{513, 399}, std::pair{1, 1}}) {
            MovieGuardedPixels picture(std::size_t(w) * h * 4);
            ASSERT_TRUE(picture.Pixels());
            // This QImage constructor wraps the buffer without copying it, so picture has to
            // outlive image. The stride of w * 4 leaves no padding after the last row.
            const QImage image(picture.Pixels(), w, h, w * 4, QImage::Format_RGB32);
            encoder.encodePicture(image);
        }
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(';').toStdString();
    // One full-size frame and four scaled pictures.
    EXPECT_EQ(DecodeMovie(path).frames, 5);
}

TEST(MoviePlayer, WindowOpensOffscreenOnAMovieAndOnAnUnplayableFile)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("run.mpg");
    {
        // The encoder is destroyed at the end of the block, so the player below finds a finished
        // file.
        tgt::VideoEncoder encoder(movie);
        ASSERT_TRUE(encoder.initCodec(32, 32));
        for (int f = 0; f < 3; ++f) {
            const std::vector<uchar> pixels = GaussianFrame(32, 32, f);
            encoder.encodeFrame(pixels.data());
        }
    }
    QFile junk(dir.filePath("junk.mpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a movie at all");
    junk.close();
    for (const QString& path : {movie, junk.fileName()}) {
        auto* window = new TVideoWindow(path);
        EXPECT_EQ(window->windowTitle(), QFileInfo(path).completeBaseName());
        TVideoPlayer* player = window->Player();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->MediaPlayer()->source(), QUrl::fromLocalFile(path));
        // No audio or video device here: playback may fail, but the status is
        // reported and nothing crashes.
        player->play();
        // The player reports its status through the event loop, so events are processed for a few
        // short rounds of at most 10 ms each.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(TVideoPlayer::MediaStatusText(player->MediaPlayer()->mediaStatus()).isEmpty());
        player->SetLooping(true);
        EXPECT_TRUE(player->IsLooping());
        EXPECT_EQ(player->MediaPlayer()->loops(), int(QMediaPlayer::Infinite));
        delete window;
    }
}
