#pragma once
// Switches the C library's number format to a locale whose decimal mark is a
// comma for one scope, and back. The checkout's own comma locale
// (tests/data/locale) is tried first, then the system's.
#include <QByteArray>
#include <QtGlobal>
#include <clocale>
#include <string>

namespace testsupport {

class TCommaLocale {
public:
    TCommaLocale() : fSaved(std::setlocale(LC_NUMERIC, nullptr))
    {
        const QByteArray savedPath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QByteArrayLiteral(QUOREL_SOURCE_DIR "/tests/data/locale"));
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
                fName = name;
                break;
            }
        if (savedPath.isEmpty())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", savedPath);
        if (!fName)
            Restore();
    }
    ~TCommaLocale() { Restore(); }
    TCommaLocale(const TCommaLocale&) = delete;
    TCommaLocale& operator=(const TCommaLocale&) = delete;

    // The locale in force, or null when none with a decimal comma could be loaded.
    const char* Name() const { return fName; }
    void Restore() { std::setlocale(LC_NUMERIC, fSaved.c_str()); }

private:
    std::string fSaved;
    const char* fName = nullptr;
};

} // namespace testsupport
