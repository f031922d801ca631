#pragma once
// "Graph Style": the group of controls that sets a plot's drawing style,
// marker shape, marker size and filled markers. It edits one style record
// (and, with an owner, every curve of that plot) and reads it back on
// ReadRecord, so several boxes on the same record stay views of one model:
// each tells styleChanged after an edit, and the others read the record.
#include <QGroupBox>
#include <cstdint>
#include <functional>

class TGraphWidget;
struct TPlotStyle;

// One edit of a style record: it writes the one field the user changed.
using TPlotStyleChange = std::function<void(TPlotStyle&)>;

class TGraphStyleBox : public QGroupBox {
    Q_OBJECT
public:
    TGraphStyleBox(TGraphWidget* owner, TPlotStyle* record, QWidget* parent = nullptr);

signals:
    // The edit just made to the record, for curves the box does not own.
    void fieldEdited(const TPlotStyleChange& change);
    // After every edit of the record.
    void styleChanged();

public slots:
    // The controls show the record (no edit is made).
    void ReadRecord();
    void setGraphStyleToLine();
    void setGraphStyleToPoint();
    void setGraphStyleToPointLine();
    void setPointStyleToSquares();
    void setPointStyleToCrosses();
    void setPointStyleToCircles();
    void setMarkerSize(const QString& text);
    void setMarkersFilled(bool filled);

private:
    TPlotStyle* fRecord;
    TGraphWidget* fOwner;

    void BuildForm();
    template <class Change> void Apply(Change change);
};

// A typed marker size: its leading whole number, 0 without one; a size
// beyond 16 bits is held at its limit rather than wrapping round.
std::int16_t MarkerSizeFromText(const QString& text);
