// The CIF tokenizer, block parser and storing steps on untrusted text: read as a
// data file, read as a dictionary that checks itself (the dictionary tables are
// built from whatever it holds), and listed.
#include "cif/CifFile.h"
#include "cif/CifListing.h"
#include "fuzz/FuzzTargets.h"

#include <QFile>

void FuzzCifFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    try {
        CifFile data;
        data.ReadFile(name.constData(), nullptr, 0);
        (void)CifListing(data, 0);
        (void)data.ErrorReport();
    } catch (const char*) {
        // the range failure: a reported refusal
    }
    try {
        CifFile dictionary;
        dictionary.ReadFile(name.constData(), nullptr, 1);
        if (dictionary.BlockCount() > 0) {
            // A second reading against the first block uses its tables.
            const std::string block = dictionary.blocks[0].name.Str();
            dictionary.ReadFile(name.constData(), block.c_str(), 0);
        }
    } catch (const char*) {
    }
}
