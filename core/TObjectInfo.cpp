/*
 * Keeps the name in a fixed 256-byte field: longer text is cut at 255 bytes, null becomes empty,
 * and a terminator always follows.
 */
#include "core/TObjectInfo.h"
#include "core/Alerts.h"
#include <cstring>

TObjectInfo::TObjectInfo() = default;

TObjectInfo::TObjectInfo(const char* name) { SetName(name); }

TObjectInfo::~TObjectInfo() = default;

void TObjectInfo::SetName(const char* name)
{
    if (!name) {
        fName[0] = '\0';
        return;
    }
    std::strncpy(fName, name, kNameSize - 1);
    fName[kNameSize - 1] = '\0';
}

void TObjectInfo::PrintToLog() { AppendLineToLog(fName); }
