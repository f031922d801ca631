#pragma once
// Holding and letting go of Alt over a plot, as the toolkit delivers it, and
// the cursors a plot must show for it.
#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

inline void SendAltKey(QWidget* target, bool down)
{
    QKeyEvent key(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt, down ? Qt::AltModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(target, &key);
}

// With the zoom tool Alt shows the zoom-out picture and letting go the
// zoom-in one; with the pointer the open hand, then the arrow. Keys go to
// `keys`, the cursor is read from `shown`.
inline void ExpectAltCursors(QWidget* keys, QWidget* shown)
{
    const QImage zoomOut = ZoomCursor(true).bitmap().toImage(), zoomIn = ZoomCursor(false).bitmap().toImage();
    ASSERT_FALSE(zoomOut.isNull());
    ASSERT_NE(zoomOut, zoomIn);
    SetCurrentTool(1);
    SendAltKey(keys, true);
    EXPECT_EQ(shown->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(shown->cursor().bitmap().toImage(), zoomOut);
    SendAltKey(keys, false);
    EXPECT_EQ(shown->cursor().bitmap().toImage(), zoomIn);
    SetCurrentTool(0);
    SendAltKey(keys, true);
    EXPECT_EQ(shown->cursor().shape(), Qt::OpenHandCursor);
    SendAltKey(keys, false);
    EXPECT_EQ(shown->cursor().shape(), Qt::ArrowCursor);
}
