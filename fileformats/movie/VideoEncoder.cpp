/*
 * Encodes 32-bit pictures with FFmpeg into a raw video stream and writes its packets to one file.
 * The constructor finds the encoder and opens the file; the Record methods open the codec at the
 * first frame's size, while encodeFrame and encodePicture do nothing until initCodec has
 * succeeded. A frame goes through EncodeScaled, which pads and converts it, then SendAndWrite and
 * WritePacket. The encoder can hold frames back, so draining has to come before the end code and
 * the close, an order the destructor keeps.
 */
#include "fileformats/movie/VideoEncoder.h"

#include "core/Alerts.h"
#include "image/TImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <cstring>

#include "fileformats/movie/FFmpegCalls.h"

namespace tgt {

namespace {

// MPEG-2 allows at most 4095 x 4095 at the highest level; the encoder checks
// the rest.
constexpr int kMaxSide = 16384;

const std::uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

} // namespace

QString MovieFileName(const QString& file)
{
    const QFileInfo info(file);
    if (info.suffix().isEmpty())
        return file + QStringLiteral(".mpg");
    // Only the last suffix is replaced: "a.b.avi" in /tmp gives "/tmp/a.b.mpg".
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mpg");
}

VideoEncoder::VideoEncoder(const QString& file)
{
    Construct(file, AV_CODEC_ID_MPEG2VIDEO);
}

VideoEncoder::VideoEncoder(const QString& file, AVCodecID codecId)
{
    Construct(MovieFileName(file), codecId);
}

// A constructor that throws never reaches the destructor, so each failure after the first
// allocation calls Release by hand before throwing.
void VideoEncoder::Construct(const QString& file, AVCodecID codecId)
{
    QString error;
    fFF = FFmpegCalls(error);
    if (!fFF)
        throw Exception(error.toStdString());
    // Encoders are registered by the library itself since FFmpeg 4.
    fCodecId = codecId;
    fCodec = fFF->avcodec_find_encoder(codecId);
    if (!fCodec)
        throw Exception("Codec not found");
    fContext = fFF->avcodec_alloc_context3(fCodec);
    fPacket = fFF->av_packet_alloc();
    if (!fContext || !fPacket) {
        Release();
        throw Exception("Could not allocate video codec context");
    }
    fBitRate = kBitRate;
    fContext->bit_rate = fBitRate;
    fFileName = file;
    fFile = new QFile(file);
    if (file.isEmpty() || !fFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Release();
        throw Exception("Could not open the movie file");
    }
    fFrameCounter = 0;
}

// The order matters: draining still needs the codec, the packet and the open file, and the end
// code has to follow the last packet.
VideoEncoder::~VideoEncoder()
{
    // A caller that forgot to drain would lose the last frames.
    if (fCodecOpen && !fDrained)
        outputDelayedFrames();
    if (fFile && fFile->isOpen()) {
        fFile->write(reinterpret_cast<const char*>(kSequenceEndCode), sizeof kSequenceEndCode);
        fFile->close();
    }
    Release();
}

// Also runs on a half-built object: FFmpeg's free functions accept a null pointer and reset the
// one they are given. The function table must be loaded, since everything is freed through it.
void VideoEncoder::Release()
{
    if (fConversion)
        fFF->sws_freeContext(fConversion);
    fConversion = nullptr;
    fFF->avcodec_free_context(&fContext);
    fFF->av_frame_free(&fFrame); // frees the picture buffers it owns
    fFF->av_packet_free(&fPacket);
    delete fFile;
    fFile = nullptr;
}

int VideoEncoder::Width() const
{
    return fContext ? fContext->width : 0;
}

int VideoEncoder::Height() const
{
    return fContext ? fContext->height : 0;
}

bool VideoEncoder::initCodec(int width, int height)
{
    if (fCodecOpen) // the codec opens once; later frames are scaled to its size
        return true;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        ShowAlert(QStringLiteral("Could not open codec: a movie frame of %1 x %2 pixels cannot be encoded")
                      .arg(width)
                      .arg(height));
        return false;
    }
    fContext->bit_rate = fBitRate;
    fContext->width = width;
    fContext->height = height;
    // Time is counted in frames: with 25 frames per second a time stamp of 50 means second 2.
    fContext->time_base = AVRational{1, kFramesPerSecond};
    fContext->framerate = AVRational{kFramesPerSecond, 1};
    fContext->gop_size = kGroupOfPictures;
    fContext->max_b_frames = 1;
    // This format stores colour at half the width and half the height, which is why StartRecorder
    // asks for even sides.
    fContext->pix_fmt = AV_PIX_FMT_YUV420P;
    // Slices encode on all cores; the stream is the same kind of MPEG-2.
    fContext->thread_count = 0;
    fContext->thread_type = FF_THREAD_SLICE;
    if (fCodecId == AV_CODEC_ID_H264)
        fFF->av_opt_set(fContext->priv_data, "preset", "slow", 0);
    if (fFF->avcodec_open2(fContext, fCodec, nullptr) < 0) {
        ShowAlert("Could not open codec");
        return false;
    }
    fCodecOpen = true;
    fFrame = fFF->av_frame_alloc();
    if (!fFrame) {
        ShowAlert("Could not allocate video frame");
        return false;
    }
    fFrame->format = fContext->pix_fmt;
    fFrame->width = fContext->width;
    fFrame->height = fContext->height;
    if (fFF->av_frame_get_buffer(fFrame, 32) < 0) {
        fFF->av_frame_free(&fFrame);
        ShowAlert("Could not allocate raw picture buffer");
        return false;
    }
    return true;
}

void VideoEncoder::encodeFrame(const uchar* pixels)
{
    if (!pixels || !fFrame)
        return;
    EncodeScaled(pixels, fContext->width, fContext->height, qsizetype(fContext->width) * 4);
}

void VideoEncoder::encodePicture(const QImage& picture)
{
    if (picture.isNull() || !fFrame)
        return;
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    EncodeScaled(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine());
}

void VideoEncoder::EncodeScaled(const uchar* pixels, int width, int height, qsizetype bytesPerLine)
{
    if (fWriteFailed)
        return;
    // The encoder may still refer to the previous picture's buffers, for example while a B-frame
    // waits. This gives the frame buffers of its own when they are shared, so the new picture does
    // not overwrite one not yet encoded.
    if (fFF->av_frame_make_writable(fFrame) < 0) {
        ShowAlert("Error encoding frame");
        return;
    }
    fFrame->pts = fFrameCounter++;
    // Bytes blue, green, red, alpha in memory are FFmpeg's BGRA on every host
    // that stores a QImage RGB32 pixel little-endian.
    const AVPixelFormat source = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    // The old converter is returned while the sizes and formats stay the same; otherwise it is
    // freed and a new one made, so frames may change size from call to call.
    fConversion = fFF->sws_getCachedContext(fConversion, width, height, source, fContext->width, fContext->height,
                                       fContext->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!fConversion) {
        ShowAlert("Could not initialize the conversion context\n");
        return;
    }
    // The converter's vector loops read past the end of a row; a picture's
    // last row can end where its memory does, so it gets rows with room after.
    const qsizetype rowBytes = qsizetype(width) * 4;
    // Rows are rounded up to a multiple of 64 bytes: a width of 100 gives 400 bytes and a stride
    // of 448. A width of 16 gives exactly 64 with no slack, so the buffer also has one spare row
    // and 64 bytes behind the last one.
    const qsizetype stride = (rowBytes + 63) / 64 * 64;
    fPaddedRows.resize(std::size_t(stride) * std::size_t(height + 1) + 64); // kept between frames
    for (int y = 0; y < height; ++y)
        std::memcpy(fPaddedRows.data() + y * stride, pixels + y * bytesPerLine, std::size_t(rowBytes));
    const uint8_t* planes[1] = {fPaddedRows.data()};
    const int strides[1] = {int(stride)};
    fFF->sws_scale(fConversion, planes, strides, 0, height, fFrame->data, fFrame->linesize);
    SendAndWrite(fFrame);
}

bool VideoEncoder::SendAndWrite(AVFrame* frame)
{
    int result = fFF->avcodec_send_frame(fContext, frame);
    if (result < 0 && result != AVERROR_EOF) {
        ShowAlert("Error encoding frame");
        return false;
    }
    // One frame sent can give no packet or several. EAGAIN means the encoder wants more input
    // first, and AVERROR_EOF that draining is complete; both end the loop normally.
    for (;;) {
        result = fFF->avcodec_receive_packet(fContext, fPacket);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            ShowAlert("Error encoding frame");
            return false;
        }
        fPacketReady = true;
        WritePacket();
    }
}

// After a failed write, packets are still taken and released so that the encoder can be emptied,
// but nothing more goes to the file and EncodeScaled drops new frames.
void VideoEncoder::WritePacket()
{
    if (!fWriteFailed && fFile->write(reinterpret_cast<const char*>(fPacket->data), fPacket->size) != fPacket->size) {
        fWriteFailed = true; // one alert, not one per frame
        ShowAlert(QStringLiteral("Could not write the movie file %1").arg(fFileName));
    }
    fFF->av_packet_unref(fPacket);
    fPacketReady = false;
}

void VideoEncoder::outputDelayedFrames()
{
    if (!fCodecOpen || fDrained)
        return;
    // Set before sending, so the destructor does not drain a second time. The null frame ends the
    // input: the encoder accepts no further pictures after it.
    fDrained = true;
    SendAndWrite(nullptr);
}

bool VideoEncoder::StartRecorder(int width, int height)
{
    if (fStarted)
        return true;
    fFrameCounter = 0;
    AppendToLog("Starting video recorder\n");
    // Clearing the lowest bit makes each side even: 641 x 480 opens a 640 x 480 codec, and the
    // 641-wide picture is scaled down to it. The frame is tested as well because initCodec returns
    // true whenever the codec is already open, even if allocating the frame failed earlier.
    if (!initCodec(width & ~1, height & ~1) || !fFrame) {
        ShowAlert("Failed to start the movie recorder\n");
        return false;
    }
    fStarted = true;
    return true;
}

bool VideoEncoder::RecordImageFrame(TImage* image)
{
    if (!image)
        return false;
    // RenderFrame is called only after a display picture has been asked for, as the movie shows
    // the image as displayed.
    if (!image->GetDisplayPicture())
        image->BuildDisplayImage(true);
    const QImage frame = image->RenderFrame();
    if (!StartRecorder(frame.width(), frame.height()))
        return false;
    encodePicture(frame);
    ++fFrameCounter;
    return true;
}

bool VideoEncoder::RecordPictureFrame(const QImage& frame)
{
    if (frame.isNull())
        return false;
    const QImage picture = frame.convertToFormat(QImage::Format_RGB32);
    if (!StartRecorder(picture.width(), picture.height()))
        return false;
    encodePicture(picture);
    ++fFrameCounter;
    return true;
}

} // namespace tgt
