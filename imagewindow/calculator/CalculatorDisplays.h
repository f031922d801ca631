#pragma once
// The calculator's displays: the entry line (the number being keyed, or the
// label of the image in X) and one small display per stack level (a number's
// text, or an image thumbnail with its label).
#include <QFrame>
#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TCalculatorEngine* fEngine = nullptr;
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
