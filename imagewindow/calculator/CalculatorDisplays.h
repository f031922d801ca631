#pragma once
// The calculator's displays: the entry line (the number being keyed, or the
// label of the image in X) and one small display per stack level (a number's
// text, or an image thumbnail with its label).
#include <QFrame>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <vector>

class TCalculatorEngine;
struct TCalculatorOperand;

class TCalculatorDisplay : public QFrame {
    Q_OBJECT
public:
    explicit TCalculatorDisplay(QWidget* parent = nullptr);
    void SetEngine(const TCalculatorEngine* engine) { fEngine = engine; }
    // What the panel shows: the mantissa with its sign and the exponent, or
    // the image label; also for tests and the accessible name.
    QString ShownText() const;

    // One picture of the panel: its number (1..56), its left edge and the
    // baseline its bottom sits on.
    struct TGlyph {
        int picture;
        int x;
        int baseline;
        bool operator==(const TGlyph&) const = default;
    };
    // The pictures drawn over the panel (picture 1), in drawing order, for a
    // widget whose bottom row is bottom.
    std::vector<TGlyph> Glyphs(int bottom) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TCalculatorEngine* fEngine = nullptr;
    std::array<QPixmap, 57> fPictures; // index 1..56
};

class TStackElementDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TStackElementDisplay(QWidget* parent = nullptr);
    void SetOperand(const TCalculatorOperand* operand);
    // The number's text or the image's label; empty for an empty level.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TCalculatorOperand* fOperand = nullptr;
};
