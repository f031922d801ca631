#pragma once
// The reverse-Polish image calculator without its window: the operand stack,
// the number entry and every command, reached by four-character codes. The
// window (imagewindow/calculator) forwards its buttons and keys here and
// repaints through the change handler. Runs on the interface thread; the
// element-wise image passes use all cores (CalculatorKernels.h).
//
// Images on the stack are private copies: no command changes an image a
// document window shows. Numbers are doubles; their texts are bounded
// (FormatCalculatorNumber). Factorials of numbers are exact in 64 bits up to
// 20! and doubles beyond (0! = 1); those of image pixels are the image's own
// (TImage::Factorial, rounded first). Cube roots of negative numbers are
// negative.
#include "image/calculator/CalculatorStack.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TImage;

// Process-wide angle mode: true for radians (the start value), false for degrees.
bool CalculatorUsesRadians();
void SetCalculatorUsesRadians(bool radians);

class TCalculatorEngine {
public:
    static constexpr int kMaxEntry = 16;

    // What the engine needs from outside: a new image (the new-image dialog;
    // null when cancelled) and a place to show an image (takes ownership).
    struct THandlers {
        std::function<std::unique_ptr<TImage>()> newImage;
        std::function<void(std::unique_ptr<TImage>)> showImage;
        std::function<void()> changed; // the stack or the entry changed
    };

    TCalculatorEngine();
    ~TCalculatorEngine();
    void SetHandlers(THandlers handlers) { fHandlers = std::move(handlers); }

    // Entry and operation codes; false for a code the calculator does not know.
    bool Command(std::uint32_t code);
    // A copy of the image enters X, labelled "<name>.0".
    void EnterImage(const TImage& image, const QString& name);
    // A number pasted as text; false (nothing changed) when it is no number.
    bool EnterText(const QString& text);

    const TCalculatorStack& Stack() const { return fStack; }
    TCalculatorStack& Stack() { return fStack; }
    const QString& EntryText() const { return fEntryText; }
    double EntryValue() const { return fEntryValue; }
    bool MantissaPositive() const { return fMantissaPositive; }
    bool ExponentPositive() const { return fExponentPositive; }
    bool EntryFinished() const { return fEntryFinished; }
    bool LiftSet() const { return fLift; }
    int EntryMode() const { return fEntryMode; }
    // X's image while X is an image, else null (not owned).
    const TImage* ShownImage() const { return fShownImage; }
    // Shown by "Images don't have the same dimensions" alerts, counted for tests.
    int SizeAlerts() const { return fSizeAlerts; }

private:
    bool EntryCommand(std::uint32_t code);
    void Execute(std::uint32_t code);
    void StartNewEntry();
    void RecallX(bool lift);
    void ParseEntry();
    void Finish() { RecallX(true); }
    void Changed();
    bool EntryFull() const;
    void ResetEntry();
    void PushOperand(std::unique_ptr<TCalculatorOperand> operand);

    void Unary(std::uint32_t code);
    void ImageOnly(std::uint32_t code);
    void Statistic(std::uint32_t code);
    void Arithmetic(std::uint32_t code);
    void PowerOrRoot(bool root);
    void CeilingOrFloor(bool ceiling);
    void AssignX();
    void AssignComplexToZ();
    void BuildComplex(bool polar);
    void TwoOperandEnding();
    bool SameSize(const TImage& a, const TImage& b);
    void RefreshImage(TCalculatorOperand& operand);

    TCalculatorStack fStack;
    THandlers fHandlers;
    QString fEntryText;
    double fEntryValue = 0.0;
    TImage* fShownImage = nullptr;
    bool fMantissaPositive = true;
    bool fExponentPositive = true;
    bool fEntryFinished = false;
    bool fLift = false;
    int fEntryMode = 1;
    int fSizeAlerts = 0;
};

// n! of an integer n: exact up to 20!, then a double (infinite past 170!);
// 0 for negative n.
double CalculatorFactorial(std::int64_t n);
