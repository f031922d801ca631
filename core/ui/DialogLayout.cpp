#include "core/ui/DialogLayout.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLayout>
#include <QLineEdit>
#include <algorithm>
#include <QWidget>

void GrowToLayout(QWidget* dialog, const QLayout* layout)
{
    if (!dialog || !layout)
        return;
    const QSize need = layout->minimumSize();
    dialog->setMinimumSize(dialog->minimumSize().expandedTo(need));
    dialog->setMaximumSize(dialog->maximumSize().expandedTo(need));
    dialog->resize(dialog->size().expandedTo(need));
}

void ResizeToForm(QWidget* dialog, QSize form)
{
    if (!dialog)
        return;
    const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (screen)
        form = form.boundedTo(screen->availableGeometry().size() - QSize(0, 40));
    dialog->resize(form);
}

void GrowToOwnLayout(QWidget* dialog)
{
    if (!dialog)
        return;
    dialog->ensurePolished();
    if (dialog->layout()) {
        // A field laid out narrower than the value it starts with would show
        // a cut number ("-2400.0" as "2400.0"): it asks for room for it.
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) {
            e->ensurePolished();
            const int need = std::min(e->fontMetrics().horizontalAdvance(e->text()) + 12, 360);
            if (e->minimumWidth() < need && e->maximumWidth() >= need)
                e->setMinimumWidth(need);
        }
        dialog->layout()->activate();
        GrowToLayout(dialog, dialog->layout());
        return;
    }
    // A form placed by hand: its button rows widen to the left to hold
    // their buttons whole, the right edge kept.
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (box->parentWidget() != dialog)
            continue;
        box->ensurePolished();
        const int need = box->sizeHint().width();
        QRect g = box->geometry();
        if (g.width() >= need)
            continue;
        g.setLeft(std::max(0, g.right() + 1 - need));
        box->setGeometry(g);
    }
}

void SetTabOrderByName(QWidget* dialog, std::initializer_list<const char*> names)
{
    QWidget* previous = nullptr;
    for (const char* name : names) {
        QWidget* next = dialog->findChild<QWidget*>(QLatin1String(name));
        if (previous && next)
            QWidget::setTabOrder(previous, next);
        if (next)
            previous = next;
    }
}
