#pragma once
// A table row of an image-window command: its code, the menu action (null when
// the command is reached by its code only), the slot the action triggers and the
// rule that enables it. Each command family keeps one table; the window connects,
// enables and runs every table the same way (TImageWindow::ConnectCommandRows,
// CommandRowStatus, RunCommandRow).
#include <cstdint>
#include <span>

class TImageWindow;

struct TImageCommandRow {
    std::uint32_t code;
    const char* action;
    void (TImageWindow::*slot)();
    bool (TImageWindow::*can)() const;
};

using TImageCommandRows = std::span<const TImageCommandRow>;

const TImageCommandRow* FindCommandRow(TImageCommandRows rows, std::uint32_t code);
