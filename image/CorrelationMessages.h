#pragma once
// Messages shared by the correlation commands.
#include <QString>

inline QString SameDimensionsMessage() { return QStringLiteral("Images need to have the same dimensions"); }
inline QString NeedRealMessage() { return QStringLiteral("Images need to be real"); }
