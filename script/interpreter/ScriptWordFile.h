#pragma once
// The word file of the script language: the built-in names and the member
// names of the script objects, each source in a fixed order, then the
// language's own words. Names of one or two characters are left out except
// from the image-stack members; each word is written once, at its first
// occurrence.
#include <QByteArray>
#include <QStringList>

QStringList ScriptWordFileWords();
// One word a line.
QByteArray ScriptWordFileText();
