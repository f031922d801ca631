/*
 * Builds the "Display" palette, places it directly under the tool palette at the same width when
 * that exists, and publishes it through gControlWindow for as long as it lives.
 */
#include "app/floating/ControlWindow.h"
#include "app/services/AppGlobals.h"
#include "app/floating/ToolWindow.h"
#include <QCloseEvent>

TControlWindow::TControlWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TControlWindow"));
    setWindowTitle(QStringLiteral("Display"));
    setWindowFlags(FloatingToolWindowFlags());
    if (QWidget* tools = gToolWindow) {
        // What the window system adds above the palette; 24 until it is known.
        const int added = tools->frameGeometry().height() - tools->height();
        if (added > 0)
            gTitleBarHeight = added;
        const QRect g = tools->geometry();
        // QRect::bottom() is the last row inside, hence the first + 1; the second leaves a
        // one-pixel gap. With a bottom of 229 and a title bar of 24, the content starts at 255 and
        // its frame at 231.
        setGeometry(g.left(), g.bottom() + 1 + gTitleBarHeight + 1, tools->width(), 176);
    } else {
        resize(152, 176);
    }
    gControlWindow = this;
}

TControlWindow::~TControlWindow()
{
    // Clears the global only if it still points here, so a newer palette stays registered.
    if (gControlWindow == this)
        gControlWindow = nullptr;
}

void TControlWindow::closeEvent(QCloseEvent* event) { AcceptCloseOnlyWhileQuitting(event); }
