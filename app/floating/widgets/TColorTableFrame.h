#pragma once
// A colour table shown as a row (wide frame) or a column (tall frame) of
// cells. A click picks the colour under the mouse; with the interactive
// switch on, a drag rotates the table through the cells.
//
// The frame shows the bound table through an index list: shown colour[i] =
// table[index[i]]. The table is not owned and must outlive the binding.
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRgb>

class TColorTableFrame : public QFrame {
    Q_OBJECT
public:
    explicit TColorTableFrame(QWidget* parent = nullptr);

    // Binds the table and shows it in identity order; no repaint. The two
    // lists grow to the table's length but never shrink.
    void SetColorTable(QList<QRgb>* table);
    // Identity order again, then repaint.
    void ResetColorTable();
    // Colours taken afresh from the table in the current order, then repaint.
    void UpdateColors();

    QList<QRgb>* ColorTable() const { return fTable; }
    const QList<QRgb>& ShownColors() const { return fShown; }
    const QList<int>& Indices() const { return fIndex; }
    // Entries in use: the table's length (bounded by the list lengths).
    int EntryCount() const;
    bool IsInteractive() const { return fInteractive; }
    void SetInteractive(bool on) { fInteractive = on; }
    QColor PickerColor() const { return fPicker; }
    bool IsVertical() const { return width() < height(); }

signals:
    void colorTableEntriesChanged();
    void colorTableChanged();
    void colorPicked(QRgb);

public slots:
    void setPickerColor(QRgb pickColor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Length of the frame along its cells, and a point's place along it
    // (y from the top for a tall frame, x for a wide one).
    float Extent() const;
    int Along(QPoint p) const;
    QRgb TableEntry(int position) const;
    // Rotates by the motion since the last point; the last point becomes p.
    void RotateTo(QPoint p);

    QList<QRgb>* fTable = nullptr;
    QList<QRgb> fShown;
    QList<int> fIndex;
    bool fInteractive = false;
    QPoint fLast{0, 0};
    QPoint fPress{0, 0};
    QColor fPicker{0, 0, 0, 255};
};
