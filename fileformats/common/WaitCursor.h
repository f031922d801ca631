#pragma once
// The wait cursor while a whole file is read, where there is a screen.
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

class TWaitCursor {
public:
    TWaitCursor() { if (fShown) QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { if (fShown) QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    const bool fShown = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
};
