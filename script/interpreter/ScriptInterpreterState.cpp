#include "script/interpreter/ScriptInterpreterState.h"
#include "core/numerics/ScriptError.h"
#include "script/interpreter/ScriptErrors.h"
#include <cmath>
#include <pthread.h>

namespace {
using K = TScriptNodeKind;

// Room left on the native stack below which deeper nesting is refused.
constexpr std::size_t kScriptStackReserve = 512 * 1024;

const char* ComputeNativeStackFloor()
{
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (!low || size <= kScriptStackReserve * 2)
        return nullptr;
    return static_cast<const char*>(low) + kScriptStackReserve;
}

// Asked once per thread: for the main thread the C library reads the
// process's memory map to answer, which cost more than a short script.
const char* NativeStackFloor()
{
    thread_local const char* const floor = ComputeNativeStackFloor();
    return floor;
}
} // namespace

TScriptInterpreterState::TScriptInterpreterState(TScriptProgram& program) : fProgram(program)
{
    fGlobals.reserve(kMaxScriptGlobals);
    fLocals.reserve(256);
    fStackBase = NativeStackFloor();
    fFirstCoordinateId = fProgram.names.Intern("irow");
    fResult = &ScriptResult();
}

TScriptInterpreterState::~TScriptInterpreterState()
{
    // Newest first, as frames are left.
    while (!fLocals.empty())
        fLocals.pop_back();
    while (!fGlobals.empty())
        fGlobals.pop_back();
}

void TScriptInterpreterState::CheckNativeStack()
{
    char here = 0;
    if (fStackBase && &here < fStackBase)
        ScriptRuntimeError("The script is nested too deeply");
}

int TScriptInterpreterState::InternName(const QByteArray& lowerName)
{
    return fProgram.names.Intern(lowerName.toStdString());
}

TScriptVariable* TScriptInterpreterState::FindVariable(int nameId)
{
    for (size_t i = fLocals.size(); i-- > 0;) {
        TSlot& slot = fLocals[i];
        if (slot.nameId == nameId)
            return slot.alias ? slot.alias : slot.variable.get();
    }
    for (TSlot& slot : fGlobals)
        if (slot.nameId == nameId)
            return slot.variable.get();
    return nullptr;
}

TScriptVariable* TScriptInterpreterState::FindVariable(const QByteArray& name)
{
    const int id = fProgram.names.Find(name.toLower().left(kScriptNameLength).toStdString());
    return id < 0 ? nullptr : FindVariable(id);
}

TScriptVariable* TScriptInterpreterState::AddLocalVariable(std::unique_ptr<TScriptVariable> variable, int nameId)
{
    if (int(fLocals.size()) >= kMaxScriptLocals)
        ScriptSyntaxError(kTooManyLocalVariables);
    variable->SetTemporary(false);
    fLocals.push_back({std::move(variable), nameId, nullptr});
    ++fScopeGeneration;
    return fLocals.back().variable.get();
}

const TScriptFunction* TScriptInterpreterState::FindUserFunction(const std::string& name) const
{
    for (int i : fKnownFunctions)
        if (fProgram.functions[size_t(i)].name == name)
            return &fProgram.functions[size_t(i)];
    return nullptr;
}

void TScriptInterpreterState::Run()
{
    fEventClock.start();
    fTargetWidth = fTargetHeight = fTargetDepth = 0;
    fTargetComplex = false;
    fTargetVariable = nullptr;
    ClearScriptVariable(ScriptResult());
    ScriptResult().SetName("arg");

    auto constant = [&](const char* name, int type, float value) {
        auto v = std::make_unique<TScriptVariable>(name, type);
        if (type == kScriptInt)
            v->SetInt(int(value));
        else
            v->SetNumber(value);
        v->SetTemporary(false);
        fGlobals.push_back({std::move(v), fProgram.names.Intern(name), nullptr});
        ++fScopeGeneration;
    };
    constant("true", kScriptInt, 1);
    constant("false", kScriptInt, 0);
    constant("yes", kScriptInt, 1);
    constant("no", kScriptInt, 0);
    constant("on", kScriptInt, 1);
    constant("off", kScriptInt, 0);
    constant("pi", kScriptNumber, float(2.0 * std::asin(1.0)));
    constant("horizontal", kScriptInt, 0);
    constant("vertical", kScriptInt, 1);

    // Definitions and global declarations in text order: an initialiser sees
    // only the functions defined above it.
    for (const TScriptTopItem& item : fProgram.items) {
        if (item.function >= 0) {
            fKnownFunctions.push_back(item.function);
        } else {
            fOffset = item.declaration->offset;
            Declare(*item.declaration, true);
        }
    }
    const TScriptFunction* main = FindUserFunction("main");
    if (!main) {
        fOffset = 0;
        ScriptSyntaxError(kFunctionUndefined);
    }
    CallUserFunction(*main, nullptr);
}

void TScriptInterpreterState::CallUserFunction(const TScriptFunction& function, const TScriptNode* call)
{
    CheckNativeStack();
    const int base = int(fLocals.size());
    // Arguments are evaluated in order, then pushed last first, so the first
    // argument is the newest local.
    std::vector<std::unique_ptr<TScriptVariable>> arguments;
    std::vector<int> argumentIds;
    if (call) {
        arguments.reserve(call->args.size());
        for (const TScriptNodePtr& a : call->args) {
            TScriptVariable value;
            Evaluate(*a, value);
            // The record is named "arg" until its parameter names it: a value
            // called like a numbered image (a, a7, A3) must not open a window.
            // The value's own name finds the variable a reference stands for.
            const QByteArray name = value.Name();
            auto record = std::make_unique<TScriptVariable>();
            record->SetName("arg");
            record->AssignFromTemporary(value);
            argumentIds.push_back(InternName(name));
            arguments.push_back(std::move(record));
        }
        fOffset = call->offset;
    }
    if (arguments.size() < function.parameters.size())
        ScriptRuntimeError(QStringLiteral("Too few arguments in the call to %1").arg(QString::fromStdString(function.name)));
    // Frames are counted before the arguments join the locals.
    if (int(fFrames.size()) >= kMaxScriptCallDepth)
        ScriptSyntaxError(kTooManyNestedCalls);
    for (size_t i = arguments.size(); i-- > 0;)
        AddLocalVariable(std::move(arguments[i]), argumentIds[i]);

    // The caller's assignment target comes back when the function returns, so a
    // built-in later in the caller's statement sees the caller's target and not
    // a local of the function that is gone.
    struct TFrameGuard {
        TScriptInterpreterState& s;
        int base;
        int width, height, depth;
        bool complex;
        TScriptVariable* target;
        ~TFrameGuard()
        {
            while (int(s.fLocals.size()) > base)
                s.fLocals.pop_back();
            s.fFrames.pop_back();
            ++s.fScopeGeneration;
            s.fTargetWidth = width;
            s.fTargetHeight = height;
            s.fTargetDepth = depth;
            s.fTargetComplex = complex;
            s.fTargetVariable = target;
        }
    } guard{*this, base, fTargetWidth, fTargetHeight, fTargetDepth, fTargetComplex, fTargetVariable};
    fFrames.push_back(base);

    // Parameters bind to the newest locals in order; a reference parameter
    // stands for the variable its argument was written as.
    const int newest = int(fLocals.size()) - 1;
    for (size_t i = 0; i < function.parameters.size(); ++i) {
        const TScriptParameter& p = function.parameters[i];
        TSlot& slot = fLocals[size_t(newest - int(i))];
        if (p.reference) {
            const int previous = slot.nameId;
            slot.nameId = -1; // cannot find itself
            slot.alias = FindVariable(previous);
        }
        slot.nameId = p.nameId;
        slot.variable->SetName(p.name.c_str());
    }
    ++fScopeGeneration;
    ExecuteStatement(*function.body);
    if (fFrames.size() == 1 && fOnMainEnd)
        fOnMainEnd(*this);
    if (call)
        fOffset = call->offset;
}
