/*
 * Runs a stack calculator whose operands are numbers or images, driven by four-character command
 * codes. Command first offers a code to EntryCommand, which keys numbers and handles the entry,
 * then passes the known operations to Execute and on to the unary, image-only and two-operand
 * methods. The entry (text, sign flags, value, mode and the borrowed fShownImage) mirrors X, and
 * RecallX and ParseEntry carry changes between the two. Two-operand methods leave their result in
 * Y and then drop X, so the result becomes X. fLift tells whether the next new operand pushes the
 * stack up or replaces X.
 */
#include "image/calculator/CalculatorEngine.h"

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/calculator/CalculatorKernels.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <complex>
#include <limits>

namespace calculator_engine {

// One unit for the whole program, not one per engine: crad or cdeg in one calculator changes the
// angles of all.
bool gRadians = true;
const double kDegToRad = std::asin(1.0) / 90.0;
const double kRadToDeg = 90.0 / std::asin(1.0);

// Texts the entry parser reads: keyed numbers and the fixed-point texts of
// recalled numbers (never "inf" or "nan").
bool IsPlainNumberText(const QString& text)
{
    // The exponent's sign is not part of the text but kept in fExponentPositive, so 1e-5 does not
    // match, while the half-keyed 1e and 0. do.
    static const QRegularExpression kPlain(QStringLiteral("^-?[0-9]*\\.?[0-9]*(e[0-9]*)?$"));
    return kPlain.match(text).hasMatch();
}

// Read with the point whatever the user's locale: the keys only ever type
// a point, and a comma locale would cut 12.5 to 12.
double LeadingNumber(const QString& text)
{
    // Reads as far as the text makes a number, so "12." gives 12. An empty text, a lone point or a
    // value out of range gives 0.
    const QByteArray bytes = text.toLatin1();
    double v = 0.0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
    return error == std::errc() ? v : 0.0;
}

TCalcOp OpFor(std::uint32_t code)
{
    switch (code) {
    case 'cal+': return TCalcOp::Add;
    case 'cal-': return TCalcOp::Subtract;
    case 'cal*': return TCalcOp::Multiply;
    default: return TCalcOp::Divide;
    }
}

// Y is the left operand: 7 in Y and 2 in X give 5 for Subtract. Division by zero is not caught and
// follows the IEEE rules, infinity or NaN.
double ApplyNumber(TCalcOp op, double y, double x)
{
    switch (op) {
    case TCalcOp::Add: return y + x;
    case TCalcOp::Subtract: return y - x;
    case TCalcOp::Multiply: return y * x;
    case TCalcOp::Divide: return y / x;
    }
    return y;
}

void ScaleArray(TImage& image, double factor)
{
    TArray* a = image.GetArray();
    CalcCombineNumber(TCalcOp::Multiply, a->Data(), a->Count(), a->IsComplex(), float(factor));
}

bool IsOddInteger(double v) { return std::floor(v) == v && std::fmod(std::fabs(v), 2.0) == 1.0; }

// The picture the level and entry displays draw, made again from the pixels
// the last command left (an image on the stack is never shown in a window,
// so nothing else rebuilds it).
void RebuildPicture(TImage& image)
{
    if (image.IsShown())
        image.RebuildDisplay(true);
    else
        image.BuildDisplayImage(true);
}

// base^z for a complex exponent z: exp(z ln base), ln of a negative base
// taken on the principal branch; 0^z is 0 for Re z > 0.
std::complex<double> NumberToComplexPower(double base, std::complex<double> z)
{
    // A zero base is settled before the logarithm, which would be infinite: Re z = 0 gives 1 and
    // Re z < 0 infinity. For base -1 and z = 0.5 the last line gives exp(i pi / 2) = i.
    if (base == 0.0)
        return z.real() > 0.0 ? 0.0 : std::pow(0.0, z.real());
    return std::exp(z * std::log(std::complex<double>(base, 0.0)));
}

} // namespace calculator_engine

bool CalculatorUsesRadians() { return calculator_engine::gRadians; }
void SetCalculatorUsesRadians(bool radians) { calculator_engine::gRadians = radians; }

double CalculatorFactorial(std::int64_t n)
{
    if (n < 0)
        return 0.0;
    // 20! is the largest factorial a 64-bit integer holds, so up to there the product is exact.
    // 170!, about 7.3e306, is the last one within the range of a double; between the two, n! comes
    // from tgamma(n + 1).
    if (n <= 20) {
        std::uint64_t f = 1;
        for (std::int64_t i = 2; i <= n; ++i)
            f *= std::uint64_t(i);
        return double(f);
    }
    if (n > 170)
        return std::numeric_limits<double>::infinity();
    return std::tgamma(double(n) + 1.0);
}

TCalculatorEngine::TCalculatorEngine() = default;
TCalculatorEngine::~TCalculatorEngine() = default;

void TCalculatorEngine::Changed()
{
    if (fHandlers.changed)
        fHandlers.changed();
}

// Once the text has an e, only the characters after it count, so an exponent may have three digits
// whatever the mantissa's length. Without an e the whole text, point included, is held to
// kMaxEntry.
bool TCalculatorEngine::EntryFull() const
{
    const int e = fEntryText.indexOf(QLatin1Char('e'));
    if (e >= 0)
        return fEntryText.size() - e - 1 >= 3;
    return fEntryText.size() >= kMaxEntry;
}

void TCalculatorEngine::ResetEntry()
{
    fEntryMode = 1;
    fEntryValue = 0.0;
    fMantissaPositive = true;
    fExponentPositive = true;
    fEntryText.clear();
    fShownImage = nullptr;
    fLift = false;
}

// Opens X for keying. The lift has to come before SetX, or the old X would be overwritten instead
// of moving to Y; clearing fLift afterwards makes one pending lift move the stack only once. With
// fEntryFinished false, the digits that follow are appended.
void TCalculatorEngine::StartNewEntry()
{
    const bool lifted = fLift;
    if (fLift)
        fStack.Lift(false);
    fStack.SetX(TCalculatorOperand::Zero());
    fEntryText.clear();
    fEntryFinished = false;
    fShownImage = nullptr;
    fMantissaPositive = fExponentPositive = true;
    if (lifted)
        Changed();
    fLift = false;
}

// Makes the entry show X again after the stack has changed. This also renews fShownImage, which is
// borrowed from X's operand and must not outlive it. The argument becomes fLift: true after a
// result, so that the next number pushes it up, false after Entr, so that the next number
// overwrites the copy in X.
void TCalculatorEngine::RecallX(bool lift)
{
    TCalculatorOperand* x = fStack.X();
    if (x && x->IsImage()) {
        fShownImage = x->image.get();
        calculator_engine::RebuildPicture(*fShownImage);
        fEntryMode = 0;
    } else if (x) {
        fEntryValue = x->value;
        fMantissaPositive = x->value >= 0;
        fEntryText = x->text;
        fShownImage = nullptr;
        fEntryMode = 1;
    }
    // The recalled text is for showing: parsing it again would cut X to
    // the six decimals of its text.
    fEntryFinished = true;
    fLift = lift;
    Changed();
}

// Turns the keyed text and the two sign flags into X's value. For 1.5e3 the mantissa 1.5 times
// 10^3 gives 1500, or 0.0015 when fExponentPositive is false; a bare 1e counts as exponent 0. When
// an image is shown, or the text is empty or no plain number, X keeps its value and only the
// handler is told.
void TCalculatorEngine::ParseEntry()
{
    using namespace calculator_engine;
    TCalculatorOperand* x = fStack.X();
    if (fShownImage || fEntryText.isEmpty() || !x || x->IsImage() || !IsPlainNumberText(fEntryText)) {
        Changed();
        return;
    }
    const int e = fEntryText.indexOf(QLatin1Char('e'));
    const QString mantissaText = e >= 0 ? fEntryText.left(e) : fEntryText;
    double value = LeadingNumber(mantissaText);
    if (e >= 0) {
        const double exponent = LeadingNumber(fEntryText.mid(e + 1));
        value *= std::pow(10.0, fExponentPositive ? exponent : -exponent);
    }
    // Through fabs, because a recalled text can carry its own minus, which a plain negation would
    // turn back to plus.
    if (!fMantissaPositive)
        value = -std::fabs(value);
    const int point = mantissaText.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : std::min(6, int(mantissaText.size()) - point - 1);
    x->value = value;
    fEntryValue = value;
    x->text = FormatCalculatorNumber(value, decimals);
    Changed();
}

// Takes ownership of the operand and pushes the old X up only when a lift is pending. fLift stays
// as it is; EnterImage and EnterText settle it by the RecallX that follows.
void TCalculatorEngine::PushOperand(std::unique_ptr<TCalculatorOperand> operand)
{
    const bool lifted = fLift;
    if (fLift)
        fStack.Lift(false);
    fStack.SetX(std::move(operand));
    if (lifted)
        Changed();
}

void TCalculatorEngine::EnterImage(const TImage& image, const QString& name)
{
    if (!image.HasPixels())
        return;
    auto operand = TCalculatorOperand::FromImage(image);
    operand->name = name.left(7);
    fEntryMode = 0;
    PushOperand(std::move(operand));
    RecallX(true);
}

bool TCalculatorEngine::EnterText(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (!ok)
        return false;
    fEntryMode = 1;
    PushOperand(TCalculatorOperand::Number(text.trimmed(), double(v)));
    RecallX(true);
    return true;
}

bool TCalculatorEngine::Command(std::uint32_t code)
{
    // Some entry codes are taken without any effect: a digit for a full entry still returns true.
    // Codes in neither list return false and do not reach Execute, whose default branch would hand
    // them to Unary.
    if (EntryCommand(code))
        return true;
    switch (code) {
    case '10x ': case '2x  ': case 'ex  ': case 'cx2 ': case 'cx3 ': case 'c2rt': case 'c3rt': case 'c1/x':
    case 'lg10': case 'log2': case 'loge': case 'sin ': case 'cos ': case 'tan ': case 'asin': case 'acos':
    case 'atan': case 'cfct': case 'crnd': case 'cal%': case 'cfft': case 'cift': case 'crl ': case 'cima':
    case 'cphs': case 'mdsq': case 'cmod': case 'conj': case 'cal+': case 'cal-': case 'cal*': case 'cal/':
    case 'cxn ': case 'cnrt': case 'ceil': case 'flor': case 'eqx ': case 'eqxy': case 'cxiy': case 'cxey':
    case 'swap': case 'roll': case 'calC': case 'caAC': case 'cnew': case 'cwin':
        Execute(code);
        return true;
    default: return false;
    }
}

bool TCalculatorEngine::EntryCommand(std::uint32_t code)
{
    // The ten digit codes are consecutive and end in the digit's own character, which the mask
    // picks out: cal7 appends 7.
    if (code >= 'cal0' && code <= 'cal9') {
        fEntryMode = 1;
        if (fEntryFinished)
            StartNewEntry();
        else if (EntryFull())
            return true;
        fEntryText += QChar(char(code & 0xFF));
        ParseEntry();
        return true;
    }
    switch (code) {
    case 'cal.':
        fEntryMode = 1;
        if (fEntryFinished) {
            StartNewEntry();
            fEntryText = QStringLiteral("0.");
        } else if (fEntryText.contains(QLatin1Char('.')) || fEntryText.contains(QLatin1Char('e')) || EntryFull()) {
            return true;
        } else {
            fEntryText += QLatin1Char('.');
        }
        ParseEntry();
        return true;
    case 'cexp':
        fEntryMode = 1;
        if (fEntryFinished) {
            StartNewEntry();
            fEntryText = QStringLiteral("1e"); // a new number keyed as its exponent
        } else if (!fEntryText.contains(QLatin1Char('e'))) {
            fEntryText += QLatin1Char('e');
        }
        ParseEntry();
        fEntryFinished = false;
        return true;
    // Three meanings: a shown image has its pixels negated in place, which changes X itself since
    // fShownImage points into it; a finished number is negated in X and recalled; while keying,
    // only a sign flag flips, the exponent's once the text has an e, else the mantissa's.
    case 'c+/-':
        if (fShownImage) {
            calculator_engine::ScaleArray(*fShownImage, -1.0);
            fShownImage->GetArray()->ResetCaches();
            calculator_engine::RebuildPicture(*fShownImage);
            ParseEntry();
        } else if (fEntryFinished) {
            if (TCalculatorOperand* x = fStack.X())
                x->SetNumber(-x->value);
            RecallX(true);
        } else {
            if (fEntryText.contains(QLatin1Char('e')))
                fExponentPositive = !fExponentPositive;
            else
                fMantissaPositive = !fMantissaPositive;
            ParseEntry();
        }
        return true;
    case 'dele':
        // Only the entry lets go of the image; X keeps it, because ParseEntry leaves X alone when
        // the text is empty.
        if (fShownImage) {
            fShownImage = nullptr;
            fEntryText.clear();
        }
        fEntryMode = 1;
        if (!fEntryText.isEmpty())
            fEntryText.chop(1);
        // An e left without digits goes with the last digit: 1.5e3 becomes 1.5 in one step.
        if (fEntryText.size() > 1 && fEntryText.endsWith(QLatin1Char('e')))
            fEntryText.chop(1);
        if (fEntryText.isEmpty())
            fMantissaPositive = fExponentPositive = true;
        ParseEntry();
        return true;
    case 'Entr': {
        // Both are read before the stack moves and before RecallX marks the entry finished.
        // Lift(false) puts the old X in Y, so a shown image is copied from there into the new X
        // with its name and count, and the two levels hold separate images.
        TImage* shown = fShownImage;
        const bool keyed = !fEntryFinished;
        fStack.Lift(false);
        std::unique_ptr<TCalculatorOperand> x;
        if (fEntryMode == 0 && shown) {
            x = TCalculatorOperand::FromImage(*shown);
            if (TCalculatorOperand* y = fStack.Y()) {
                x->name = y->name;
                x->count = y->count;
            }
        } else if (fEntryText.isEmpty()) {
            x = TCalculatorOperand::Zero();
        } else {
            x = TCalculatorOperand::Number(fEntryText, fEntryValue);
        }
        fStack.SetX(std::move(x));
        fShownImage = nullptr;
        Changed();
        RecallX(false);
        // The entry keeps what was keyed (1.5e3 stays 1.5e3); X's text is
        // parsed from it with the keyed signs, which loses nothing here.
        if (keyed)
            ParseEntry();
        return true;
    }
    case 'Drop':
        fStack.Drop();
        Changed();
        RecallX(true);
        return true;
    case 'cpi ':
        if (fLift)
            fStack.Lift(false);
        fEntryMode = 1;
        fStack.SetX(TCalculatorOperand::Number(FormatCalculatorNumber(2.0 * std::asin(1.0)), 2.0 * std::asin(1.0)));
        RecallX(true);
        return true;
    case 'crad':
        SetCalculatorUsesRadians(true);
        ParseEntry();
        return true;
    case 'cdeg':
        SetCalculatorUsesRadians(false);
        ParseEntry();
        return true;
    case 'cmin': case 'cmax': case 'cmen': case 'cstd':
        if (fShownImage) {
            fEntryMode = 1;
            Statistic(code);
        }
        return true;
    default: return false;
    }
}

// ---- operations

bool TCalculatorEngine::SameSize(const TImage& a, const TImage& b)
{
    if (a.Width() == b.Width() && a.Height() == b.Height())
        return true;
    // Callers return without dropping anything when this fails, so the operands stay on the stack.
    ++fSizeAlerts;
    ShowAlert("Images don't have the same dimensions");
    return false;
}

// Has to follow a change to the operand's pixels. The sync comes before the redraw, so that a
// shown window is drawn from the new state of the array.
void TCalculatorEngine::RefreshImage(TCalculatorOperand& operand)
{
    if (!operand.image)
        return;
    // Levels fixed for the old values would clip the new ones.
    operand.image->ResetDisplayAfterTransform();
    operand.image->SyncWithArray();
    if (operand.image->IsShown())
        operand.image->RebuildDisplay(true);
    ++operand.count;
}

// The result must already be in Y. Drop removes X, which brings the result into X before the
// handler hears of it. Since fShownImage may point into the dropped X, callers whose X can be an
// image clear it first.
void TCalculatorEngine::TwoOperandEnding()
{
    fStack.Drop();
    Changed();
    Finish();
}

void TCalculatorEngine::Execute(std::uint32_t code)
{
    switch (code) {
    case 'cfft': case 'cift': case 'crl ': case 'cima': case 'cphs': case 'mdsq': case 'cmod': case 'conj':
        ImageOnly(code);
        return;
    case 'cal+': case 'cal-': case 'cal*': case 'cal/': Arithmetic(code); return;
    case 'cxn ': PowerOrRoot(false); return;
    case 'cnrt': PowerOrRoot(true); return;
    case 'ceil': CeilingOrFloor(true); return;
    case 'flor': CeilingOrFloor(false); return;
    case 'eqx ': AssignX(); return;
    case 'eqxy': AssignComplexToZ(); return;
    case 'cxiy': BuildComplex(false); return;
    case 'cxey': BuildComplex(true); return;
    case 'cmin': case 'cmax': case 'cmen': case 'cstd': Statistic(code); return;
    case 'swap':
        fStack.Swap();
        Changed();
        Finish();
        return;
    case 'roll':
        // A number still in the entry is written into X first, so that it travels with the stack
        // when it rolls.
        if (fEntryMode == 1)
            if (TCalculatorOperand* x = fStack.X(); x && !x->IsImage()) {
                x->value = fEntryValue;
                if (!fEntryText.isEmpty())
                    x->text = fEntryText.left(TCalculatorOperand::kMaxText);
            }
        fStack.Roll();
        Changed();
        Finish();
        return;
    case 'calC':
        fStack.SetX(TCalculatorOperand::Zero());
        ResetEntry();
        Changed();
        return;
    case 'caAC':
        fStack.Clear();
        ResetEntry();
        Changed();
        return;
    case 'cnew': {
        std::unique_ptr<TImage> image = fHandlers.newImage ? fHandlers.newImage() : nullptr;
        if (!image || !image->HasPixels())
            return;
        auto operand = std::make_unique<TCalculatorOperand>();
        operand->image = std::move(image);
        operand->kind = TCalculatorOperand::kImage;
        operand->text.clear();
        operand->name = QStringLiteral("A");
        fEntryMode = 0;
        PushOperand(std::move(operand));
        Finish();
        return;
    }
    case 'cwin': {
        TCalculatorOperand* x = fStack.X();
        if (!x || !x->IsImage())
            return;
        // The window gets a copy under a name of its own, so later commands on the stack do not
        // alter it.
        auto copy = std::make_unique<TImage>(*x->image);
        copy->SetName(QStringLiteral("untitled"));
        if (fHandlers.showImage)
            fHandlers.showImage(std::move(copy));
        else
            copy.release()->Display();
        return;
    }
    default: Unary(code); return;
    }
}

// Works on X alone. A number outside a function's domain (ok false) keeps its value: the square
// root of -4 leaves -4 in X. Poles are not caught, so 1/x of 0 gives infinity. In degree mode
// sine, cosine and tangent convert their argument first and the inverse functions convert their
// result: sin 30 is 0.5, asin 0.5 is 30.
void TCalculatorEngine::Unary(std::uint32_t code)
{
    using namespace calculator_engine;
    TCalculatorOperand* x = fStack.X();
    if (!x)
        return;
    const bool degrees = !CalculatorUsesRadians();
    if (!x->IsImage()) {
        double v = x->value;
        bool ok = true;
        switch (code) {
        case '10x ': v = std::pow(10.0, v); break;
        case '2x  ': v = std::pow(2.0, v); break;
        case 'ex  ': v = std::exp(v); break;
        case 'cx2 ': v = v * v; break;
        case 'cx3 ': v = v * v * v; break;
        case 'c2rt': ok = v >= 0; v = std::sqrt(v); break;
        case 'c3rt': v = std::cbrt(v); break;
        case 'c1/x': v = 1.0 / v; break;
        case 'lg10': ok = v >= 0; v = std::log10(v); break;
        case 'log2': ok = v >= 0; v = std::log(v) / std::log(2.0); break;
        case 'loge': ok = v >= 0; v = std::log(v); break;
        case 'sin ': v = std::sin(degrees ? v * kDegToRad : v); break;
        case 'cos ': v = std::cos(degrees ? v * kDegToRad : v); break;
        case 'tan ': v = std::tan(degrees ? v * kDegToRad : v); break;
        case 'asin': ok = std::fabs(v) <= 1; v = std::asin(v) * (degrees ? kRadToDeg : 1.0); break;
        case 'acos': ok = std::fabs(v) <= 1; v = std::acos(v) * (degrees ? kRadToDeg : 1.0); break;
        case 'atan': v = std::atan(v) * (degrees ? kRadToDeg : 1.0); break;
        case 'cfct': {
            // The fraction is cut off, so 5.7 gives 5! = 120. The upper bound keeps the cast to 64
            // bits in range; larger values go straight to infinity, while -1 and NaN give 0.
            const double t = std::trunc(v);
            v = (std::isfinite(t) && t >= 0 && t <= 1e6) ? CalculatorFactorial(std::int64_t(t))
                : t > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            break;
        }
        case 'crnd': v = std::round(v); break;
        case 'cal%': ok = v >= 0 && v <= 100; v /= 100.0; break;
        default: return;
        }
        if (ok)
            x->SetNumber(v);
        Finish();
        return;
    }
    if (code == 'cal%')
        return; // images have no percent, and the entry stays as it was
    TImage& image = *x->image;
    TArray* a = image.GetArray();
    const bool complex = a->IsComplex();
    auto mapReal = [&](const std::function<float(float)>& f) {
        if (complex) // real parts only
            ForEachChunk(a->Count(), [&](std::int64_t s, std::int64_t e) {
                float* d = a->Data();
                for (std::int64_t i = s; i < e; ++i)
                    d[2 * i] = f(d[2 * i]);
            });
        else
            CalcMapReal(a->Data(), a->Count(), f);
    };
    switch (code) {
    case '10x ': a->Pow10(); break;
    case '2x  ': a->Pow2(); break;
    case 'ex  ': a->Exp(); break;
    case 'cx2 ': a->Sqr(); break;
    case 'cx3 ':
        if (complex)
            image.pow(3.0f);
        else
            mapReal([](float v) { return v * v * v; });
        break;
    case 'c2rt': a->Sqrt(); break;
    // std::cbrt finds the real root of negative pixels (-8 gives -2), where a power of 1/3 would
    // give NaN; complex images take the power.
    case 'c3rt':
        if (complex)
            image.pow(1.0f / 3.0f);
        else
            mapReal([](float v) { return std::cbrt(v); });
        break;
    case 'c1/x': CalcNumberCombine(TCalcOp::Divide, 1.0f, a->Data(), a->Count(), complex); break;
    case 'lg10': a->Log10(); break;
    case 'log2': a->Log2(); break;
    case 'loge': a->Log(); break;
    case 'sin ':
        if (degrees)
            ScaleArray(image, kDegToRad);
        image.sin();
        break;
    case 'cos ':
        if (degrees)
            ScaleArray(image, kDegToRad);
        image.cos();
        break;
    case 'tan ':
        if (degrees)
            ScaleArray(image, kDegToRad);
        a->Tan();
        break;
    case 'asin': a->Asin(); if (degrees) ScaleArray(image, kRadToDeg); break;
    case 'acos': a->Acos(); if (degrees) ScaleArray(image, kRadToDeg); break;
    case 'atan': a->Atan(); if (degrees) ScaleArray(image, kRadToDeg); break;
    // Both round each pixel half away from zero first and leave a complex
    // image as it is.
    case 'cfct': image.Factorial(); break;
    case 'crnd': image.Round(); break;
    default: return;
    }
    RefreshImage(*x);
    Finish();
}

void TCalculatorEngine::ImageOnly(std::uint32_t code)
{
    TCalculatorOperand* x = fStack.X();
    if (!x || !x->IsImage()) {
        if (code == 'cmod')
            ParseEntry();
        else
            Finish();
        return;
    }
    TImage& image = *x->image;
    TArray* a = image.GetArray();
    switch (code) {
    case 'cfft':
        image.FFT();
        ++x->count;
        break;
    case 'cift':
        // Storage 0 is the real-space layout; such an image is converted and marked as reciprocal
        // before the inverse transform reads it.
        if (a->Storage() == 0) {
            a->ConvertToReciprocalSpaceStorage();
            image.SetRealSpace(false);
        }
        image.IFFT(!image.IsTransformOfReal());
        ++x->count;
        break;
    case 'crl ': case 'cima': case 'cphs': case 'mdsq':
        if (code == 'crl ')
            a->Real(false);
        else if (code == 'cima')
            a->Imaginary(false);
        else if (code == 'cphs') {
            a->Phase(false);
            image.SetFourier(false);
        } else
            a->ModulusSquared(false);
        image.SyncWithArray();
        image.SetTransformOfReal(true);
        image.SetComplexDisplayMode(1);
        RefreshImage(*x);
        break;
    case 'cmod':
        image.Modulus();
        ++x->count;
        calculator_engine::RebuildPicture(image);
        ParseEntry();
        return;
    case 'conj':
        a->Conjugate();
        if (image.IsShown())
            image.RebuildDisplay(true);
        ++x->count;
        break;
    default: break;
    }
    Finish();
}

// Puts one figure of X's image into X while the image itself stays on the stack. Lift(true) leaves
// an image in the new X as well; x is fetched again because the earlier pointer need not be X any
// more. The figure is read before that image is let go and the operand becomes a number.
void TCalculatorEngine::Statistic(std::uint32_t code)
{
    TCalculatorOperand* x = fStack.X();
    if (!x || !x->IsImage())
        return;
    fStack.Lift(true);
    x = fStack.X();
    TArray* a = x->image->GetArray();
    double v = 0.0;
    switch (code) {
    case 'cmin': v = a->GetMinimum(); break;
    case 'cmax': v = a->GetMaximum(); break;
    case 'cmen': v = a->GetMean(); break;
    default: v = a->GetStandardDeviation(); break;
    }
    x->image.reset();
    x->kind = TCalculatorOperand::kNumber;
    x->count = 0;
    x->SetNumber(v);
    fShownImage = nullptr;
    Changed();
    Finish();
}

// Computes Y op X into Y. An image in Y is changed in place, but a number in Y with an image in X
// needs a new image operand in Y's slot: with 10 in Y, Subtract gives 10 - pixel. When an operand
// is missing or two images differ in size, nothing is dropped.
void TCalculatorEngine::Arithmetic(std::uint32_t code)
{
    using namespace calculator_engine;
    TCalculatorOperand* x = fStack.X();
    TCalculatorOperand* y = fStack.Y();
    if (!x || !y) {
        Changed();
        Finish();
        return;
    }
    const TCalcOp op = OpFor(code);
    if (!x->IsImage() && !y->IsImage()) {
        y->SetNumber(ApplyNumber(op, y->value, x->value));
    } else if (y->IsImage() && !x->IsImage()) {
        TArray* a = y->image->GetArray();
        CalcCombineNumber(op, a->Data(), a->Count(), a->IsComplex(), float(x->value));
        RefreshImage(*y);
    } else if (!y->IsImage()) {
        // Promotion: Y becomes a copy of X's image combined with Y's number.
        auto promoted = TCalculatorOperand::FromImage(*x->image);
        promoted->name = x->name;
        promoted->count = x->count;
        TArray* a = promoted->image->GetArray();
        CalcNumberCombine(op, float(y->value), a->Data(), a->Count(), a->IsComplex());
        RefreshImage(*promoted);
        // This replaces the operand y points at, so y must not be used from here on.
        fStack.Set(1, std::move(promoted));
    } else {
        if (!SameSize(*y->image, *x->image)) {
            Changed();
            Finish();
            return;
        }
        TArray* a = y->image->GetArray();
        TArray* b = x->image->GetArray();
        // The kernel walks both buffers with one count, so it needs the same kind, layout and
        // length; for other pairs, such as real with complex, the image operators do the work.
        if (a->IsComplex() == b->IsComplex() && a->Storage() == b->Storage() && a->Count() == b->Count()) {
            CalcCombineArrays(op, a->Data(), b->Data(), a->Count(), a->IsComplex());
        } else {
            switch (op) {
            case TCalcOp::Add: *y->image += *x->image; break;
            case TCalcOp::Subtract: *y->image -= *x->image; break;
            case TCalcOp::Multiply: *y->image *= *x->image; break;
            case TCalcOp::Divide: *y->image /= *x->image; break;
            }
        }
        RefreshImage(*y);
    }
    fShownImage = nullptr;
    TwoOperandEnding();
}

// Here X is the base and Y the exponent: 3 in X and 2 in Y give 9. A root first turns Y into its
// reciprocal and then goes the same way, so 8 in X and 3 in Y give 8^(1/3) = 2.
void TCalculatorEngine::PowerOrRoot(bool root)
{
    using namespace calculator_engine;
    TCalculatorOperand* x = fStack.X();
    TCalculatorOperand* y = fStack.Y();
    if (!x || !y) {
        Changed();
        Finish();
        return;
    }
    // Checked before Y is inverted, or a refused root would leave the reciprocals behind in Y. A
    // plain power changes nothing beforehand and is checked further down.
    if (root && x->IsImage() && y->IsImage() && !SameSize(*y->image, *x->image)) {
        Changed();
        Finish();
        return;
    }
    // Kept because Y is about to be overwritten by 1/n, while the test for an odd root needs n
    // itself: with -8 in X and 3 in Y the root is -(8^(1/3)) = -2.
    const double originalN = y->value;
    if (root) {
        if (y->IsImage()) {
            TArray* a = y->image->GetArray();
            CalcNumberCombine(TCalcOp::Divide, 1.0f, a->Data(), a->Count(), a->IsComplex());
            RefreshImage(*y);
        } else {
            y->SetNumber(1.0 / y->value);
        }
    }
    if (!x->IsImage() && !y->IsImage()) {
        // An odd root of a negative number is the negative real root.
        if (root && x->value < 0 && IsOddInteger(originalN))
            y->SetNumber(-std::pow(-x->value, y->value));
        else
            y->SetNumber(std::pow(x->value, y->value));
    } else if (x->IsImage() && !y->IsImage()) {
        auto result = TCalculatorOperand::FromImage(*x->image);
        result->name = x->name;
        result->count = x->count;
        *result->image->GetArray() ^= float(y->value);
        RefreshImage(*result);
        fStack.Set(1, std::move(result));
    } else if (!x->IsImage()) {
        const double base = x->value;
        TArray* a = y->image->GetArray();
        if (a->IsComplex()) {
            ForEachChunk(a->Count(), [a, base](std::int64_t s, std::int64_t e) {
                float* d = a->Data();
                for (std::int64_t i = s; i < e; ++i) {
                    const std::complex<double> v =
                        NumberToComplexPower(base, std::complex<double>(d[2 * i], d[2 * i + 1]));
                    d[2 * i] = float(v.real());
                    d[2 * i + 1] = float(v.imag());
                }
            });
        } else {
            CalcMapReal(a->Data(), a->Count(), [base](float p) { return float(std::pow(base, double(p))); });
        }
        RefreshImage(*y);
    } else {
        if (!root && !SameSize(*y->image, *x->image)) {
            Changed();
            Finish();
            return;
        }
        auto result = std::make_unique<TImage>(*x->image);
        *result->GetArray() ^= *y->image->GetArray();
        y->image = std::move(result);
        RefreshImage(*y);
    }
    fShownImage = nullptr;
    TwoOperandEnding();
}

void TCalculatorEngine::CeilingOrFloor(bool ceiling)
{
    TCalculatorOperand* x = fStack.X();
    TCalculatorOperand* y = fStack.Y();
    if (!x || !y || !y->IsImage() || x->IsImage()) {
        Changed();
        Finish();
        return;
    }
    if (ceiling)
        y->image->GetArray()->Ceiling(float(x->value));
    else
        y->image->GetArray()->Floor(float(x->value));
    RefreshImage(*y);
    TwoOperandEnding();
}

// Copies X into the image in Y: a number fills every pixel, an image is assigned over the old
// contents, so the operand in Y stays in place and keeps its name. Without an image in Y nothing
// happens.
void TCalculatorEngine::AssignX()
{
    TCalculatorOperand* x = fStack.X();
    TCalculatorOperand* y = fStack.Y();
    if (!x || !y || !y->IsImage())
        return;
    if (!x->IsImage()) {
        *y->image->GetArray() = double(x->value);
        y->image->GetArray()->ResetCaches();
        y->image->SyncWithArray();
    } else {
        if (!SameSize(*y->image, *x->image)) {
            Changed();
            Finish();
            return;
        }
        *y->image = *x->image;
        ++y->count;
    }
    fShownImage = nullptr;
    TwoOperandEnding();
}

// Stores x + i y in the image of the third level. Two images become the real and imaginary parts;
// a number beside an image stands for a constant part; two numbers fill Z's image in place. X and
// Y are then both dropped, which brings Z down to X.
void TCalculatorEngine::AssignComplexToZ()
{
    TCalculatorOperand* x = fStack.X();
    TCalculatorOperand* y = fStack.Y();
    TCalculatorOperand* z = fStack.At(2);
    if (!x || !y || !z || !z->IsImage())
        return;
    std::unique_ptr<TImage> result;
    if (x->IsImage() && y->IsImage()) {
        if (!SameSize(*x->image, *y->image) || !SameSize(*x->image, *z->image)) {
            Changed();
            Finish();
            return;
        }
        result = std::make_unique<TImage>(*x->image, *y->image);
    } else if (x->IsImage()) {
        result = std::make_unique<TImage>(*x->image);
        // The imaginary part is added, not assigned: a complex X keeps its own, so 2 + 3i with 1
        // in Y gives 2 + 4i.
        result->MakeComplex();
        TArray* a = result->GetArray();
        const float iy = float(y->value);
        ForEachChunk(a->Count(), [a, iy](std::int64_t s, std::int64_t e) {
            float* d = a->Data();
            for (std::int64_t i = s; i < e; ++i)
                d[2 * i + 1] += iy;
        });
    } else if (y->IsImage()) {
        if (!SameSize(*y->image, *z->image)) {
            Changed();
            Finish();
            return;
        }
        // Copied from Y's image to get the same size; a complex copy is reduced to real parts
        // first, so that the fill leaves a real image to pair with Y's.
        TImage constant(*y->image);
        if (constant.IsComplex())
            constant.GetArray()->Real(false);
        *constant.GetArray() = double(x->value);
        constant.SyncWithArray();
        result = std::make_unique<TImage>(constant, *y->image);
    } else {
        *z->image->GetArray() = std::complex<float>(float(x->value), float(y->value));
        z->image->SyncWithArray();
    }
    if (result) {
        result->GetArray()->ResetCaches();
        result->SyncWithArray();
        z->image = std::move(result);
    }
    z->image->GetArray()->ResetCaches();
    ++z->count;
    fStack.Drop();
    fStack.Drop();
    fShownImage = nullptr;
    Changed();
    Finish();
}

// X and Y give the real and imaginary parts or, when polar, the modulus and the phase. The phase
// is taken in radians whatever unit is set: modulus 2 and phase pi / 2 give 0 + 2i.
void TCalculatorEngine::BuildComplex(bool polar)
{
    TCalculatorOperand* x = fStack.X();
    TCalculatorOperand* y = fStack.Y();
    if (!x || !y || !x->IsImage() || !y->IsImage())
        return;
    if (!SameSize(*y->image, *x->image)) {
        Changed();
        Finish();
        return;
    }
    const bool realSpace = x->image->IsRealSpace() && y->image->IsRealSpace();
    std::unique_ptr<TImage> result;
    if (!polar) {
        result = std::make_unique<TImage>(*x->image, *y->image);
    } else {
        TImage modulus(*x->image);
        if (modulus.IsComplex())
            modulus.Modulus();
        // The modulus is passed twice just to get a complex image of the right size; both parts
        // are written over below, where m is read before the real part changes.
        result = std::make_unique<TImage>(modulus, modulus);
        const TArray* phase = y->image->GetArray();
        const int per = phase->IsComplex() ? 2 : 1;
        TArray* a = result->GetArray();
        ForEachChunk(a->Count(), [a, phase, per](std::int64_t s, std::int64_t e) {
            float* d = a->Data();
            const float* p = phase->Data();
            for (std::int64_t i = s; i < e; ++i) {
                const float m = d[2 * i];
                d[2 * i] = m * std::cos(p[i * per]);
                d[2 * i + 1] = m * std::sin(p[i * per]);
            }
        });
    }
    result->SetRealSpace(realSpace);
    result->GetArray()->SetStorage(realSpace ? 0 : 1);
    // Two free parts need not have the symmetry of a real image's transform, so the mark is
    // cleared, and cift then passes true to IFFT.
    result->SetTransformOfReal(false);
    result->GetArray()->ResetCaches();
    result->SyncWithArray();
    y->image = std::move(result);
    ++y->count;
    fShownImage = nullptr;
    TwoOperandEnding();
}
