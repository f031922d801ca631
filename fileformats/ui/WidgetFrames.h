#pragma once
// Movie frames grabbed from windows.
class QWidget;
namespace tgt {
class VideoEncoder;
}

// A grab of the whole widget as the encoder's next frame; false for null.
bool RecordWidgetFrame(tgt::VideoEncoder& encoder, QWidget* widget);
