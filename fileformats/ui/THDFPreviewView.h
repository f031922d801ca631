#pragma once
// The inspector's preview: one image painted to fit the view at its aspect,
// owned by the view until the next one replaces it.
#include <QWidget>
#include <functional>
#include <memory>

class TImage;

class THDFPreviewView : public QWidget {
    Q_OBJECT
public:
    // Called on a double click; true ends the view's own handling.
    using TDoubleClickHook = std::function<bool(QMouseEvent* event)>;

    explicit THDFPreviewView(QWidget* parent = nullptr);
    ~THDFPreviewView() override;

    // Takes ownership; null empties the view.
    void SetImage(TImage* image);
    TImage* Image() const { return fImage.get(); }
    void SetDoubleClickHook(TDoubleClickHook hook) { fHook = std::move(hook); }
    bool HasDoubleClickHook() const { return bool(fHook); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TImage> fImage;
    TDoubleClickHook fHook;
};
