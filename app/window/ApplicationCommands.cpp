/*
 * Decides whether a menu action can run, and runs it. A command registered under the action's name
 * comes first; without one, the application's slot with the given signature is used. Registered
 * commands are limited by Rules, slots by Conditions. A separate table maps integer codes to
 * handlers.
 */
#include "app/window/ApplicationCommands.h"
#include "app/services/AppGlobals.h"
#include "app/window/DocumentOpeners.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <cstdint>

namespace application_commands {

QHash<QByteArray, TApplicationCommand>& Commands()
{
    // Built on first use, so registration works however early it happens, even before the
    // application object exists.
    static QHash<QByteArray, TApplicationCommand> commands;
    return commands;
}

// The slots that exist whatever is installed but need a hook to act.
QHash<QByteArray, TCommandAvailability>& Conditions()
{
    static QHash<QByteArray, TCommandAvailability> conditions = {
        {"actionOpen_Structure_File", [] { return bool(gStructureOpener); }},
        {"actionOpen_Script_File", [] { return bool(gScriptOpener); }},
        // The application's hooks for these are registered by the image
        // editor and the script layer, which mark the items available.
        {"actionNew_Image", [] { return false; }},
        {"actionNew_Script_File", [] { return false; }},
    };
    return conditions;
}

// Rules of registered commands that cannot always run.
QHash<QByteArray, TCommandAvailability>& Rules()
{
    static QHash<QByteArray, TCommandAvailability> rules;
    return rules;
}

QHash<std::uint32_t, TApplicationCodeHandler>& CodeHandlers()
{
    static QHash<std::uint32_t, TApplicationCodeHandler> handlers;
    return handlers;
}

const QMetaObject* gSlotTable = nullptr;
TSlotInvoker gSlotInvoker;

// An installed slot table takes the place of the application's own; with neither there is no
// table, and no slot is found.
const QMetaObject* SlotTable()
{
    if (gSlotTable)
        return gSlotTable;
    QObject* app = ApplicationObject();
    return app ? app->metaObject() : nullptr;
}

bool ApplicationHasSlot(const char* slot)
{
    const QMetaObject* meta = SlotTable();
    // The lookup needs the full signature with parentheses; normalizing makes "open( int )" match
    // "open(int)".
    return meta && slot && meta->indexOfSlot(QMetaObject::normalizedSignature(slot).constData()) >= 0;
}

} // namespace application_commands

namespace appcmd = application_commands;

void RegisterApplicationCommand(const char* action, TApplicationCommand command)
{
    // An empty command removes the entry, and the action falls back to the application's slot.
    if (command)
        appcmd::Commands().insert(QByteArray(action), std::move(command));
    else
        appcmd::Commands().remove(QByteArray(action));
}

void SetApplicationSlotTarget(const QMetaObject* slotTable, TSlotInvoker invoke)
{
    appcmd::gSlotTable = slotTable;
    // Removing the table drops its invoker too, so none is left behind without a table.
    appcmd::gSlotInvoker = slotTable ? std::move(invoke) : TSlotInvoker();
}

void SetApplicationCommandAvailability(const char* action, TCommandAvailability available)
{
    if (available)
        appcmd::Conditions().insert(QByteArray(action), std::move(available));
    else
        appcmd::Conditions().remove(QByteArray(action));
}

void SetApplicationCommandRule(const char* action, TCommandAvailability rule)
{
    if (rule)
        appcmd::Rules().insert(QByteArray(action), std::move(rule));
    else
        appcmd::Rules().remove(QByteArray(action));
}

bool ApplicationCommandAvailable(const char* action, const char* slot)
{
    const QByteArray key(action);
    if (appcmd::Commands().contains(key)) {
        // Conditions are not consulted for a registered command, so registering one lifts a preset
        // that answers false. Without a rule the command is available.
        const auto rule = appcmd::Rules().constFind(key);
        return rule == appcmd::Rules().constEnd() || (*rule)();
    }
    if (!appcmd::ApplicationHasSlot(slot))
        return false;
    const auto condition = appcmd::Conditions().constFind(key);
    return condition == appcmd::Conditions().constEnd() || (*condition)();
}

// Checks neither rules nor conditions; that is the job of ApplicationCommandAvailable. For a
// registered command, true means that it was found and called, not that it succeeded.
bool RunApplicationCommand(const char* action, const char* slot)
{
    const auto command = appcmd::Commands().constFind(QByteArray(action));
    if (command != appcmd::Commands().constEnd()) {
        const TApplicationCommand run = *command; // the command may replace itself
        run();
        return true;
    }
    if (!appcmd::ApplicationHasSlot(slot))
        return false;
    if (appcmd::gSlotTable) {
        // A table without an invoker still counts the slot as handled.
        if (appcmd::gSlotInvoker)
            appcmd::gSlotInvoker(slot);
        return true;
    }
    QByteArray name(slot);
    // invokeMethod takes the name alone, so "actionQuit()" becomes "actionQuit". The parenthesis
    // is there, because the slot was just matched by its full signature.
    name.truncate(name.indexOf('('));
    return QMetaObject::invokeMethod(ApplicationObject(), name.constData());
}

void RegisterApplicationCodeHandler(int code, TApplicationCodeHandler handler)
{
    // Registering and running use the same unsigned cast, so a negative code finds its handler
    // again.
    if (handler)
        appcmd::CodeHandlers().insert(std::uint32_t(code), std::move(handler));
    else
        appcmd::CodeHandlers().remove(std::uint32_t(code));
}

bool RunApplicationCodeHandler(int code)
{
    // A copy: the handler may register codes itself.
    const TApplicationCodeHandler handler = appcmd::CodeHandlers().value(std::uint32_t(code));
    // An unknown code yields an empty handler, reported to the caller as false.
    if (!handler)
        return false;
    handler();
    return true;
}
