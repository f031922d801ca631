#pragma once
// The script read once into a tree. Every node keeps the byte offset where the
// interpreter would stand when it reports an error there, so messages name the
// same line and line text as a reading of the raw text would.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Lower-case names made small ints, so variable look-up compares ints.
class TScriptNameTable {
public:
    int Intern(const std::string& lowerName)
    {
        auto it = fIds.find(lowerName);
        if (it != fIds.end())
            return it->second;
        const int id = int(fNames.size());
        fNames.push_back(lowerName);
        fIds.emplace(lowerName, id);
        return id;
    }
    int Find(const std::string& lowerName) const
    {
        auto it = fIds.find(lowerName);
        return it == fIds.end() ? -1 : it->second;
    }
    const std::string& Name(int id) const { return fNames[size_t(id)]; }

private:
    std::unordered_map<std::string, int> fIds;
    std::vector<std::string> fNames;
};

std::string LowerScriptName(const std::string& name);

enum class TScriptNodeKind {
    // expressions
    Number,       // fNumber
    String,       // fText
    Name,         // fName, fNameId
    Call,         // fName (as written), fArgs; fBuiltin: row of the built-in table or -1
    MemberCall,   // fName object, fMember, fArgs; fIndex: optional array element index
    Index,        // fName, fArgs = index expressions, fSeparators
    Unary,        // fOp ('!', '-', '+'), fA
    Power,        // fA ** fB
    Binary,       // fOp ('+', '-', '*', '/', '%'), fA, fB
    Relational,   // fOp (operator code), fA, fB
    Logical,      // fOp (kOpAnd / kOpOr), fA, fB
    Conditional,  // fA ? fB : fC
    Assign,       // fOp ('=', ':', operator code), fName, fIndexed + fArgs/fSeparators, fB right side
    PreStep,      // fOp (kOpIncrement / kOpDecrement), fName
    PostStep,     // name++ / name-- read as an operand of a variable that is not assigned
    Tert,         // tert(fA, fB, fC)
    Nothing,      // an operand that leaves the result as it is
    // statements
    Block,        // fBody
    Expression,   // fA
    Declaration,  // fType, fDeclarators
    If,           // fA condition, fB then, fC else
    While,        // fA condition, fB body
    Do,           // fB body, fA condition
    For,          // fA init, fC condition, fD increment (each may be null), fB body
    Try,          // fB try part, fC catch part
    Catch,        // fB statement
    Return,       // fA (may be null)
    Break,
    Continue,
    End,
    Help,         // fText key (empty: none)
    Empty         // a token passed over
};

struct TScriptNode;
using TScriptNodePtr = std::unique_ptr<TScriptNode>;

struct TScriptDeclarator {
    std::string name;   // as written (titles keep it)
    int nameId = -1;
    int offset = 0;
    TScriptNodePtr arraySize;            // name[size]
    bool hasConstructor = false;         // name(...)
    std::vector<TScriptNodePtr> constructorArgs;
    int initOp = 0;                      // 0 none, '=' or ':'
    TScriptNodePtr init;
};

struct TScriptNode {
    TScriptNodeKind kind;
    int offset = 0;  // where errors of this node are reported
    int nameOffset = 0; // after the name of an assignment
    int op = 0;
    float number = 0.0f;
    QByteArray text;
    std::string name;
    std::string member;
    int nameId = -1;
    int builtin = -1;
    int type = 0;
    bool indexed = false;
    bool trailingComma = false; // a call's list ends with ",)": one more place than arguments
    TScriptNodePtr a, b, c, d;
    std::vector<TScriptNodePtr> args;
    std::vector<char> separators;  // ',' or ':' before index 1, 2, ...
    std::vector<TScriptNodePtr> body;
    std::vector<TScriptDeclarator> declarators;
    // The variable the name found when the scopes were last as they are now.
    mutable std::uint64_t lookupGeneration = 0;
    mutable void* lookupVariable = nullptr;

    TScriptNode(TScriptNodeKind k, int off) : kind(k), offset(off) {}
};

struct TScriptParameter {
    int type = 0;
    bool reference = false;
    std::string name;
    int nameId = -1;
};

struct TScriptFunction {
    std::string name;   // compared byte for byte
    int returnType = 1;
    int offset = 0;
    std::vector<TScriptParameter> parameters;
    TScriptNodePtr body;  // a block
};

// One item at the top level of a script that defines main, in text order.
struct TScriptTopItem {
    int function = -1;           // index into functions, or
    TScriptNodePtr declaration;  // a global declaration
};

struct TScriptProgram {
    QByteArray text;                    // the script as scanned (line ends made line feeds)
    std::vector<TScriptFunction> functions;
    std::vector<TScriptTopItem> items;  // definitions and global declarations in order
    bool wrapped = false;               // no main(): the whole text is main's body
    TScriptNameTable names;
};
