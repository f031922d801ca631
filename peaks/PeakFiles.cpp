#include "peaks/PeakFiles.h"

#include <QFileInfo>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "image/TImage.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"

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
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    out.append(big.data(), n);
}

QString PeakFilePathWithExtension(const QString& path, const QString& extension)
{
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + extension;
}

TImage* ReadPeakListFromTextFile(const QString&, QString&)
{
    return nullptr;
}

TImage* ParsePeakListText(const QByteArray&, const QString&, QString&)
{
    return nullptr;
}

TPeakList* PeakListFromTable(const TImage&)
{
    return nullptr;
}

TListArray<TPeak3D>* ReadPeak3DListFromTextFile(const QString&, QString&)
{
    return nullptr;
}

TListArray<TPeak3D>* ParsePeak3DListText(const QByteArray&, const QString&, QString&)
{
    return nullptr;
}

bool WritePeak3DTextFile(TListArray<TPeak3D>&, const QString&, QString&)
{
    return false;
}

bool WritePeak3DStructureFile(TListArray<TPeak3D>&, const TImage3D&, const QString&, QString&)
{
    return false;
}
