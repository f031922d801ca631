#pragma once
// The sending half of change notification: keeps its listeners in order of
// registration, broadcasts messages to them and asks them for command state.
// Either a commander or a listener may be destroyed first; both destructors
// unlink themselves from the other side.
#include "core/TMessage.h"
#include <QList>

class TListener;

class TCommander {
public:
    TCommander();
    // A copy starts with no listeners: registrations belong to one object.
    TCommander(const TCommander&);
    TCommander& operator=(const TCommander&) { return *this; }
    ~TCommander();

    void AddListener(TListener* listener);
    void AddListenerForCode(TListener* listener, TCommandCode code);

    // Every listener present when the round starts hears the message, in
    // order, even if an earlier one answers true; Handled() tells whether any
    // did. Listeners destroyed during the round are skipped, and the round
    // ends if this commander itself is destroyed by a listener.
    void BroadcastMessage(TMessage& message);

    // The first listener that decides the state wins; false when none does.
    bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked);

    void MarkListenedCode(TCommandCode code);
    bool HasListenerFor(TCommandCode code) const;
    TListener* FindListenerFor(TCommandCode code) const;

    bool Handled() const { return fHandled; }
    const QList<TListener*>& Listeners() const { return fListeners; }

private:
    friend class TListener;
    void RemoveListenerEntry(TListener* listener);

    QList<TListener*> fListeners;
    bool fHandled = false;
};
