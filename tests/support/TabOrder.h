#pragma once
// The order in which Tab visits the named children of a dialog, starting at the
// first name: the names in the focus chain, each once.
#include <QStringList>
#include <QWidget>

namespace testsupport {

inline QStringList TabOrderOf(QWidget* dialog, const QStringList& names)
{
    QStringList order;
    QWidget* first = names.isEmpty() ? nullptr : dialog->findChild<QWidget*>(names.front());
    if (!first)
        return order;
    QWidget* w = first;
    do {
        if (names.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first);
    return order;
}

} // namespace testsupport
