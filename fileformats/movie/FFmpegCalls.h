#pragma once
// FFmpeg's codec and scaling libraries, opened the first time a movie is
// written. Linked into the program they would be loaded by every start (and by
// every test process): about a hundred codec libraries, a fifth of a second of
// CPU each time. The libraries are the ones the program was built against
// (their sonames come from the build).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <QString>

struct TFFmpegCalls {
#define QUOREL_FFMPEG_CALL(library, name) decltype(&::name) name = nullptr;
#include "fileformats/movie/FFmpegCallList.h"
#undef QUOREL_FFMPEG_CALL
};

// The calls, loaded once (thread-safe); null with `error` naming what is
// missing when a library or one of its functions cannot be loaded.
const TFFmpegCalls* FFmpegCalls(QString& error);
