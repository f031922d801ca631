#include "core/TCommander.h"
#include "core/TListener.h"

namespace {
// A broadcast or status query in progress. Rounds live on the stack and are
// chained so that destructors can tell the running rounds about objects that
// die in the middle of them; without such deaths nothing is allocated.
struct Round {
    TCommander* commander;
    const QList<TListener*>* snapshot;
    QList<TListener*> dead;
    Round* outer;
};

thread_local Round* tRounds = nullptr;

struct RoundScope {
    Round& round;
    explicit RoundScope(Round& r) : round(r) { tRounds = &r; }
    ~RoundScope() { tRounds = round.outer; }
};
}

namespace notification_detail {
// Called from ~TListener: later calls of running rounds must not reach it.
void NoteListenerDestroyed(TListener* listener)
{
    for (Round* r = tRounds; r; r = r->outer)
        if (r->snapshot->contains(listener))
            r->dead.append(listener);
}
}

TCommander::TCommander() = default;

TCommander::TCommander(const TCommander&) {}

TCommander::~TCommander()
{
    for (Round* r = tRounds; r; r = r->outer)
        if (r->commander == this)
            r->commander = nullptr;
    while (!fListeners.isEmpty()) {
        TListener* listener = fListeners.first();
        listener->fCommanders.removeOne(this);
        fListeners.removeFirst();
    }
}

void TCommander::AddListener(TListener* listener)
{
    if (!listener)
        return;
    if (!fListeners.contains(listener))
        fListeners.append(listener);
    if (!listener->fCommanders.contains(this))
        listener->fCommanders.append(this);
}

void TCommander::AddListenerForCode(TListener* listener, TCommandCode code)
{
    if (!listener)
        return;
    AddListener(listener);
    listener->fCodes.append(code);
}

void TCommander::RemoveListenerEntry(TListener* listener) { fListeners.removeOne(listener); }

void TCommander::BroadcastMessage(TMessage& message)
{
    fHandled = false;
    message.sender = this;
    const QList<TListener*> snapshot = fListeners; // shared, copied only if changed
    Round round{this, &snapshot, {}, tRounds};
    RoundScope scope(round);
    bool handled = false;
    for (TListener* listener : snapshot) {
        if (!round.dead.isEmpty() && round.dead.contains(listener))
            continue;
        if (listener->HandleMessage(&message))
            handled = true;
        if (!round.commander)
            return; // destroyed by a listener: nothing of it may be touched
        if (handled)
            fHandled = true;
    }
}

bool TCommander::GetCommandStatus(TCommandCode code, bool* enabled, bool* checked)
{
    const QList<TListener*> snapshot = fListeners;
    Round round{this, &snapshot, {}, tRounds};
    RoundScope scope(round);
    for (TListener* listener : snapshot) {
        if (!round.dead.isEmpty() && round.dead.contains(listener))
            continue;
        if (listener->GetCommandStatus(code, enabled, checked))
            return true;
        if (!round.commander)
            return false;
    }
    return false;
}

bool TCommander::HasListenerFor(TCommandCode code) const { return FindListenerFor(code) != nullptr; }

TListener* TCommander::FindListenerFor(TCommandCode code) const
{
    for (TListener* listener : fListeners)
        if (listener->fCodes.contains(code))
            return listener;
    return nullptr;
}

void TCommander::MarkListenedCode(TCommandCode code)
{
    fHandled = false;
    fHandled = HasListenerFor(code);
}
