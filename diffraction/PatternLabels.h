#pragma once
// The index and value labels of a drawn pattern, placed after its spots and
// lines: each label goes to the first of its candidate places (in the order
// the painter prefers them, all beside its spot) whose box covers no label
// already placed, preferring a place that also keeps clear of the spots;
// where every candidate would cover a placed label, the label is left out.
// Lines do not move a label away from its spot: a label that crosses a line
// is drawn over it, on a patch of the background, so the line does not run
// through its text. Interface thread, one drawing.
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

// A label as drawn: its text and its box (empty when it was left out).
struct TPlacedLabel {
    QString text;
    QRectF box;
};

class TPatternLabels {
public:
    // Places to keep clear where possible: a drawn spot or disk, a drawn line.
    void AddSpot(const QRectF& box) { fSpots.push_back(box); }
    void AddLine(const QLineF& line) { fLines.push_back(line); }

    // A label to place: its text, font and colour, and its candidate places
    // as the left end of the baseline, best first.
    void Add(const QString& text, const QFont& font, const QColor& colour, std::vector<QPointF> candidates);

    // Places and draws every label added, in order, over `background`. Returns
    // the labels in the order they were added.
    std::vector<TPlacedLabel> Draw(QPainter* painter, const QColor& background);

private:
    struct TLabel {
        QString text;
        QFont font;
        QColor colour;
        std::vector<QPointF> candidates;
    };
    bool CrossesLine(const QRectF& box) const;
    bool CoversSpot(const QRectF& box) const;


    std::vector<QRectF> fSpots;
    std::vector<QLineF> fLines;
    std::vector<TLabel> fLabels;
};
