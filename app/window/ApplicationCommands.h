#pragma once
// Menu items that run a command of the application object (New Image, Open
// Structure File, View As Table, ...). A window's item reaches the command
// registered here for its action name, else the application object's slot of
// the menu wiring. An item is enabled only while its command can run: a
// registered command, or an application slot whose layer is present. Layers
// that are not built yet leave their items disabled; they plug in by
// registering the command (or its availability) under the action's name.
#include <functional>

struct QMetaObject;

using TApplicationCommand = std::function<void()>;
using TCommandAvailability = std::function<bool()>;

// Replaces the command of an action; an empty command removes it.
void RegisterApplicationCommand(const char* action, TApplicationCommand command);
// Whether an application slot that depends on a hook can do anything now
// (the slot exists but does nothing without its hook). Empty: no condition.
void SetApplicationCommandAvailability(const char* action, TCommandAvailability available);
// The rule under which a registered command can run (its item is enabled
// only while the rule holds). Empty: always.
void SetApplicationCommandRule(const char* action, TCommandAvailability rule);

// True when the action's item can run: its registered command, or the
// application slot `slot` (normalised signature, "doX()") together with
// the availability condition of the action.
bool ApplicationCommandAvailable(const char* action, const char* slot);
// Where application slots go: the application object by default. A test
// stands in with the application class's slot table and its own invoker.
using TSlotInvoker = std::function<void(const char* slot)>;
void SetApplicationSlotTarget(const QMetaObject* slotTable, TSlotInvoker invoke); // null: the application object

// Runs the registered command, else invokes the slot on the application
// object; false when neither exists.
bool RunApplicationCommand(const char* action, const char* slot);

// The application's own four-character codes that a layer carries out
// ('comp', 'edpr', 'rfpr', ...): the application's command chain reaches
// them when no listener and no window took the code. An empty handler
// removes the code's handler.
using TApplicationCodeHandler = std::function<void()>;
void RegisterApplicationCodeHandler(int code, TApplicationCodeHandler handler);
// Runs the code's handler; false when none is registered.
bool RunApplicationCodeHandler(int code);
