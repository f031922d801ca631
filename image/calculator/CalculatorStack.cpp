/*
 * Moves owned operands between the levels of a fixed array. Filled levels should run from 0
 * without a gap, because Depth stops at the first empty one. Drop and Clear refill an empty level
 * 0 with zero, whereas Take, or Lift without a duplicate, can leave it empty until Set fills it.
 */
#include "image/calculator/CalculatorStack.h"

TCalculatorStack::TCalculatorStack() { fLevels[0] = TCalculatorOperand::Zero(); }

int TCalculatorStack::Depth() const
{
    int n = 0;
    while (n < kLevels && fLevels[n])
        ++n;
    return n;
}

void TCalculatorStack::Lift(bool duplicate)
{
    fLevels[kLevels - 1].reset();
    // Runs from the top down so that each operand moves on before its level is overwritten; the
    // topmost one is lost.
    for (int i = kLevels - 1; i > 0; --i)
        fLevels[i] = std::move(fLevels[i - 1]);
    if (duplicate && fLevels[1])
        fLevels[0] = fLevels[1]->Clone();
}

void TCalculatorStack::Drop()
{
    fLevels[0].reset();
    for (int i = 0; i < kLevels - 1; ++i)
        fLevels[i] = std::move(fLevels[i + 1]);
    if (!fLevels[0])
        fLevels[0] = TCalculatorOperand::Zero();
}

void TCalculatorStack::Set(int level, std::unique_ptr<TCalculatorOperand> operand)
{
    if (level >= 0 && level < kLevels)
        fLevels[level] = std::move(operand);
}

std::unique_ptr<TCalculatorOperand> TCalculatorStack::Take(int level)
{
    if (level < 0 || level >= kLevels)
        return nullptr;
    return std::move(fLevels[level]);
}

void TCalculatorStack::Swap()
{
    if (fLevels[1])
        std::swap(fLevels[0], fLevels[1]);
}

void TCalculatorStack::Roll()
{
    const int n = Depth();
    if (n < 2)
        return;
    auto x = std::move(fLevels[0]);
    for (int i = 0; i < n - 1; ++i)
        fLevels[i] = std::move(fLevels[i + 1]);
    // Levels holding A, B, C from 0 up become B, C, A.
    fLevels[n - 1] = std::move(x);
}

void TCalculatorStack::Clear()
{
    for (auto& l : fLevels)
        l.reset();
    fLevels[0] = TCalculatorOperand::Zero();
}
