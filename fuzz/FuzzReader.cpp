// One libFuzzer target per reader: the input bytes become a file with the
// reader's suffix, which the reader must refuse or read without a fault.
#include "fileformats/common/TImageFileData.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/hdf/HDFFileModel.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/ser/SERFile.h"
#include "fileformats/tiff/TIFFReader.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>
#include <unistd.h>

#ifndef QUOREL_FUZZ_READER
#error "QUOREL_FUZZ_READER selects the reader"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/quorel_fuzz_%1.%2")
                                                       .arg(getpid())
                                                       .arg(QStringLiteral(QUOREL_FUZZ_SUFFIX));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TImageFileData out;
    QString error;
    QUOREL_FUZZ_READER;
    return 0;
}
