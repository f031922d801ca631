#pragma once
// "Graph Options": a small modeless dialog that sets the drawing style,
// marker shape, marker size and filled markers of every curve of a plot
// widget at once, and of one extra style record its opener passes (its
// "Graph Style" box, plots/TGraphStyleBox.h). Changes apply immediately;
// there is no OK or Cancel. The owner widget keeps and destroys it.
#include <QDialog>

class TGraphStyleBox;
class TGraphWidget;
struct TPlotStyle;

class TSimpleGraphOptionsWindow : public QDialog {
    Q_OBJECT
public:
    TSimpleGraphOptionsWindow(TGraphWidget* owner, TPlotStyle* record, QWidget* parent = nullptr);

    TGraphStyleBox* StyleBox() const { return fBox; }

private:
    TGraphStyleBox* fBox;
};
