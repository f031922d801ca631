/*
 * Ties a listener to its commanders and supplies default handlers that report commands and
 * messages as not handled. The constructor and ListenForCode register with a commander; the
 * destructor and StopListening withdraw from each one in the list. Status queries pass from the
 * message form to the code form, which consults the code list.
 */
#include "core/TListener.h"
#include "core/TCommander.h"

namespace notification_detail {
void NoteListenerDestroyed(TListener* listener);
}

TListener::TListener(TCommander* commander)
{
    if (commander)
        commander->AddListener(this);
}

TListener::TListener(const TListener&) {}

TListener::~TListener()
{
    notification_detail::NoteListenerDestroyed(this);
    while (!fCommanders.isEmpty()) {
        fCommanders.first()->RemoveListenerEntry(this);
        fCommanders.removeFirst();
    }
}

void TListener::DoCommand(TCommandCode, bool* handled)
{
    if (handled)
        *handled = false;
}

bool TListener::GetMessageCommandStatus(TMessage* message, bool* enabled, bool* checked)
{
    return message ? GetCommandStatus(message->code, enabled, checked) : false;
}

bool TListener::GetCommandStatus(TCommandCode code, bool* enabled, bool* checked)
{
    // The object's own address also counts as a code, answered as disabled but checked.
    if (code == static_cast<TCommandCode>(reinterpret_cast<std::uintptr_t>(this))) {
        if (enabled)
            *enabled = false;
        if (checked)
            *checked = true;
        return true;
    }
    // A listed code switches enabled on, yet the result stays false and checked is untouched.
    if (fCodes.contains(code) && enabled)
        *enabled = true;
    return false;
}

bool TListener::HandleMessage(TMessage*) { return false; }

void TListener::AddCommandCode(TCommandCode code) { fCodes.append(code); }

void TListener::ListenForCode(TCommander* commander, TCommandCode code)
{
    if (!commander)
        return;
    commander->AddListener(this);
    if (!fCodes.contains(code))
        fCodes.append(code);
}

// Drops one occurrence; AddCommandCode may have stored the same code twice.
void TListener::RemoveCode(TCommandCode code) { fCodes.removeOne(code); }

void TListener::StopListening()
{
    // Looping over a copy keeps the iteration valid if fCommanders changes during the calls.
    const QList<TCommander*> snapshot = fCommanders;
    for (TCommander* commander : snapshot)
        commander->RemoveListenerEntry(this);
    fCommanders.clear();
}
