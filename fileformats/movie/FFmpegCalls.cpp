/*
 * Resolves the movie encoder's functions at run time: the libraries are opened, then each listed
 * name is looked up in its library and stored in a table of typed pointers. The first failure text
 * is kept, and table and text are built once and shared by later calls, so a failed load is not
 * tried again.
 */
#include "fileformats/movie/FFmpegCalls.h"

#include <dlfcn.h>

namespace {

struct TFFmpegLoad {
    TFFmpegCalls calls;
    QString error;
};

// The libraries stay open for the life of the process.
void* OpenLibrary(const char* soname, QString& error)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle && error.isEmpty())
        error = QStringLiteral("The movie encoder's library %1 could not be loaded: %2")
                    .arg(QLatin1String(soname), QString::fromLocal8Bit(dlerror()));
    return handle;
}

TFFmpegLoad Load()
{
    TFFmpegLoad load;
    void* avcodec = OpenLibrary(QUOREL_AVCODEC_SONAME, load.error);
    void* avutil = OpenLibrary(QUOREL_AVUTIL_SONAME, load.error);
    void* swscale = OpenLibrary(QUOREL_SWSCALE_SONAME, load.error);
    if (!load.error.isEmpty())
        return load;
// The list header expands this once per function. The pointer type comes from the table's own
// field, so the cast follows the declaration in FFmpeg's headers.
#define QUOREL_FFMPEG_CALL(library, name)                                                                    \
    load.calls.name = reinterpret_cast<decltype(load.calls.name)>(dlsym(library, #name));                 \
    if (!load.calls.name && load.error.isEmpty())                                                          \
        load.error = QStringLiteral("The movie encoder's library lacks the function %1").arg(QLatin1String(#name));
#include "fileformats/movie/FFmpegCallList.h"
#undef QUOREL_FFMPEG_CALL
    return load;
}

} // namespace

const TFFmpegCalls* FFmpegCalls(QString& error)
{
    static const TFFmpegLoad load = Load();
    if (!load.error.isEmpty()) {
        error = load.error;
        return nullptr;
    }
    return &load.calls;
}
