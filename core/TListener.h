#pragma once
// The receiving half of change notification: remembers the commanders it is
// registered with and the four-character codes it reacts to.
#include "core/TMessage.h"
#include <QList>

class TListener {
public:
    explicit TListener(TCommander* commander = nullptr);
    // A copy is a fresh, unregistered listener without codes.
    TListener(const TListener&);
    TListener& operator=(const TListener&) { return *this; }
    virtual ~TListener();

    virtual void DoCommand(TCommandCode code, bool* handled);
    virtual bool GetMessageCommandStatus(TMessage* message, bool* enabled, bool* checked);
    virtual bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked);
    virtual bool HandleMessage(TMessage* message);

    void AddCommandCode(TCommandCode code);
    // Registers with the commander and adds the code unless it is listened to
    // already: for windows that listen again each time they refresh.
    void ListenForCode(TCommander* commander, TCommandCode code);
    void RemoveCode(TCommandCode code);
    // Leaves every commander; the codes are kept for a later registration.
    void StopListening();

    bool ListensTo(TCommandCode code) const { return fCodes.contains(code); }
    const QList<TCommander*>& Commanders() const { return fCommanders; }
    const QList<TCommandCode>& Codes() const { return fCodes; }

private:
    friend class TCommander;
    QList<TCommander*> fCommanders;
    QList<TCommandCode> fCodes;
};
