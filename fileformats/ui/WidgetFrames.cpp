/*
 * Renders a widget into an image and passes it to the encoder, returning its result.
 */
#include "fileformats/ui/WidgetFrames.h"
#include "fileformats/movie/VideoEncoder.h"
#include <QImage>
#include <QWidget>

bool RecordWidgetFrame(tgt::VideoEncoder& encoder, QWidget* widget)
{
    if (!widget)
        return false;
    return encoder.RecordPictureFrame(widget->grab(widget->rect()).toImage());
}
