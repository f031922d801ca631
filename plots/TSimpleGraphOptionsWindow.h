#pragma once
// "Graph Options": a small modeless dialog that sets the drawing style,
// marker shape, marker size and filled markers of every curve of a plot
// widget at once, and of one extra style record its opener passes. Changes
// apply immediately; there is no OK or Cancel. The owner widget keeps and
// destroys it.
#include <QDialog>

class TGraphWidget;
struct TPlotStyle;

class TSimpleGraphOptionsWindow : public QDialog {
    Q_OBJECT
public:
    TSimpleGraphOptionsWindow(TGraphWidget* owner, TPlotStyle* record, QWidget* parent = nullptr);

public slots:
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
    void ReadRecord();
    template <class Change> void Apply(Change change);
};
