#pragma once
// Names of modifier keys as the user's keyboard labels them, for texts that
// tell the user which key to hold: the key Qt reports as Alt is "Option" on a
// Mac keyboard and "Alt" elsewhere.
#include <QString>

QString AltKeyName();
