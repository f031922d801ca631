/*
 * Writes and reads the MAL text file that describes a focal series. Writing goes from a
 * TMalFileRecord through MalFileBytes, which lays the values over a fixed 29-row template, to
 * WriteMalFile, which adds the suffix and saves the bytes. Reading goes through ReadMALInputFile
 * into intermediate records, from which ReadMalFile copies into the caller's TIERecord in stages,
 * so that how much of the record changes depends on how far the reading got.
 */
#include "reconstruction/focalseries/MalFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "fileformats/open/RawImport.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/MALInputFile.h"

namespace malfile {

// Length of a template row without its line end; overwriting must keep it.
constexpr int kRowLength = 67;
// Width of the first column, up to the bar that separates it from the description.
constexpr int kValueField = 12;

// The 29 rows as an outside focal-series reconstruction expects them.
const char* const kTemplate[29] = {
    "str         | Focal series name without '_00x.dat'   | char.   | 1|",
    "00          | 2-character suffix for output filename | char.   | 2|",
    "------------|----------------------------------------|---------| 3|",
    "0,512,0     | Header length, file size, swap attr.   | 3 x int.| 4|",
    "0.0061      | Sampling rate              [nm/pixel]  | real    | 5|",
    "0,0         | x and y offset from center [pixel]     | 2 x int.| 6|",
    "1.0         | MTF value at Nyquist       [-]         | real    | 7|",
    "0.0         | Vibration Amplitude        [nm]        | real    | 8|",
    "------------|----------------------------------------|---------| 9|",
    "300.        | Electron energy             [keV]      | real    |10|",
    "0.60        | Spherical aberr. constant   [mm]       | real    |11|",
    "0.2         | Semi-convergence angle      [mrad]     | real    |12|",
    "3.0         | Defocus spread              [nm]       | real    |13|",
    "12.5        | Objective aperture radius   [nm-1]     | real    |14|",
    "------------|----------------------------------------|---------|15|",
    "20          | Total number of images to be used      | integer |16|",
    "-230        | Defocus of image file \"_001.dat\" [nm]  | real    |17|",
    "-2.6        | Focal increment (underfoc. = - ) [nm]  | real    |18|",
    "1           | Number of first image file to be used  | integer |19|",
    "------------|----------------------------------------|---------|20|",
    "1           | Max. number of linear PAM iterations   | integer |21|",
    "3           | Number of non-linear PAM iterations    | integer |22|",
    "15          | Number of SD-MAL iterations            | integer |23|",
    "------------|----------------------------------------|---------|24|",
    "STRONG      | PAM with \"STRONG\" or \"WEAK\" zero beam  | char.   |25|",
    "OFF         | Positional alignment \"ON\" or \"OFF\"     | char.   |26|",
    "NOKEEP      | \"KEEP\" or \"NOKEEP\" intermediate EPWs   | char.   |27|",
    "NO          | Output difference images  (\"YES\"/\"NO\") | char.   |28|",
    "-------------------------------------------------------------------",
};

// A numeric value clipped to its field so that the row keeps its layout.
QByteArray Field(const QString& text) { return text.toLatin1().left(kValueField); }

QString Number(const char* format, double value) { return QString::asprintf(format, value); }

} // namespace malfile

// The index into `values` is the row number less one: values[9] is row 10, the electron energy.
// Rows without a value here, such as the suffix, the iteration counts and the switches at the end,
// go out with the template's text. An empty result means failure, and WriteMalFile relies on that.
QByteArray MalFileBytes(const QString& seriesName, const TMalFileRecord& r, QString* error)
{
    using namespace malfile;
    // The 1 is for the blank put after the name, so 66 characters just fill a row of 67. Spaces
    // are refused because that blank marks where the name ends.
    if (seriesName.isEmpty() || seriesName.size() + 1 > kRowLength ||
        std::any_of(seriesName.begin(), seriesName.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20; })) {
        if (error)
            *error = QStringLiteral("The series name \"%1\" cannot go into a MAL file: it must be one word of at most "
                                    "66 characters").arg(seriesName);
        return {};
    }
    QByteArray values[29];
    // The name is not clipped to the first column. With its blank, a name of 20 characters covers
    // the column, the bar and the first 8 characters of the description, while the row stays 67
    // long.
    values[0] = seriesName.toLatin1() + ' ';
    // Row 4: header length 0, the image size and the byte order of the
    // files written beside it (little-endian: not swapped).
    values[3] = Field(QStringLiteral("0,%1,0  ").arg(r.imageSize));
    values[4] = Field(Number("%.5f", r.samplingRate));
    values[7] = Field(Number("%.4f", r.vibrationAmplitude));
    // The blank at the end keeps the value apart from any template characters left behind it; this
    // holds for the other formats that end in blanks too.
    values[9] = Field(Number("%.0f ", r.electronEnergy));
    values[10] = Field(Number("%.2f ", r.sphericalAberration));
    values[11] = Field(Number("%.2f ", r.convergenceAngle));
    values[12] = Field(Number("%.1f ", r.defocusSpread));
    values[13] = Field(Number("%.1f ", r.apertureRadius));
    values[15] = Field(QStringLiteral("%1 ").arg(r.imageCount));
    values[16] = Field(Number("%.0f  ", r.firstDefocus));
    values[17] = Field(Number("%.1f  ", r.focalIncrement));
    const QByteArray end = r.pcLineEndings ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray out;
    // With two-character line ends this is the exact size, 29 * 69 = 2001 bytes.
    out.reserve(29 * (kRowLength + 2));
    for (int i = 0; i < 29; ++i) {
        QByteArray row(kTemplate[i]);
        // As many characters are replaced as are put in, so the columns behind do not shift. An
        // empty value replaces nothing and leaves the template row whole.
        row.replace(0, values[i].size(), values[i]);
        out += row + end;
    }
    return out;
}

// The series name in row 1 is the file's own name without its last suffix: a path ending in
// "run.01" becomes "run.01.mal" and gives the name "run.01".
bool WriteMalFile(const QString& givenPath, const TMalFileRecord& record, QString* error)
{
    QString path = givenPath;
    // Any suffix containing "mal" in either case is kept, so "run.MAL" gets no second one.
    if (!QFileInfo(path).suffix().contains(QStringLiteral("mal"), Qt::CaseInsensitive))
        path += QStringLiteral(".mal");
    // The bytes are made before the file is opened, so a refused name touches nothing on disk.
    const QByteArray bytes = MalFileBytes(QFileInfo(path).completeBaseName(), record, error);
    if (bytes.isEmpty())
        return false;
    // QSaveFile puts the new file in place only at commit, so a failed write leaves an earlier
    // file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Unable to write the MAL file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// There are three outcomes. If the file cannot be opened, the result is null and the record is
// unchanged. If it opens but the reading fails or yields no image, the result is still null, yet
// the record has taken the lens and series values. Only with an image are the raw layout and file
// names set as well.
std::unique_ptr<TImage> ReadMalFile(const QString& path, TIERecord& record, QString* error)
{
    // Lines the file does not give leave the record's values as they are.
    TFocusSearchRecord read;
    read.calibration = record.sampling;
    read.voltage = record.microscope.voltage;
    read.cs = record.microscope.cs3;
    read.divergence = record.microscope.divergence;
    read.delta = record.microscope.focusSpread;
    read.numRecordedImages = record.imageCount;
    read.focusStart = record.microscope.focus;
    read.focusStep = record.microscope.focusIncrement;
    TMALInput input;
    input.vibration = record.microscope.vibrationSigmaA;
    QString message;
    const bool ok = ReadMALInputFile(path, read, input, message);
    // Later raw imports propose the series' layout, as the focus dialog leaves them.
    AdoptMALRawLayout(input, read);
    // The reader names the folder once the file is open: a file that could
    // not be opened changes nothing.
    if (!ok && read.seriesFolder.isEmpty()) {
        if (error)
            *error = message;
        return nullptr;
    }
    // What was read stays, as far as the file gave it.
    record.folderPath = read.seriesFolder.isEmpty() ? QFileInfo(path).absolutePath() : read.seriesFolder;
    record.sampling = read.calibration;
    // One amplitude is read, so it goes to both vibration widths.
    record.microscope.vibrationSigmaA = record.microscope.vibrationSigmaB = input.vibration;
    record.microscope.SetVoltage(read.voltage);
    record.microscope.cs3 = read.cs;
    record.microscope.divergence = read.divergence;
    record.microscope.focusSpread = read.delta;
    // A negative aperture leaves the record's outer radius alone; zero is taken as a value.
    if (input.aperture >= 0)
        record.microscope.objectiveApertureOuter = input.aperture;
    // One switch sets three flags: with alignment off the images count as simulated, and both
    // alignment and the focus search are turned off.
    record.imagesAreSimulated = input.alignmentOff;
    record.alignImages = record.searchForOptimumFocii = !input.alignmentOff;
    if (read.numRecordedImages > 0) {
        // The count is capped before the arrays are allocated and filled, so all three steps use
        // the same number. A count of zero or less skips the block and keeps the record's series.
        record.imageCount = std::min(read.numRecordedImages, kMaxFocalSeriesImages);
        // The reader gives the focus of the first image used already.
        record.microscope.focus = read.focusStart;
        record.microscope.focusIncrement = read.focusStep;
        // The focii are evenly spaced from here on: a start of -2300 and a step of -26 give the
        // third image -2300 - 2 * 26 = -2352.
        record.customFocii = false;
        record.AllocateImageArrays(record.imageCount);
        for (int i = 0; i < record.imageCount; ++i)
            record.imageFocus[std::size_t(i)] = float(i) * read.focusStep + read.focusStart;
    }
    if (!ok || !input.image) {
        if (error)
            *error = message;
        return nullptr;
    }
    // From here on the first image has been read, so these fields describe a file that was really
    // found.
    record.baseName = read.baseName;
    record.fileExtension = read.suffix;
    record.fileFormat = 0;
    record.dataType = read.rawDataType;
    record.dataOffset = read.rawHeaderOffset;
    record.byteSwap = read.rawSwapBytes;
    record.imageWidth = read.imageWidth;
    record.imageHeight = read.imageHeight;
    record.seriesPath = input.firstImagePath;
    // The move is needed because the image is a member of a local, which a return does not move by
    // itself; the caller then owns it.
    return std::move(input.image);
}
