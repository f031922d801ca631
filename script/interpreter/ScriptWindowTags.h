#pragma once
// Names that are the tags of image windows ("A3"): a script may use a window's
// image, volume or stack by its tag. The window layer installs the binder; the
// variable refers to the window's object (the window keeps owning it, and a
// closed window's object reads as gone). Without a binder no tag is known.
#include <QByteArray>

class TScriptVariable;

using TScriptWindowTagBinder = bool (*)(const QByteArray& tag, TScriptVariable& variable);
void SetScriptWindowTagBinder(TScriptWindowTagBinder binder);
// True when a window has the tag and the variable now refers to its object.
bool BindWindowTag(const QByteArray& tag, TScriptVariable& variable);
