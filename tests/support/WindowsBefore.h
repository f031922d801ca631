#pragma once
// The windows open at one moment, held weakly: a window deleted later cannot
// make a new one allocated at its freed address look old.
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"

#include <QList>
#include <QPointer>

namespace testsupport {

class TWindowsBefore {
public:
    TWindowsBefore() { Take(); }

    void Take()
    {
        fWindows.clear();
        for (TWindow* w : gWindowList)
            fWindows << w;
    }
    void Add(TWindow* w) { fWindows << w; }

    bool IsNew(const TWindow* w) const
    {
        for (const QPointer<TWindow>& b : fWindows)
            if (b && b.data() == w)
                return false;
        return true;
    }
    // The windows open now that were not then, in the registry's order.
    QList<TWindow*> NewWindows() const
    {
        QList<TWindow*> made;
        for (TWindow* w : gWindowList)
            if (IsNew(w))
                made << w;
        return made;
    }

private:
    QList<QPointer<TWindow>> fWindows;
};

} // namespace testsupport
