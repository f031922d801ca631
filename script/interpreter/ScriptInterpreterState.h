#pragma once
// The state of one script run: the parsed program, the variable slots (globals,
// and the locals of every active call, oldest first), the call frames, the
// user functions and the assignment target that implicit coordinates read.
// One run at a time, on the thread that started it (the interface thread).
//
// Statements run from the tree; a statement keeps the observable rules of a
// reading of the raw text: a return ends the innermost running statement and
// the enclosing one carries on where the return stood (see ExecuteStatement),
// names are looked up over all active frames (dynamic scope), break and
// continue travel as thrown texts that for and try catch.
#include "script/interpreter/ScriptSyntaxTree.h"
#include "script/interpreter/TScriptVariable.h"
#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TImage;
class TImage3D;

constexpr int kMaxScriptGlobals = 1000;
constexpr int kMaxScriptLocals = 2000;
constexpr int kMaxScriptCallDepth = 1000;
constexpr int kMaxScriptArrayElements = 1000000;
// Events are processed at most this often while a script runs.
constexpr int kScriptEventIntervalMs = 20;

class TScriptInterpreterState {
public:
    explicit TScriptInterpreterState(TScriptProgram& program);
    ~TScriptInterpreterState();
    TScriptInterpreterState(const TScriptInterpreterState&) = delete;
    TScriptInterpreterState& operator=(const TScriptInterpreterState&) = delete;

    // Declares the constants and the globals, then calls main. Errors leave as
    // exceptions (TScriptSyntaxError, TScriptRuntimeError, TScriptException,
    // TScriptRunEnded); the caller reports them.
    void Run();

    // Where the running statement or expression stands (byte offset into the text).
    int Offset() const { return fOffset; }
    const TScriptProgram& Program() const { return fProgram; }

    // ---- names ----
    TScriptVariable* FindVariable(int nameId);
    TScriptVariable* FindVariable(const QByteArray& name);
    // FindVariable of a name node, remembered until a scope changes.
    TScriptVariable* FindVariable(const TScriptNode& n)
    {
        if (n.lookupGeneration != fScopeGeneration) {
            n.lookupVariable = FindVariable(n.nameId);
            n.lookupGeneration = fScopeGeneration;
        }
        return static_cast<TScriptVariable*>(n.lookupVariable);
    }
    bool IsVariableDefined(const QByteArray& name) { return FindVariable(name) != nullptr; }
    // Appends a local to the newest frame; "too many local variables" beyond the limit.
    TScriptVariable* AddLocalVariable(std::unique_ptr<TScriptVariable> variable, int nameId);
    int InternName(const QByteArray& lowerName);

    // ---- assignment target, read by implicit coordinates ----
    int fTargetWidth = 0;
    int fTargetHeight = 0;
    int fTargetDepth = 0;
    bool fTargetComplex = false;
    TScriptVariable* fTargetVariable = nullptr;

    // Set by the first random image or volume of the run, which seeds the
    // generator from the clock.
    bool fRandomImagesSeeded = false;

    // ---- evaluation ----
    void Evaluate(const TScriptNode& node, TScriptVariable& result);
    // The variable an argument expression starts with (records keep that name).
    TScriptVariable* LeadingVariable(const TScriptNode& node);

    // Called when main's body has ended, before its variables are released
    // (tests and the harness read results here).
    std::function<void(TScriptInterpreterState&)> fOnMainEnd;

    // Statements the run may still execute (-1: no limit); the fuzz target ends
    // endless loops with it.
    std::int64_t fStatementBudget = -1;
    // Largest image, volume or vector a declaration or coordinate name makes.
    std::int64_t fMaxObjectElements = std::int64_t(1) << 28;

private:
    struct TSlot {
        std::unique_ptr<TScriptVariable> variable;
        int nameId = -1;
        TScriptVariable* alias = nullptr;
    };
    struct TOpenBlock {
        const TScriptNode* block;
        size_t next;
    };
    using TOpenBlocks = std::vector<TOpenBlock>;
    struct TStatementEnd {
        bool returned = false;   // ended by a return of its own
        TOpenBlocks open;        // blocks the return left open, outermost first
    };

    // statements
    TStatementEnd ExecuteStatement(const TScriptNode& statement);
    // Runs one statement that is not a block inside a running statement; blocks
    // left open by an inner return are appended to open.
    bool ExecuteSimple(const TScriptNode& statement, TOpenBlocks& open);
    void BeforeStatement(const TScriptNode& statement);
    bool Condition(const TScriptNode& expression);
    // An expression whose value is not used (statements, for clauses).
    void EvaluateDiscarded(const TScriptNode& expression);
    void ExecuteFor(const TScriptNode& s);
    void ExecuteTry(const TScriptNode& s, TOpenBlocks& open);
    void ExecuteHelp(const TScriptNode& s);

    // functions
    const TScriptFunction* FindUserFunction(const std::string& name) const;
    void CallUserFunction(const TScriptFunction& function, const TScriptNode* call);

    // declarations
    void Declare(const TScriptNode& declaration, bool global);
    void DeclareOne(const TScriptNode& declaration, const TScriptDeclarator& d, bool global);
    void Construct(TScriptVariable& v, int type, const TScriptDeclarator& d);
    int SizeArgument(TScriptVariable& value, const char* what);

    // expressions
    void EvaluateAssignment(const TScriptNode& n, TScriptVariable& result);
    void EvaluateName(const TScriptNode& n, TScriptVariable& result);
    void EvaluateCall(const TScriptNode& n, TScriptVariable& result);
    void EvaluateMemberCall(const TScriptNode& n, TScriptVariable& result);
    void EvaluateConditional(const TScriptNode& n, TScriptVariable& result);
    void EvaluatePower(const TScriptNode& n, TScriptVariable& result);
    void EvaluateStep(const TScriptNode& n, TScriptVariable& result, bool pre);
    bool EvaluateNumber(const TScriptNode& n, float& out);
    const TScriptVariable& RightOperand(const TScriptNode& n, TScriptVariable& value);
    bool AssignNumber(const TScriptNode& n);
    void LoadVariableValue(TScriptVariable& variable, int nameId, TScriptVariable& result);
    void SetTargetFrom(const TScriptVariable& v);
    TScriptVariable* VariableOrWindowTag(const TScriptNode& n);
    void CallObjectMember(TScriptVariable& object, const TScriptNode& n, TScriptVariable& result);

    // indexing
    void ReadIndexed(const TScriptNode& n, TScriptVariable& variable, TScriptVariable& result);
    void AssignIndexed(const TScriptNode& n, TScriptVariable& variable, TScriptVariable& result);
    void IndexValues(const TScriptNode& n, int* values);

    // implicit coordinates
    bool IsCoordinateName(int nameId) const
    {
        return nameId >= fFirstCoordinateId && nameId < fFirstCoordinateId + kCoordinateNameCount;
    }
    bool EvaluateCoordinateName(const TScriptNode& n, TScriptVariable& result);
    void RefreshCoordinateVariable(TScriptVariable& v, int nameId);
    TImage* MakeCoordinateImage(int coordinate);
    TImage3D* MakeCoordinateVolume(int coordinate);

    // tert
    void EvaluateTert(const TScriptNode& n, TScriptVariable& result);

    void CheckNativeStack();

    friend class TScriptBuiltinCall;

    TScriptProgram& fProgram;
    std::vector<TSlot> fGlobals;
    std::vector<TSlot> fLocals;
    std::vector<int> fFrames;     // base of each active call
    std::vector<int> fKnownFunctions; // functions seen so far, in text order
    int fOffset = 0;
    // Changes whenever a variable is added, removed, renamed or aliased.
    std::uint64_t fScopeGeneration = 1;
    TScriptVariable* fResult = nullptr; // ScriptResult()
    QElapsedTimer fEventClock;
    std::uint32_t fStatementCount = 0;
    // Lowest native stack address nesting may reach (null: not known).
    const char* fStackBase = nullptr;
    static constexpr int kCoordinateNameCount = 12;
    int fFirstCoordinateId = 0; // irow ... ipixels have consecutive ids
};
