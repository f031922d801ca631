#pragma once
// The transform view of the crystallographic Fourier analysis: the lattice
// definition of TLatticeDefineImageWidget, and over it the reflections of the
// chosen plane-group setting (yellow circles) and the symmetry mates the
// table lacks (cyan), each behind its own switch with optional index labels.
// With no marking tool a press picks the reflection within 4 pixels and
// selects its symmetry mates; the window's table follows.
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "analysis/ui/symmetry/TLatticeDefineImageWidget.h"

class QModelIndex;
class TCrystallographicFourierAnalysisWindow;
class TPeak;

class TFourierImageWidget : public TLatticeDefineImageWidget {
    Q_OBJECT
public:
    explicit TFourierImageWidget(QWidget* parent = nullptr);
    ~TFourierImageWidget() override;

    void SetWindow(TCrystallographicFourierAnalysisWindow* window) { fWindow = window; }
    // The view's own copies (index i = table row i), circles of half-size 3.
    void SetReflectionPeaks(const TPeakList* peaks);
    void SetSymmetryMatePeaks(const TPeakList* peaks);
    TPeakList* Reflections() const { return fReflections.get(); }
    TPeakList* SymmetryMates() const { return fMates.get(); }
    int SelectedReflection() const { return fSelectedReflection; }
    // Selects the mates of the picked reflection in the chosen setting and
    // tells its length and spacing in the window's status bar.
    void ShowSymmetryRelatedPeaks();

    bool ShowPeaks() const { return fShowPeaks; }
    bool ShowIndices() const { return fShowIndices; }
    // The font of the index labels: 4 points per unit of zoom, made smaller
    // (down to 6 points) when the widest label would run past the next
    // reflection; on a fine lattice the zoomed size wrote them over each
    // other.
    QFont IndexLabelFont() const;
    // The labels the view writes, in table order (lowest orders first): a
    // label that would cover one already placed, or that starts outside the
    // view, is left out, so those shown stay readable however fine the
    // lattice. Each with the row of its reflection and its text's box.
    struct TIndexLabel {
        int row;
        QString text;
        QPointF at;  // the text's base line start
        QRectF box;  // on screen
    };
    std::vector<TIndexLabel> IndexLabels() const;

public slots:
    void setGrayScale();
    void setBlackbody();
    void selectPeak(const QModelIndex& index);
    void setAnnotationDisplay(bool on);
    void setPeaksDisplay(bool on);
    void setLatticeDisplay(bool on);
    void showIndicies(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void PaintOver(QPainter& painter) override;
    void MarksReset() override;

private:
    void DeselectReflections();
    TCrystallographicFourierAnalysisWindow* fWindow = nullptr;
    std::unique_ptr<TPeakList> fReflections;
    std::unique_ptr<TPeakList> fMates;
    bool fShowPeaks = false;
    bool fShowIndices = false;
    int fSelectedReflection = -1;
    TPeak* fPicked = nullptr;
};
