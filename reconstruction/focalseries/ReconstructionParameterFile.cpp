/*
 * Turns a focal series record into lines of "label: values" text and back. The reader goes by
 * position and by the text after the first colon and ignores the labels, except the one that marks
 * a one-file series, so writer and reader must keep the same order of lines and values. Some lines
 * are present only when an earlier value or the kind of series calls for them. The lines up to the
 * filter switches are required, those after them may be missing. The record is filled while
 * reading, so a failure midway leaves it partly changed.
 */
#include "reconstruction/focalseries/ReconstructionParameterFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <cmath>

#include "fileformats/open/ReadLineFromBuffer.h"
#include "fileformats/open/TIERecord.h"

namespace parameterfile {

// The reader compares with "YES" exactly, capitals included; other words count as no.
const char* YesNo(bool on) { return on ? "YES" : "NO"; }

// The values go out as left, top, right, bottom, and the reader picks them by these positions. The
// format must take the label first and then four doubles.
QString Rect(const char* label, const TDoubleRect& r, const char* format)
{
    return QString::asprintf(format, label, r.left, r.top, r.right, r.bottom);
}

// The name of image j of the series as the file lists it.
QString ImageName(const TIERecord& r, int j)
{
    // Images in one file all carry that file's name; the line's label tells them apart by number.
    if (r.seriesInOneFile)
        return QFileInfo(r.seriesPath).fileName();
    return SeriesFileName(r, r.firstNumber + j * r.increment);
}

// The file's lines one by one, each cut at 255 characters.
class TLines {
public:
    // The cursor points into the object's own text, so it is set after the text has been moved in,
    // and a TLines is handed on by reference.
    explicit TLines(QByteArray text) : fText(std::move(text)) { fCursor = fText.data(); }
    bool Next(QByteArray& line)
    {
        char buffer[256];
        if (!ReadLineFromBuffer(buffer, int(sizeof buffer), &fCursor))
            return false;
        line = QByteArray(buffer);
        return true;
    }
    // The next line without taking it.
    bool Peek(QByteArray& line)
    {
        // Next moves the cursor; putting it back lets the same line be read again as a value.
        char* keep = fCursor;
        const bool ok = Next(line);
        fCursor = keep;
        return ok;
    }

private:
    QByteArray fText;
    char* fCursor = nullptr;
};

// What a mandatory line gives: its text after the first colon.
enum class Got { Value, End, NoColon };
// Takes one line in any case, even one without a colon. Colons after the first belong to the
// value, so a label must not contain one itself.
Got ValueOf(TLines& lines, QByteArray& value)
{
    QByteArray line;
    if (!lines.Next(line))
        return Got::End;
    const int colon = line.indexOf(':');
    if (colon < 0)
        return Got::NoColon;
    value = line.mid(colon + 1);
    return Got::Value;
}

// Runs of tabs and blanks become one blank before the split, so the writer's mixed separators do
// not matter: "\t\t2\t16" gives "2" and "16". An empty value gives one empty word.
QList<QByteArray> Words(const QByteArray& value) { return value.simplified().split(' '); }

// A missing word, text that is not a number, and "inf" or "nan" all give 0, so a damaged value
// does not stop the reading. The decimal sign is a point: "12,5" gives 0.
double NumberAt(const QList<QByteArray>& words, int i)
{
    if (i >= words.size())
        return 0.0;
    bool ok = false;
    const double v = words[i].toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int WholeAt(const QList<QByteArray>& words, int i)
{
    const double v = NumberAt(words, i);
    // Clamped first, since converting a double outside the range of int is undefined. Fractions
    // are cut off: 2.9 gives 2.
    return int(std::clamp(v, -2147483647.0, 2147483647.0));
}

QByteArray WordAt(const QList<QByteArray>& words, int i) { return i < words.size() ? words[i] : QByteArray(); }

// A name between two different double quotes, else the first word; the rest
// of the value after it.
QString NameOf(const QByteArray& value, QByteArray& rest)
{
    // Quotes let a name contain blanks: "a 1.dat" -50.0 gives the name a 1.dat and leaves -50.0 in
    // rest. With a single quote sign the first word is taken, the sign included.
    const int first = value.indexOf('"'), last = value.lastIndexOf('"');
    if (first >= 0 && last > first) {
        rest = value.mid(last + 1);
        return QString::fromUtf8(value.mid(first + 1, last - first - 1));
    }
    const QByteArray trimmed = value.trimmed();
    int end = 0;
    while (end < trimmed.size() && trimmed[end] != ' ' && trimmed[end] != '\t')
        ++end;
    rest = trimmed.mid(end);
    return QString::fromUtf8(trimmed.left(end));
}

// The name is appended to the series folder, so separators and the dot names, which could lead out
// of it, are refused, and so is an empty name, which would give the folder itself.
bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

int FormatFromSuffix(const QString& path)
{
    // Only the part after the last dot counts, and it need only contain the text, so "tiff" is
    // found as "tif". An unknown suffix gives 0, the same as "dat".
    const QString suffix = QFileInfo(path).suffix();
    const struct {
        const char* text;
        int format;
    } kinds[] = {{"dm3", 2}, {"dm4", 3}, {"ebn", 4}, {"mrc", 5}, {"ser", 7}, {"dat", 0}, {"tif", 1}};
    for (const auto& k : kinds)
        if (suffix.contains(QLatin1String(k.text), Qt::CaseInsensitive))
            return k.format;
    return 0;
}

} // namespace parameterfile

// Builds the text in the order that ReadReconstructionParameterFile expects; a line added, dropped
// or moved here needs the same change there. The number of decimals in each format limits what a
// later read gets back: a voltage of 299.7 is written as 300.
QString ReconstructionParametersText(const TIERecord& r, const std::vector<FPoint>* shifts)
{
    using namespace parameterfile;
    const TMicroscope& m = r.microscope;
    // No more images are listed than the numbering yields or the series holds.
    const int n = std::min(r.SequenceCount(), r.imageCount);
    QString folder = r.folderPath;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString t;
    t += QStringLiteral("Filepath:\t\t\"%1\"\n").arg(folder);
    t += QString::asprintf("Image File Format and Data Type:\t\t%d\t%d\n", r.fileFormat, r.dataType);
    t += QString::asprintf("Image Width:\t\t%d\n", r.imageWidth);
    t += QString::asprintf("Image Height:\t\t%d\n", r.imageHeight);
    t += QString::asprintf("Byte Swap and Data Offset:\t\t%s\t%d\n", YesNo(r.byteSwap), r.dataOffset);
    // A one-file series counts as one file here; its image counts follow on a line of their own
    // before the image names.
    t += QString::asprintf("Number of Files to use:\t\t%d\n", r.seriesInOneFile ? 1 : n);
    t += QString::asprintf("Images are simulated:\t\t%s\n", YesNo(r.imagesAreSimulated));
    t += QString::asprintf("Align Images:\t\t%s\n", YesNo(r.alignImages));
    // The rectangle and the method are written only with alignment on, and the frequency only for
    // phase correlation. The reader decides by the same two values whether to expect these lines.
    if (r.alignImages) {
        t += Rect("Alignment Rectangle", r.comparisonArea, "%s (left,top,right,bottom):\t\t%.2f\t%.2f\t%.2f\t%.2f\n");
        t += QString::asprintf("Alignment Method:\t\t%s\n",
                               r.alignmentMethod == 0 ? "CrossCorrelation" : "PhaseCorrelation");
        if (r.alignmentMethod == 1)
            t += QString::asprintf("Maximum Alignment Frequency:\t\t%.2f\n", r.phaseCorrelationCutoff);
    }
    t += QString::asprintf("Assigned Starting Focus and Focus Interval:\t\t%.1f\t%.1f\n", m.focus, m.focusIncrement);
    t += QString::asprintf("Use Custom Focii:\t\t%s\n", YesNo(r.customFocii));
    t += QString::asprintf("Search for focus:\t\t%s\n", YesNo(r.searchForOptimumFocii));
    // The line asks for linear imaging while the record stores the opposite, so the words are
    // swapped here and swapped back on reading.
    t += QString::asprintf("Use Linear Imaging:\t\t%s\n", r.nonLinearImaging ? "NO" : "YES");
    // The record counts positions from 0 and the file from 1. Five of ten images from the first,
    // in steps of two, give "10  5  1  2".
    if (r.seriesInOneFile)
        t += QString::asprintf("Number of Images in File, Actual Images to use, starting position and increment:"
                               "\t\t%d  %d  %d  %d\n",
                               r.imageCount, n, r.firstNumber + 1, r.increment);
    for (int j = 0; j < n; ++j) {
        const auto k = std::size_t(j);
        // The arrays may be shorter than n or, for the shifts, absent; such images get focus 0, no
        // lock and no shift, so that each line still has all its values.
        const float start = k < r.startFocus.size() ? r.startFocus[k] : 0.0f;
        const float found = k < r.imageFocus.size() ? r.imageFocus[k] : 0.0f;
        const bool locked = k < r.focusLocked.size() && r.focusLocked[k];
        const FPoint shift = shifts && k < shifts->size() ? (*shifts)[k] : FPoint{};
        const QByteArray name = ImageName(r, j).toUtf8();
        // The number in the label is for people and is not read back: with firstNumber 0 and
        // increment 2 the third image shows as 5.
        if (r.seriesInOneFile)
            t += QString::asprintf("Image Name (# %lld), Starting Focus and found Focus, Focus Locked,  ShiftX, "
                                   "ShiftY :\t\"%s\"  %.1f\t%.1f\t%s  %.2f  %.2f\n",
                                   static_cast<long long>(j) * r.increment + r.firstNumber + 1, name.constData(),
                                   start, found,
                                   YesNo(locked), float(shift.x), float(shift.y));
        else
            t += QString::asprintf("Image Name, Starting Focus and found Focus, Focus Locked,  ShiftX, ShiftY "
                                   ":\t\"%s\"\t%.1f\t%.1f\t%s  %.2f  %.2f\n",
                                   name.constData(), start, found, YesNo(locked), float(shift.x), float(shift.y));
    }
    // From here to the aperture the order is that of the numbers table in the reader.
    t += QString::asprintf("Sampling [Angstrom]:\t\t%.4f\n", r.sampling);
    t += QString::asprintf("Microscope Voltage [kV]:\t%.0f\n", m.voltage);
    t += QString::asprintf("Microscope Cs [mm]:\t\t%.4f\n", m.cs3);
    t += QString::asprintf("Microscope Cs5 [mm]:\t\t%.4f\n", m.cs5);
    t += QString::asprintf("Microscope Spread of focus [Angstrom]:\t\t%.1f\n", m.focusSpread);
    t += QString::asprintf("Microscope Convergence angle [mrad]:\t\t%.4f\n", m.divergence);
    t += QString::asprintf("Microscope Aperture [1/Angstrom]:\t\t%.4f\n", m.objectiveApertureOuter);
    // The filter lines follow the order of the reader's switches table. A value is written even
    // when its switch is off, so the setting is kept for later.
    t += QString::asprintf("Pre-processing 'Subtract Background' and 'Background Value':\t\t%s\t%.4f\n",
                           YesNo(r.subtractBackground), r.backgroundValue);
    t += QString::asprintf("Pre-processing 'Apply Wiener Filter':\t\t%s\n", YesNo(r.wienerFilter));
    t += QString::asprintf("Pre-processing 'Apply Low Frequency Cut Off' and 'Frequency cut-off [1/Angstrom]':"
                           "\t\t%s\t%.4f\n",
                           YesNo(r.lowFrequencyFilter), r.lowFrequencyFilterValue);
    t += QString::asprintf("Pre-processing 'Apply High Frequency Cut Off' and 'Frequency cut-off [1/Angstrom]':"
                           "\t\t%s\t%.4f\n",
                           YesNo(r.highFrequencyFilter), r.highFrequencyFilterValue);
    t += QString::asprintf("Post-processing 'Apply Low Frequency Cut Off' and 'Frequency cut-off [1/Angstrom]':"
                           "\t\t%s\t%.4f\n",
                           YesNo(r.postLowFrequencyFilter), r.postLowFrequencyFilterValue);
    t += QString::asprintf("Post-processing 'Apply Average CTF Frequency Transfer':\t\t%s\n", YesNo(r.applyCTFDamping));
    t += Rect("Reconstruction Rectangle", r.reconstructionArea, "%s (left,top,right,bottom):\t\t%.4f\t%.4f\t%.4f\t%.4f\n");
    t += Rect("Normalization Rectangle", r.normalizationArea, "%s (left,top,right,bottom):\t\t%.4f\t%.4f\t%.4f\t%.4f\n");
    t += QString::asprintf("Fade to Mean at Image Edges ( Edge Width in Pixels):\t\t%s\t%d\n", YesNo(r.fadeToMean),
                           r.fadeWidth);
    t += QString::asprintf("Microscope Coma [Angstrom] and Angle [Degree]:\t\t%.0f    %.0f\n", m.comaMagnitude,
                           m.comaAngle);
    t += QString::asprintf("Microscope 2-Fold Astigmatism [Angstrom] and Angle [Degree]:\t\t%.0f    %.0f\n",
                           m.astigmatism2FoldMagnitude, m.astigmatism2FoldAngle);
    t += QString::asprintf("Microscope 3-Fold Astigmatism [Angstrom] and Angle [Degree]:\t\t%.0f    %.0f\n",
                           m.astigmatism3FoldMagnitude, m.astigmatism3FoldAngle);
    return t;
}

bool WriteReconstructionParameterFile(const QString& path, const TIERecord& record, const std::vector<FPoint>* shifts,
                                      QString* error)
{
    // The byte count of the UTF-8 text is what the write is checked against; names outside ASCII
    // take more bytes than characters.
    const QByteArray bytes = ReconstructionParametersText(record, shifts).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place on commit, so an existing
    // parameter file survives when opening or writing fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Unable to write the reconstruction parameters to %1: %2")
                         .arg(path, file.errorString());
        return false;
    }
    return true;
}

// Each required line goes through next, which fails with a message when the file ends or a colon
// is missing. A file that cannot be opened changes nothing in the record.
bool ReadReconstructionParameterFile(const QString& path, TIERecord& r, QString* error, QString* errorTitle)
{
    using namespace parameterfile;
    QString message;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QFile file(path);
    // The title is set only when the file cannot be opened. A caller that passes no title gets it
    // at the front of the message instead.
    if (errorTitle)
        errorTitle->clear();
    if (!file.open(QIODevice::ReadOnly)) {
        const QString title = QStringLiteral("Unable to open file");
        const QString reason = QStringLiteral("%1: %2").arg(path, file.errorString());
        if (errorTitle)
            *errorTitle = title;
        return fail(errorTitle ? reason : title + QLatin1Char(' ') + reason);
    }
    // A parameter file is a few kilobytes; a longer one is not ours. At
    // most the file's size is asked for: a read of the whole limit would
    // allocate it every time.
    const qint64 limit = 4 << 20, size = file.size();
    // A size of 0 may just mean that it is unknown, so such a file is read up to the limit. Text
    // past 4 MiB is cut off, not refused.
    QByteArray text = file.read(size > 0 ? std::min(size, limit) : limit);
    file.close();
    TLines lines(text);
    QByteArray value;
    const QString missingColon = QStringLiteral("Missing : at the end of descriptive text");
    const QString tooShort = QStringLiteral("The reconstruction file %1 ends before its last required line")
                                 .arg(QFileInfo(path).fileName());
    // Puts the text after the colon into value, or the reason for the failure into message, which
    // the caller then hands to fail.
    auto next = [&]() {
        switch (ValueOf(lines, value)) {
        case Got::Value: return true;
        case Got::NoColon: message = missingColon; return false;
        case Got::End: message = tooShort; return false;
        }
        return false;
    };
    // A numbered series has no line for these two, so 0 and 1 stay; the line of a one-file series
    // replaces them.
    r.firstNumber = 0;
    r.increment = 1;

    // Line 1: the folder, between quotes (or the first word after the colon).
    QByteArray first;
    if (!lines.Next(first))
        return fail(tooShort);
    // Quotes are looked for in the whole line, so a quoted folder is accepted even without a
    // colon. Unquoted, a folder is read up to its first blank.
    const int q1 = first.indexOf('"'), q2 = first.lastIndexOf('"');
    if (q1 >= 0 && q2 > q1) {
        r.folderPath = QString::fromUtf8(first.mid(q1 + 1, q2 - q1 - 1));
    } else {
        const int colon = first.indexOf(':');
        if (colon < 0)
            return fail(missingColon);
        r.folderPath = QString::fromUtf8(WordAt(Words(first.mid(colon + 1)), 0));
    }
    // The images lie where the file says, or beside it when that folder is gone.
    if (r.folderPath.isEmpty() || !QFileInfo(r.folderPath).isDir() || QDir::isRelativePath(r.folderPath))
        r.folderPath = QFileInfo(path).absolutePath();

    if (!next())
        return fail(message);
    QList<QByteArray> w = Words(value);
    // This format holds only until the first image name is read; its suffix then decides.
    r.fileFormat = WholeAt(w, 0);
    r.dataType = WholeAt(w, 1);
    if (!next())
        return fail(message);
    r.imageWidth = std::max(0, WholeAt(Words(value), 0));
    if (!next())
        return fail(message);
    r.imageHeight = std::max(0, WholeAt(Words(value), 0));
    if (!next())
        return fail(message);
    w = Words(value);
    r.byteSwap = WordAt(w, 0) == "YES";
    // A negative offset becomes 0, like a negative width or height above.
    r.dataOffset = std::max(0, WholeAt(w, 1));
    if (!next())
        return fail(message);
    // The count sizes the arrays and bounds the image loop, so it is kept between 1 and the
    // maximum; a damaged number reads as 0 and gives 1. For a one-file series this is the number
    // of files and is replaced below.
    r.imageCount = std::clamp(WholeAt(Words(value), 0), 1, kMaxFocalSeriesImages);
    r.imagesUsed = r.imageCount;
    if (!next())
        return fail(message);
    r.imagesAreSimulated = WordAt(Words(value), 0) == "YES";
    if (!next())
        return fail(message);
    r.alignImages = WordAt(Words(value), 0) == "YES";
    if (r.alignImages) {
        if (!next())
            return fail(message);
        w = Words(value);
        // The words are left, top, right, bottom, while the braces take top, left, bottom, right,
        // hence the swapped indices. The two rectangles near the end are read the same way.
        r.comparisonArea = {NumberAt(w, 1), NumberAt(w, 0), NumberAt(w, 3), NumberAt(w, 2)};
        if (!next())
            return fail(message);
        // Any word other than "CrossCorrelation" means phase correlation, and one more line with
        // the frequency is then required.
        r.alignmentMethod = WordAt(Words(value), 0) == "CrossCorrelation" ? 0 : 1;
        if (r.alignmentMethod == 1) {
            if (!next())
                return fail(message);
            r.phaseCorrelationCutoff = float(NumberAt(Words(value), 0));
        }
    }
    if (!next())
        return fail(message);
    w = Words(value);
    r.microscope.focus = float(NumberAt(w, 0));
    r.microscope.focusIncrement = float(NumberAt(w, 1));
    if (!next())
        return fail(message);
    r.customFocii = WordAt(Words(value), 0) == "YES";
    if (!next())
        return fail(message);
    r.searchForOptimumFocii = WordAt(Words(value), 0) == "YES";
    if (!next())
        return fail(message);
    // Only "YES" gives linear imaging; any other word selects the non-linear one.
    r.nonLinearImaging = WordAt(Words(value), 0) != "YES";

    // A one-file series has its own line here; a numbered series of one file
    // does not, so the line itself decides, not the count.
    QByteArray peek;
    r.seriesInOneFile = lines.Peek(peek) && peek.startsWith("Number of Images in File");
    if (r.seriesInOneFile) {
        if (!next())
            return fail(message);
        w = Words(value);
        if (w.size() > 0)
            r.imageCount = std::clamp(WholeAt(w, 0), 1, kMaxFocalSeriesImages);
        // A count of 0 or less means all images, and one above the images in the file is cut to
        // that number: "20  0  1  1" uses 20, "20  30  1  1" as well.
        r.imagesUsed = w.size() > 1 ? WholeAt(w, 1) : r.imageCount;
        r.firstNumber = w.size() > 2 ? std::max(0, WholeAt(w, 2)) : 0;
        r.increment = w.size() > 3 ? std::max(1, WholeAt(w, 3)) : 1;
        // From the file's counting to the record's: 1 becomes 0. A 0 in the file stays 0 and so
        // means the first image too.
        if (r.firstNumber > 0)
            r.firstNumber -= 1;
        if (r.imagesUsed <= 0)
            r.imagesUsed = r.imageCount;
        r.imagesUsed = std::min(r.imagesUsed, r.imageCount);
        // The numbers as the file counts them (from 1) must fit, the last too.
        const std::optional<int> last = SeriesNumberAt(r.firstNumber + 1, r.imagesUsed - 1, r.increment);
        // No last number means that it does not fit an int; the message gives the numbers as the
        // file counts them, hence the 1 added back.
        if (!last)
            return fail(QStringLiteral("The reconstruction file %1 numbers its images beyond %2 on the line "
                                       "\"Number of Images in File, Actual Images to use, starting position and "
                                       "increment\": %3 images from %4 in steps of %5")
                            .arg(QFileInfo(path).fileName())
                            .arg(std::numeric_limits<int>::max())
                            .arg(r.imagesUsed)
                            .arg(qint64(r.firstNumber) + 1)
                            .arg(r.increment));
        // Back to counting from 0: start 1, five images and steps of 2 end at 9 in the file and at
        // 8 here.
        r.lastNumber = *last - 1;
    } else {
        r.lastNumber = (r.imageCount - 1) * r.increment + r.firstNumber;
    }
    // Sized by the images in the series, not by those used. As imagesUsed never exceeds
    // imageCount, the loop below stays inside the arrays.
    r.AllocateImageArrays(r.imageCount);
    r.imageShifts.assign(static_cast<std::size_t>(r.imageCount), FPoint{});

    // One line is required for each image used; a file with fewer fails even when all other values
    // are there.
    for (int j = 0; j < r.imagesUsed; ++j) {
        if (!next())
            return fail(message);
        QByteArray rest;
        const QString name = NameOf(value, rest);
        if (!IsPlainFileName(name))
            return fail(QStringLiteral("The reconstruction file %1 names the image \"%2\" outside the series folder")
                            .arg(QFileInfo(path).fileName(), name));
        // After the name come start focus, found focus, lock, and the shift in x and y. Missing
        // ones read as 0 or not locked.
        w = Words(rest);
        const auto k = std::size_t(j);
        r.startFocus[k] = float(NumberAt(w, 0));
        r.imageFocus[k] = float(NumberAt(w, 1));
        r.focusLocked[k] = WordAt(w, 2) == "YES";
        r.imageShifts[k] = FPoint{NumberAt(w, 3), NumberAt(w, 4)};
        // The first name alone sets the series path and the format; later names are checked but
        // not kept.
        if (j == 0) {
            r.seriesPath = r.folderPath + QLatin1Char('/') + name;
            r.fileFormat = FormatFromSuffix(r.seriesPath);
        }
    }

    float voltage = 300;
    // The targets stand in the order of the lines in the file. The voltage goes into a local
    // first, because it is handed to SetVoltage and not stored directly.
    float* numbers[] = {&r.sampling, &voltage, &r.microscope.cs3, &r.microscope.cs5, &r.microscope.focusSpread,
                        &r.microscope.divergence, &r.microscope.objectiveApertureOuter};
    for (float* target : numbers) {
        if (!next())
            return fail(message);
        *target = float(NumberAt(Words(value), 0));
    }
    r.microscope.SetVoltage(voltage);
    struct TSwitchLine {
        bool* on;
        float* value;
    };
    // One entry per line, in the file's order; a null value marks a line that holds a switch
    // alone.
    const TSwitchLine switches[] = {{&r.subtractBackground, &r.backgroundValue},
                                    {&r.wienerFilter, nullptr},
                                    {&r.lowFrequencyFilter, &r.lowFrequencyFilterValue},
                                    {&r.highFrequencyFilter, &r.highFrequencyFilterValue},
                                    {&r.postLowFrequencyFilter, &r.postLowFrequencyFilterValue},
                                    {&r.applyCTFDamping, nullptr}};
    for (const TSwitchLine& s : switches) {
        if (!next())
            return fail(message);
        w = Words(value);
        *s.on = WordAt(w, 0) == "YES";
        if (s.value)
            *s.value = float(NumberAt(w, 1));
    }
    // These two are not in the file but follow from the switches. Background subtraction does not
    // count as a pre-filter here.
    r.preFilter = r.wienerFilter || r.lowFrequencyFilter || r.highFrequencyFilter;
    r.postFilter = r.postLowFrequencyFilter || r.applyCTFDamping;

    // The last lines may be missing.
    r.fadeToMean = false;
    // Set before the optional lines, so that a file without the fade line gives no fade and a
    // width of 16, whatever the record held. Rectangles and aberrations have no such default and
    // stay as they were.
    r.fadeWidth = 16;
    // Here a line without a colon is treated like the end of the file: reading stops there and
    // still succeeds.
    auto optional = [&]() { return ValueOf(lines, value) == Got::Value; };
    if (!optional())
        return true;
    w = Words(value);
    r.reconstructionArea = {NumberAt(w, 1), NumberAt(w, 0), NumberAt(w, 3), NumberAt(w, 2)};
    if (!optional())
        return true;
    w = Words(value);
    r.normalizationArea = {NumberAt(w, 1), NumberAt(w, 0), NumberAt(w, 3), NumberAt(w, 2)};
    if (!optional())
        return true;
    w = Words(value);
    r.fadeToMean = WordAt(w, 0) == "YES";
    // Kept between 0 and 1048576, so a negative width gives 0.
    r.fadeWidth = std::clamp(WholeAt(w, 1), 0, 1 << 20);
    // Magnitude and angle for each line. If the file ends between them, the pairs already read are
    // kept and the others stay unchanged.
    float* pairs[3][2] = {{&r.microscope.comaMagnitude, &r.microscope.comaAngle},
                          {&r.microscope.astigmatism2FoldMagnitude, &r.microscope.astigmatism2FoldAngle},
                          {&r.microscope.astigmatism3FoldMagnitude, &r.microscope.astigmatism3FoldAngle}};
    for (auto& p : pairs) {
        if (!optional())
            return true;
        w = Words(value);
        *p[0] = float(NumberAt(w, 0));
        *p[1] = float(NumberAt(w, 1));
    }
    return true;
}
