// One movie a script writes frame by frame. The movie stays open across
// script runs until CloseMovie; a new movie that could be opened finishes
// the open one so no file is left without its end.
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "fileformats/movie/VideoEncoder.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <QFileInfo>
#include <memory>

namespace ScriptBuiltinsMoviesRows {

struct TCurrentMovie {
    std::unique_ptr<tgt::VideoEncoder> writer;
    QString file;              // the movie file's absolute path
    int width = 0, height = 0; // of the first frame's image; 0 before it
};

TCurrentMovie& CurrentMovie()
{
    static TCurrentMovie movie;
    return movie;
}

void FinishMovie(TCurrentMovie& movie)
{
    if (movie.writer)
        movie.writer->outputDelayedFrames();
    movie.writer.reset(); // writes the end of the stream and closes the file
    movie.file.clear();
    movie.width = movie.height = 0;
}

int CreateNewMovie(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1 || args[0].Type() != kScriptString)
        BuiltinError(QStringLiteral("Argument %1 to CreateNewMovie is not a string")
                         .arg(args.Count() == 1 ? BuiltinArgumentName(args, 0) : QString()));
    const QString name = BuiltinString(args, 0, "CreateNewMovie");
    if (name.trimmed().isEmpty())
        BuiltinError(QStringLiteral("CreateNewMovie: the movie needs a name"));
    // A bare name goes to the image folder; a name with a folder keeps it.
    const QString path = PathInDefaultFolder(name);
    TCurrentMovie& movie = CurrentMovie();
    const QString file = QFileInfo(tgt::MovieFileName(path)).absoluteFilePath();
    if (movie.writer && movie.file == file)
        FinishMovie(movie); // one file is not written by two writers at once
    std::unique_ptr<tgt::VideoEncoder> writer;
    try {
        writer = std::make_unique<tgt::VideoEncoder>(path, AV_CODEC_ID_MPEG2VIDEO);
    } catch (const tgt::Exception& e) {
        // The box tells the user; the run goes on with the movie it had.
        ShowCritical(QStringLiteral("Video Export Failed"),
                        QStringLiteral("Failed to initialize video export:\n%1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
    FinishMovie(movie);
    movie.writer = std::move(writer);
    movie.file = file;
    return 0;
}

int AddFrame(TScriptBuiltinCall& call, const char* function)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to %1(Image )").arg(QLatin1String(function)));
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(BuiltinArgumentName(args, 0), QLatin1String(function)));
    TImage* image = args[0].Image();
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    TCurrentMovie& movie = CurrentMovie();
    if (!movie.writer)
        BuiltinError(QStringLiteral("There is no current movie track open"));
    if (movie.width && (image->Width() != movie.width || image->Height() != movie.height))
        BuiltinError(QStringLiteral("%1: the frame is %2 x %3 pixels, the movie's frames are %4 x %5")
                         .arg(QLatin1String(function))
                         .arg(image->Width())
                         .arg(image->Height())
                         .arg(movie.width)
                         .arg(movie.height));
    // A frame the writer cannot take is shown in the writer's own alert; the
    // run goes on.
    if (movie.writer->RecordImageFrame(image)) {
        movie.width = image->Width();
        movie.height = image->Height();
    }
    return 0;
}

int AddImageToMovie(TScriptBuiltinCall& call) { return AddFrame(call, "AddImageToMovie"); }
int AddWindowToMovie(TScriptBuiltinCall& call) { return AddFrame(call, "AddWindowToMovie"); }

int CloseMovie(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    TCurrentMovie& movie = CurrentMovie();
    if (!movie.writer)
        BuiltinError(QStringLiteral("There is no current movie track open"));
    FinishMovie(movie);
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"createnewmovie", CreateNewMovie},
    {"addimagetomovie", AddImageToMovie},
    {"addwindowtomovie", AddWindowToMovie},
    {"closemovie", CloseMovie},
};

} // namespace ScriptBuiltinsMoviesRows

ScriptBuiltinFamily ScriptBuiltinsMovies() { return ScriptBuiltinsMoviesRows::kRows; }
