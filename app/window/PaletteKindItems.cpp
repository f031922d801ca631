/*
 * Visibility, enabling and check mark of each item follow one comparison, so a kind other than 2
 * or 3 hides both items; items a window lacks are skipped.
 */
#include "app/window/PaletteKindItems.h"

#include "app/window/TWindow.h"

#include <QAction>

void ShowFilePaletteKind(TWindow* window, int paletteKind)
{
    const struct {
        const char* action;
        int kind;
    } rows[] = {{"actionIndexed_Color", 2}, {"actionRGB", 3}};
    for (const auto& r : rows)
        if (QAction* a = window->FindAction(r.action)) {
            const bool current = paletteKind == r.kind;
            a->setVisible(current);
            a->setEnabled(current);
            a->setChecked(current);
        }
}
