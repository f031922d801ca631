#pragma once
// MPEG movies written frame by frame: the raw video stream of the encoder,
// packet after packet, closed by the sequence end code. Frames come from an
// image as displayed, a grab of a widget or 32-bit pixels of the codec size.
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

class QFile;
class QImage;
class TImage;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct TFFmpegCalls;

namespace tgt {

// The movie writer's failure: one text, shown by the caller.
class Exception : public std::exception {
public:
    explicit Exception(const std::string& message) : fMessage(message) {}
    explicit Exception(const char* message) : fMessage(message ? message : "") {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    const char* what() const noexcept override { return fMessage.c_str(); }

private:
    std::string fMessage;
};

class VideoEncoder {
public:
    static constexpr int kBitRate = 16000000;
    static constexpr int kFramesPerSecond = 25;
    static constexpr int kGroupOfPictures = 10;

    // MPEG-2 video into the file named exactly as given.
    explicit VideoEncoder(const QString& file);
    // The file always gets the suffix ".mpg" (see MovieFileName).
    VideoEncoder(const QString& file, AVCodecID codecId);
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    // Drains what the encoder still holds, writes the end code and closes.
    ~VideoEncoder();

    // Opens the codec for frames of this size; false after an alert.
    bool initCodec(int width, int height);
    // One picture of the codec size: 32-bit pixels, bytes blue, green, red,
    // alpha, rows of width x 4 bytes. Null does nothing.
    void encodeFrame(const uchar* pixels);
    // Any 32-bit picture; scaled to the codec size when it differs.
    void encodePicture(const QImage& picture);
    // The image as it is displayed; the first frame opens the codec at the
    // image's even size.
    bool RecordImageFrame(TImage* image);
    // A picture (a grab of a window, fileformats/ui/WidgetFrames.h); the
    // first frame opens the codec at its size. A null picture does nothing.
    bool RecordPictureFrame(const QImage& picture);
    // Drains the frames the encoder still holds.
    void outputDelayedFrames();

    QString FileName() const { return fFileName; }
    int Width() const;
    int Height() const;
    std::int64_t FrameCounter() const { return fFrameCounter; }
    bool IsStarted() const { return fStarted; }

private:
    void Construct(const QString& file, AVCodecID codecId);
    bool StartRecorder(int width, int height);
    void EncodeScaled(const uchar* pixels, int width, int height, qsizetype bytesPerLine);
    // Sends one frame (null drains) and writes every packet that comes out;
    // false on an encoder error (alerted once).
    bool SendAndWrite(AVFrame* frame);
    void WritePacket();
    void Release();

    const TFFmpegCalls* fFF = nullptr; // the libraries' functions, loaded on first use
    QFile* fFile = nullptr;
    AVCodecContext* fContext = nullptr;
    AVFrame* fFrame = nullptr;
    AVPacket* fPacket = nullptr;
    const AVCodec* fCodec = nullptr;
    AVCodecID fCodecId = AV_CODEC_ID_MPEG2VIDEO;
    SwsContext* fConversion = nullptr;
    std::vector<uint8_t> fPaddedRows; // the picture as the converter may read it
    bool fPacketReady = false;
    std::int64_t fFrameCounter = 0;
    bool fStarted = false;
    bool fCodecOpen = false;
    bool fDrained = false;
    bool fWriteFailed = false;
    int fBitRate = kBitRate;
    QString fFileName;
};

// "movie.avi" -> "<absolute folder>/movie.mpg"; "movie" -> "movie.mpg".
QString MovieFileName(const QString& file);

} // namespace tgt
