#pragma once
// One operand of the image calculator: a number with the text the stack
// display shows, or an image (owned) with the stem and operation count of
// its label ("A3.2": taken from window A3, changed twice since).
#include <QString>
#include <cstdint>
#include <memory>

class TImage;

struct TCalculatorOperand {
    static constexpr std::uint32_t kImage = 'imag';
    static constexpr std::uint32_t kNumber = 'numb';
    static constexpr int kMaxText = 255; // the display's longest text

    std::unique_ptr<TImage> image;
    double value = 0.0;
    QString text = QStringLiteral("0.");
    int count = 0;
    QString name = QStringLiteral("_");
    std::uint32_t kind = kNumber;

    TCalculatorOperand();
    ~TCalculatorOperand();
    static std::unique_ptr<TCalculatorOperand> Zero();
    static std::unique_ptr<TCalculatorOperand> Number(const QString& text, double value);
    // A whole copy of the image; count 0, name "_".
    static std::unique_ptr<TCalculatorOperand> FromImage(const TImage& image);
    // A deep copy (the image copied too).
    std::unique_ptr<TCalculatorOperand> Clone() const;

    bool IsImage() const { return kind == kImage && image != nullptr; }
    // "%s.%d" of name and count.
    QString Label() const;
    // The number result step: value and its "%f" text.
    void SetNumber(double v);
};

// "%f" with the text bounded: values too large for a fixed-point text of
// at most kMaxText characters are written in exponent form; infinities and
// not-a-number as "inf", "-inf", "nan".
QString FormatCalculatorNumber(double value, int decimals = 6);
