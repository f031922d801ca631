#pragma once
// QPainter on a QImage needs the font database of a GUI application, table windows
// a widget application: one offscreen application for the whole benchmark program.
#include <QApplication>

inline void EnsureGuiApplication()
{
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "quorel_bench";
        static char* argv[] = {name, nullptr};
        // Offscreen unless a platform was asked for (OpenGL views need an X display).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: at exit it would go after globals its destructor
        // still reads, and crash the program after the last benchmark.
        new QApplication(argc, argv);
    }
}
