/*
 * Finds a command's row by its code and uses it to connect, enable or run the command on the
 * window. The search is linear and the first match wins, so a repeated code hides the later row.
 */
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/TImageWindow.h"

#include <QAction>

const TImageCommandRow* FindCommandRow(TImageCommandRows rows, std::uint32_t code)
{
    for (const TImageCommandRow& r : rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

void TImageWindow::ConnectCommandRows(TImageCommandRows rows)
{
    for (const TImageCommandRow& r : rows)
        if (r.action)
            if (QAction* a = FindAction(r.action))
                connect(a, &QAction::triggered, this, r.slot);
}

bool TImageWindow::CommandRowStatus(TImageCommandRows rows, std::uint32_t code, bool* enabled)
{
    const TImageCommandRow* row = FindCommandRow(rows, code);
    if (!row)
        return false;
    const bool e = (this->*(row->can))();
    if (row->action)
        SetEnabled(row->action, e);
    if (enabled)
        *enabled = e;
    return true;
}

bool TImageWindow::RunCommandRow(TImageCommandRows rows, int code)
{
    const TImageCommandRow* row = FindCommandRow(rows, std::uint32_t(code));
    // False means this table lacks the code, so the caller can try another; the row's can rule is
    // not asked here.
    if (!row)
        return false;
    (this->*(row->slot))();
    return true;
}
