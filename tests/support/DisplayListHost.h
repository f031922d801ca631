#pragma once
// A window's display list without a window or widget: objects added are
// kept newest first and found by kind, and deleted with the host.
#include <QList>
#include <cstdint>
#include <vector>

#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/TObjectHost.h"

namespace testsupport {

class DisplayListHost : public TObjectHost {
public:
    ~DisplayListHost() override { qDeleteAll(fObjects); }
    Kind HostKind() const override { return Kind::Window; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return {}; }
    void AddDisplayObject(TObject* object) override { fObjects.prepend(object); }
    TObject* FindDisplayObject(std::uint32_t kind) override
    {
        for (TObject* o : fObjects)
            if (o->GetType() == kind)
                return o;
        return nullptr;
    }
    std::vector<TObject*> DisplayObjectsOfKind(std::uint32_t kind) override
    {
        std::vector<TObject*> found;
        for (auto it = fObjects.crbegin(); it != fObjects.crend(); ++it)
            if ((*it)->GetType() == kind)
                found.push_back(*it);
        return found;
    }
    void RemoveDisplayObjectsOfKind(std::uint32_t kind) override
    {
        for (qsizetype i = fObjects.size() - 1; i >= 0; --i)
            if (fObjects[i]->GetType() == kind)
                delete fObjects.takeAt(i);
    }
    int CountOf(std::uint32_t kind) const
    {
        int n = 0;
        for (TObject* o : fObjects)
            n += o->GetType() == kind ? 1 : 0;
        return n;
    }
    QList<TObject*> fObjects;
};

// The same with the owner list a window keeps: objects added know their
// list and window, as in the program (counts, look-ups, removal).
class OwnerListHost : public TObjectHost {
public:
    Kind HostKind() const override { return Kind::Window; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return {}; }
    void AddDisplayObject(TObject* object) override
    {
        list.Add(object);
        object->SetWindow(this);
    }
    TObject* FindDisplayObject(std::uint32_t kind) override { return list.FindOfType(kind, 0); }
    TDisplayObjectList list;
};

} // namespace testsupport
