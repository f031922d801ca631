/*
 * Pairs a paint device with a paint engine that writes each text item into the device's list.
 * QPainter asks the device for its engine and metrics, then sends state changes and primitives to
 * the engine, which uses the latest transform to place the text. Of() runs the whole cycle for one
 * widget.
 */
#pragma once
// A paint device that keeps the texts painted on it and where their
// baselines start (device pixels), so tests can read a plot's labels the way
// a user reads them off the screen. Everything else painted is dropped.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEngineState>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <memory>
#include <vector>

namespace testsupport {

struct TPaintedText {
    QString text;
    QPointF at; // baseline start
};

class TTextRecorder : public QPaintDevice {
public:
    explicit TTextRecorder(QSize size) : fSize(size), fEngine(std::make_unique<Engine>(this)) {}
    ~TTextRecorder() override = default;

    std::vector<TPaintedText> texts;

    QPaintEngine* paintEngine() const override { return fEngine.get(); }

    // The texts a widget paints, at the widget's own size.
    static std::vector<TPaintedText> Of(QWidget* widget)
    {
        TTextRecorder recorder(widget->size());
        // render() draws child widgets as well, so their texts are in the list too, in painting
        // order.
        widget->render(&recorder);
        return recorder.texts;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return fSize.width();
        case PdmHeight: return fSize.height();
        // Millimetres at 96 dots per inch, matching the resolution below: 960 pixels are 10
        // inches, or 254 mm. Integer division rounds down, so 100 pixels give 26.
        case PdmWidthMM: return fSize.width() * 254 / 960;
        case PdmHeightMM: return fSize.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same scale to get the ratio, so a ratio of 1 has to be
        // returned as the scale itself.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    // Claiming all features makes QPainter leave transforms to the engine, so points arrive
    // untransformed. The owner pointer stays valid because the recorder owns the engine.
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TTextRecorder* owner) : QPaintEngine(AllFeatures), fOwner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            // The state carries a new transform only when this flag is set; otherwise the stored
            // one still applies.
            if (state.state() & DirtyTransform)
                fTransform = state.transform();
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            // With a translation of (10, 20), text drawn at (5, 5) is stored at (15, 25).
            fOwner->texts.push_back({item.text(), fTransform.map(p)});
        }
        // The empty overrides keep the base class from turning one primitive into another or
        // warning that a claimed feature is not implemented.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPoints(const QPointF*, int) override {}
        Type type() const override { return User; }

    private:
        TTextRecorder* fOwner;
        QTransform fTransform;
    };

    QSize fSize;
    std::unique_ptr<Engine> fEngine;
};

} // namespace testsupport
