/*
 * Turns peak text files into tables or lists, and 3D peak lists back into text. Reading runs in
 * two stages: ReadWhole fetches the bytes, then a parser splits them with Lines, checks the header
 * by its word count and takes the rows that Numbers accepts. Writing builds the complete text in
 * memory before Write touches the disk. Failures travel as a null or false result with an error
 * string, and only ShowPeakFileReadFailure speaks to the user.
 */
#include "peaks/PeakFiles.h"

#include "core/Alerts.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"

// Formats into a stack buffer first and goes to the heap only for longer text: 511 characters
// still fit beside the terminator, 512 do not. A formatting error appends nothing.
void AppendPrintf(QByteArray& out, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (std::size_t(n) < sizeof buffer) {
        out.append(buffer, n);
        return;
    }
    std::vector<char> big(std::size_t(n) + 1);
    // The first vsnprintf used up the argument list, so it has to be started again for the second
    // pass.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    out.append(big.data(), n);
}

QString PeakFilePathWithExtension(const QString& path, const QString& extension)
{
    // Only the part after the last dot counts as the suffix: with "txt", run.2 becomes run.2.txt
    // while RUN.TXT stays as it is.
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + extension;
}

namespace peak_files {

// The lines of a text file: blanks, line feeds and carriage returns before
// a line are skipped; a line ends at a line feed, carriage return or NUL.
// Lines of any length are kept whole.
std::vector<QByteArray> Lines(const QByteArray& bytes)
{
    std::vector<QByteArray> lines;
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        // This also swallows empty lines and the second half of a CR LF pair. Tabs are not
        // skipped, and a NUL at this point yields an empty line.
        while (p < end && (*p == '\n' || *p == '\r' || *p == ' '))
            ++p;
        if (p >= end)
            break;
        const char* start = p;
        while (p < end && *p != '\n' && *p != '\r' && *p != '\0')
            ++p;
        lines.emplace_back(start, qsizetype(p - start));
        if (p < end)
            ++p;
    }
    return lines;
}

int WordCount(const QByteArray& line)
{
    // Splitting an empty string still gives one empty piece, so the factor 0 makes a blank line
    // count no words.
    return int(line.simplified().split(' ').size() * (line.simplified().isEmpty() ? 0 : 1));
}

// Up to n leading numbers of a line, as the scanf forms read them; false
// when fewer are found or one is not finite in single precision (values are
// kept as floats, and an infinite one would not survive a round trip).
bool Numbers(const QByteArray& line, int n, double* out)
{
    const std::string text = line.toStdString();
    const char* p = text.c_str();
    for (int i = 0; i < n; ++i) {
        char* next = nullptr;
        // strtod skips blanks and tabs but not commas, so "1,2,3" fails at the second number. On
        // false, out may already hold earlier values.
        out[i] = std::strtod(p, &next);
        if (next == p || !std::isfinite(float(out[i])))
            return false;
        p = next;
    }
    return true;
}

bool ReadWhole(const QString& path, QByteArray& bytes, QString& error, QString* openError)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to open file %1: %2").arg(path, file.errorString());
        if (openError)
            *openError = file.errorString();
        return false;
    }
    bytes = file.readAll();
    return true;
}

bool Write(const QString& path, const QByteArray& bytes, QString& error)
{
    // QSaveFile writes to a temporary file that commit renames over the target, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("Cannot write the peak file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

const char* const kFixedBlock = "CM300 0.6 30.0 0.2\n800.0\n0.0 0.0\n10.0\nNO\n-400.0\n1.25\n 0.0 0.0 0.0 0.0\nx,y,z\n1\n0.0";

} // namespace peak_files

using namespace peak_files;

const char* PeakStructureFileTail()
{
    return kFixedBlock;
}

TImage* ParsePeakListText(const QByteArray& bytes, const QString& path, QString& error)
{
    const std::vector<QByteArray> lines = Lines(bytes);
    if (lines.empty() || WordCount(lines[0]) < 3) {
        error = QStringLiteral("Error Reading the file %1").arg(path);
        return nullptr;
    }
    // Three floats per peak, gathered in file order and then reversed by whole triples: of three
    // rows, 0 and 2 change places and the middle one stays.
    std::vector<float> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        double v[3];
        if (!Numbers(lines[i], 3, v))
            continue;
        rows.insert(rows.end(), {float(v[0]), float(v[1]), float(v[2])});
    }
    // Row 0 is the last valid line.
    for (std::size_t a = 0, b = rows.size() / 3; a + 1 < b; ++a, --b)
        std::swap_ranges(rows.begin() + std::ptrdiff_t(3 * a), rows.begin() + std::ptrdiff_t(3 * a + 3),
                         rows.begin() + std::ptrdiff_t(3 * (b - 1)));
    if (rows.empty())
        return nullptr; // a header alone: nothing to read, nothing to say
    try {
        return new TImage(3, int(rows.size() / 3), kPixelFloat32, rows.data(), 90.0f);
    } catch (...) {
        error = QStringLiteral("Not enough memory to read the peaks of %1").arg(path);
        return nullptr;
    }
}

TImage* ReadPeakListFromTextFile(const QString& path, QString& error, QString* openError)
{
    QByteArray bytes;
    if (!ReadWhole(path, bytes, error, openError))
        return nullptr;
    return ParsePeakListText(bytes, path, error);
}

// A table without data or with fewer than three columns gives an empty list, not null.
TPeakList* PeakListFromTable(const TImage& table)
{
    const TArray* a = table.GetArray();
    auto* list = new TPeakList();
    if (!a || !a->HasData() || a->Width() < 3)
        return list;
    // For a table from ParsePeakListText this runs from the file's last valid line back to its
    // first, so the file's first peak is added last.
    for (int row = 0; row < a->Height(); ++row) {
        const TPeak p(*a->At(0, row), *a->At(1, row), *a->At(2, row));
        list->AddPeak(&p);
    }
    return list;
}

TListArray<TPeak3D>* ParsePeak3DListText(const QByteArray& bytes, const QString& path, QString& error)
{
    const std::vector<QByteArray> lines = Lines(bytes);
    if (lines.empty() || WordCount(lines[0]) < 4) {
        error = QStringLiteral("Error Reading the file %1").arg(path);
        return nullptr;
    }
    auto* list = new TListArray<TPeak3D>();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        double v[4];
        if (!Numbers(lines[i], 4, v))
            continue;
        auto* peak = new TPeak3D;
        peak->x = v[0];
        peak->y = v[1];
        peak->z = v[2];
        peak->value = float(v[3]);
        list->AppendNode(peak);
    }
    return list;
}

TListArray<TPeak3D>* ReadPeak3DListFromTextFile(const QString& path, QString& error, QString* openError)
{
    QByteArray bytes;
    if (!ReadWhole(path, bytes, error, openError))
        return nullptr;
    return ParsePeak3DListText(bytes, path, error);
}

void ShowPeakFileReadFailure(const QString& error, const QString& openError)
{
    // ReadWhole fills both strings when opening fails, so openError is tested first and only one
    // message appears.
    if (!openError.isEmpty())
        ShowInformation(QStringLiteral("Unable to open file"), openError);
    else if (!error.isEmpty())
        ShowAlert(error);
}

QByteArray Peak3DTextBytes(TListArray<TPeak3D>& peaks)
{
    QByteArray out = "X\tY\tZ\tPeakValue\n";
    peaks.ForEach([&](const TPeak3D* p) {
        AppendPrintf(out, "%f\t%f\t%f\t%f\n", double(float(p->x)), double(float(p->y)), double(float(p->z)),
                     double(float(p->value)));
    });
    return out;
}

bool WritePeak3DTextFile(TListArray<TPeak3D>& peaks, const QString& path, QString& error)
{
    return Write(PeakFilePathWithExtension(path, QStringLiteral("txt")), Peak3DTextBytes(peaks), error);
}

bool WritePeak3DStructureFile(TListArray<TPeak3D>& peaks, const TImage3D& volume, const QString& path,
                              QString& error)
{
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    // The sizes divide the peak positions below, so an empty volume has to be turned away first.
    if (nx <= 0 || ny <= 0 || nz <= 0) {
        error = QStringLiteral("The volume holds no voxels");
        return false;
    }
    double sx = volume.SamplingX(), sy = volume.SamplingY(), sz = volume.SamplingZ();
    // x and y share a unit code while z has its own. A sampling of 5 under code 2 becomes 0.5, so
    // 100 voxels give a cell edge of 50.0000.
    if (volume.UnitCode() == 2) {
        sx /= 10.0;
        sy /= 10.0;
    }
    if (volume.ZUnitCode() == 2)
        sz /= 10.0;
    QByteArray out;
    AppendPrintf(out, "Structure File\n1\n%.4f %.4f %.4f 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n%d 1\n", nx * sx, ny * sy,
                 nz * sz, peaks.GetCount());
    peaks.ForEach([&](const TPeak3D* p) {
        // Positions become fractions of the cell, with y turned round: y = 25 of 100 gives 0.7500.
        AppendPrintf(out, "1 Cu %.4f %.4f %.4f 0.5 1.0\n", p->x / nx, 1.0 - p->y / ny, p->z / nz);
    });
    out += kFixedBlock;
    return Write(PeakFilePathWithExtension(path, QStringLiteral("at")), out, error);
}
