#pragma once
// The calculator's five-level operand stack: level 0 is X, 1 is Y, then 2,
// 3 and 4. Filled levels form one run from X; no two levels share an
// operand (every duplication copies the operand and its image).
#include "image/calculator/CalculatorOperand.h"

#include <array>
#include <memory>

class TCalculatorStack {
public:
    static constexpr int kLevels = 5;

    TCalculatorStack();
    TCalculatorOperand* At(int level) const { return (level >= 0 && level < kLevels) ? fLevels[level].get() : nullptr; }
    TCalculatorOperand* X() const { return fLevels[0].get(); }
    TCalculatorOperand* Y() const { return fLevels[1].get(); }
    // Number of filled levels.
    int Depth() const;
    // Destroys level 4, moves 3..0 up; with duplicate X receives a copy of Y,
    // else X is left empty for the caller to fill at once.
    void Lift(bool duplicate);
    // Destroys X, moves 1..4 down; X gets the zero operand when empty.
    void Drop();
    void SetX(std::unique_ptr<TCalculatorOperand> operand) { fLevels[0] = std::move(operand); }
    void Set(int level, std::unique_ptr<TCalculatorOperand> operand);
    std::unique_ptr<TCalculatorOperand> Take(int level);
    void Swap();
    // X's operand goes to the highest filled level, the others move down.
    void Roll();
    // Empties every level and puts the zero operand in X.
    void Clear();

private:
    std::array<std::unique_ptr<TCalculatorOperand>, kLevels> fLevels;
};
