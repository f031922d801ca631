/*
 * Turns script text into a tree of nodes by recursive descent; nothing is executed here.
 * ParseScript interns the implicit coordinate names, sets up the scanner and lets ParseProgram
 * collect functions and top-level declarations. Statements go through ParseStatement, and
 * expressions pass down a chain of methods from assignment to primary, ordered by precedence. The
 * methods share the scanner's position, so a method must stop just after what it used: a single
 * token is put back, and a longer look ahead is undone by resetting the position. Errors leave as
 * TScriptSyntaxError.
 */
#include "script/interpreter/ScriptParser.h"
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptScanner.h"
#include "script/interpreter/TScriptVariable.h"
#include <cctype>
#include <cstdlib>
#include <unordered_map>

// Names are compared in this form, both when they are interned and when a built-in is looked up,
// which makes script names case-insensitive. The nodes keep the spelling as written.
std::string LowerScriptName(const std::string& name)
{
    std::string lower = name;
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

namespace {

using K = TScriptNodeKind;

// Tells whether a token after a name makes an assignment. The steps ++ and -- count as well,
// although no right side follows them.
bool IsAssignmentToken(const TScriptToken& t)
{
    if (t.kind != kTokenDelimiter)
        return false;
    if (t.op == kOpAddAssign || t.op == kOpSubtractAssign || t.op == kOpMultiplyAssign || t.op == kOpDivideAssign
        || t.op == kOpIncrement || t.op == kOpDecrement)
        return true;
    // Plain "=" and ":=" carry no operator code, so they are recognised by their text.
    return t.op == kOpNone && (t.text == "=" || t.text == ":=");
}

// Gives the value stored in a node's op: the operator code if there is one, else the character '='
// or ':'. Call it only on a token that IsAssignmentToken accepted, because other text would come
// out as ':'.
int AssignmentCode(const TScriptToken& t)
{
    if (t.op != kOpNone)
        return t.op;
    return t.text == "=" ? '=' : ':';
}

// Holds the state of one parse. The expression methods take an optional first operand:
// ParseAssignment may have read an indexed element before it knows that no assignment follows, and
// passes the finished node down so that it is not parsed twice. A null first means the operand is
// still to be read.
class TScriptTreeParser {
public:
    TScriptTreeParser(TScriptScanner& scanner, TScriptProgram& program) : fScan(scanner), fProgram(program) {}

    void ParseProgram();

private:
    // Counts the recursion of blocks, statements, assignments and unary operands, so that deeply
    // nested input ends in a syntax error and not in a stack overflow. If the constructor throws,
    // the destructor does not run and the count stays one too high, which does no harm because the
    // error ends the parse.
    struct TNestingGuard {
        explicit TNestingGuard(TScriptTreeParser& p) : fParser(p)
        {
            if (++fParser.fDepth > kMaxScriptNesting)
                throw TScriptSyntaxError(QStringLiteral("expression or statements nested too deeply"),
                                         fParser.fScan.Position());
        }
        ~TNestingGuard() { --fParser.fDepth; }
        TScriptTreeParser& fParser;
    };

    // The reference is to the scanner's current token, which the next read replaces. Code that
    // still needs a token after reading on keeps a copy.
    const TScriptToken& Next()
    {
        fScan.ScanToken();
        return fScan.Token();
    }
    // Reads the next token, passing over line breaks.
    const TScriptToken& NextSkippingLines()
    {
        while (Next().IsEndOfLine()) {
        }
        return fScan.Token();
    }
    TScriptNodePtr Node(K kind, int offset) { return std::make_unique<TScriptNode>(kind, offset); }
    // Reports the place of the scanner's current token, so it should be called while the offending
    // token is still the current one.
    [[noreturn]] void Fail(int number) { throw TScriptSyntaxError(number, fScan.Token().end, fScan.Token().start); }
    // Lower-cases first, so that Img and img get the same id.
    int Intern(const std::string& name) { return fProgram.names.Intern(LowerScriptName(name)); }

    void ParseFunction(const std::string& name, int returnType, int offset);
    void SkipBalancedBraces();
    TScriptNodePtr ParseStatement();
    TScriptNodePtr ParseBlock(int offset);
    TScriptNodePtr ParseDeclaration(bool statement);
    TScriptNodePtr ParseExpression();
    TScriptNodePtr ParseAssignment();
    TScriptNodePtr ParseConditional(TScriptNodePtr first);
    TScriptNodePtr ParseRelational(TScriptNodePtr first);
    TScriptNodePtr ParseAdditive(TScriptNodePtr first);
    TScriptNodePtr ParseMultiplicative(TScriptNodePtr first);
    TScriptNodePtr ParseUnary(TScriptNodePtr first);
    TScriptNodePtr ParsePrimary();
    TScriptNodePtr ParseNamedOperand(const TScriptToken& nameToken);
    void ParseArguments(TScriptNode& call);
    void ParseIndexList(TScriptNode& node);
    TScriptNodePtr ParseMemberTail(TScriptNodePtr indexed, const std::string& object, int offset);
    bool DeclaredAsVolumeOrStack(int nameId) const;
    bool DeclaredAsArray(int nameId) const;

    TScriptScanner& fScan;
    TScriptProgram& fProgram;
    int fDepth = 0;
    // Type codes of the names declared so far (globals, then the current
    // function's parameters and locals): a broken index list is reported
    // before anything runs, yet its error depends on the object's kind.
    std::unordered_map<int, int> fDeclaredTypes;
};

void TScriptTreeParser::ParseProgram()
{
    fProgram.text = fScan.Text();
    // A plain text search decides between two forms. Without "main()" in the text, the whole
    // script is a list of statements and becomes the body of a made-up main; with it, the script
    // is read as functions and global declarations.
    fProgram.wrapped = !fProgram.text.contains("main()");
    if (fProgram.wrapped) {
        TScriptFunction main;
        main.name = "main";
        auto body = Node(K::Block, 0);
        for (;;) {
            const TScriptToken& t = NextSkippingLines();
            if (t.IsEndOfText())
                break;
            // ParseBlock uses up the closing brace of its own block, so one that turns up here has
            // no partner.
            if (t.kind == kTokenBrace && t.text == "}")
                Fail(kUnbalancedBraces);
            fScan.PutBackToken();
            body->body.push_back(ParseStatement());
        }
        main.body = std::move(body);
        fProgram.functions.push_back(std::move(main));
        TScriptTopItem item;
        // The made-up main is the first function stored, hence index 0.
        item.function = 0;
        fProgram.items.push_back(std::move(item));
        return;
    }
    for (;;) {
        // Copied, because up to two more tokens are read before it is known what this one begins.
        const TScriptToken t = Next();
        if (t.IsEndOfText())
            break;
        if (t.kind == kTokenIdentifier) {
            const TScriptToken u = Next();
            if (u.Is("(")) {
                // A name directly followed by "(" is a function written without a return type; it
                // gets type code 1.
                ParseFunction(t.text, 1, t.end);
            } else if (u.Is("->") || u.Is(".")) {
                // A member call at the top level is passed over.
                for (;;) {
                    const TScriptToken& w = Next();
                    if (w.Is(")") || w.IsEndOfText())
                        break;
                }
            } else {
                fScan.PutBackToken();
            }
        } else if (t.kind == kTokenBrace && t.text == "{") {
            SkipBalancedBraces();
        } else if (t.kind == kTokenKeyword && (IsDeclarationTypeCode(t.code) || t.code == 15)) {
            // Type, name and the token after it are needed to tell a function from a global
            // declaration: "number f(" starts a function, "number a =" a declaration.
            const TScriptToken v = Next();
            if (v.kind == kTokenIdentifier) {
                const TScriptToken w = Next();
                if (w.Is("(")) {
                    ParseFunction(v.text, t.code, v.end);
                } else {
                    // Three tokens have been read, so the position goes back to the type word,
                    // which ParseDeclaration expects to read itself.
                    fScan.SetPosition(t.start);
                    TScriptTopItem item;
                    item.declaration = ParseDeclaration(true);
                    fProgram.items.push_back(std::move(item));
                }
            } else {
                fScan.PutBackToken();
            }
        }
    }
}

void TScriptTreeParser::SkipBalancedBraces()
{
    // Starts at 1 because the caller has already read the opening brace.
    int depth = 1;
    while (depth > 0) {
        const TScriptToken& t = Next();
        if (t.IsEndOfText())
            throw TScriptSyntaxError(QStringLiteral("End of script encountered before expected"), t.start);
        if (t.kind == kTokenBrace)
            depth += t.text == "{" ? 1 : -1;
    }
}

// Called with the "(" of the parameter list already read. The function is stored after its body
// has been parsed, and a top item with its index is added, so the items keep the order of the
// text.
void TScriptTreeParser::ParseFunction(const std::string& name, int returnType, int offset)
{
    if (int(fProgram.functions.size()) >= kMaxScriptFunctions)
        throw TScriptSyntaxError(QStringLiteral("too many functions (at most %1)").arg(kMaxScriptFunctions), offset);
    TScriptFunction f;
    f.name = name;
    f.returnType = returnType;
    f.offset = offset;
    // A copy of the global names and their types, put back after the body. Without it, a parameter
    // or local of this function would still decide how index lists are checked in the next one.
    const auto globalTypes = fDeclaredTypes;
    for (;;) {
        const TScriptToken t = Next();
        if (t.Is(")"))
            break;
        if (t.kind != kTokenKeyword || !(IsDeclarationTypeCode(t.code) || t.code == 15))
            Fail(kTypeSpecifierExpected);
        TScriptParameter p;
        p.type = t.code;
        // A pointer and not a reference, so that it can move on to the name when a "&" comes
        // first.
        const TScriptToken* n = &Next();
        if (n->Is("&")) {
            p.reference = true;
            n = &Next();
        }
        if (n->kind != kTokenIdentifier)
            Fail(kParameterError);
        p.name = n->text;
        p.nameId = Intern(n->text);
        // Recorded before the body is read, because ParseIndexList looks up the type of a
        // parameter used with "[".
        fDeclaredTypes[p.nameId] = p.type;
        f.parameters.push_back(std::move(p));
        const TScriptToken& sep = Next();
        if (sep.Is(")"))
            break;
        if (!sep.Is(","))
            Fail(kParenthesesExpected);
    }
    // Whatever stands between the parameter list and the body is passed over.
    for (;;) {
        const TScriptToken& t = Next();
        if (t.IsEndOfText())
            throw TScriptSyntaxError(QStringLiteral("End of script encountered before expected"), t.start);
        if (t.kind == kTokenBrace && t.text == "{")
            break;
    }
    // The loop above stopped on the "{", which ParseBlock expects to be read already.
    f.body = ParseBlock(fScan.Token().end);
    fDeclaredTypes = globalTypes;
    fProgram.functions.push_back(std::move(f));
    TScriptTopItem item;
    // Taken after the push, so it is the index of the function just stored.
    item.function = int(fProgram.functions.size()) - 1;
    fProgram.items.push_back(std::move(item));
}

// Expects the "{" to be read and uses up the matching "}". The end of the text before that is
// reported as unbalanced braces.
TScriptNodePtr TScriptTreeParser::ParseBlock(int offset)
{
    TNestingGuard guard(*this);
    auto block = Node(K::Block, offset);
    for (;;) {
        const TScriptToken& t = NextSkippingLines();
        if (t.IsEndOfText())
            Fail(kUnbalancedBraces);
        if (t.kind == kTokenBrace && t.text == "}")
            break;
        fScan.PutBackToken();
        block->body.push_back(ParseStatement());
    }
    // Line breaks after a closing brace belong to it.
    NextSkippingLines();
    // Gives back the first token that is not a line break, so the caller goes on from there.
    fScan.PutBackToken();
    return block;
}

// Reads one statement, choosing by the kind of its first token, and returns a node in every case
// that does not fail. Text that is passed over gives an Empty node, so callers need no null test.
TScriptNodePtr TScriptTreeParser::ParseStatement()
{
    TNestingGuard guard(*this);
    const TScriptToken t = NextSkippingLines();
    // A statement ends at ";" or at a line break. The end of the text is accepted too but put
    // back, so that the loop of the caller still sees it.
    auto endStatement = [&]() {
        const TScriptToken& e = Next();
        if (e.Is(";") || e.IsEndOfLine())
            return;
        if (e.IsEndOfText()) {
            fScan.PutBackToken();
            return;
        }
        Fail(kSemicolonExpected);
    };
    switch (t.kind) {
    case kTokenIdentifier: {
        fScan.PutBackToken();
        auto s = Node(K::Expression, t.end);
        s->a = ParseExpression();
        endStatement();
        return s;
    }
    case kTokenBrace:
        if (t.text == "{")
            return ParseBlock(t.end);
        // A "}" where a statement must begin, as in "if (a) }".
        Fail(kUnbalancedBraces);
    case kTokenKeyword:
        break;
    default:
        // Numbers, strings, operators and a lone ";" are passed over one token at a time.
        if (t.IsEndOfText())
            Fail(kEndOfFileEncountered);
        return Node(K::Empty, t.end);
    }
    const int code = t.code;
    if (IsDeclarationTypeCode(code)) {
        // ParseDeclaration reads the type word itself, and with true it also uses up the end of
        // the statement.
        fScan.PutBackToken();
        auto d = ParseDeclaration(true);
        return d;
    }
    switch (code) {
    case kKeywordIf: {
        auto s = Node(K::If, t.end);
        // The parentheses around the condition are read as an ordinary group by ParseUnary, not by
        // this code.
        s->a = ParseExpression();
        s->b = ParseStatement();
        // The search for else may cross several line breaks. If none is found, going back to this
        // position undoes the whole look ahead, which putting back one token would not.
        const int keep = fScan.Position();
        const TScriptToken& e = NextSkippingLines();
        if (e.IsKeyword(kKeywordElse))
            s->c = ParseStatement();
        else
            fScan.SetPosition(keep);
        return s;
    }
    case kKeywordElse:
        // An else without its if: its statement is read over.
        ParseStatement();
        return Node(K::Empty, t.end);
    case kKeywordWhile: {
        auto s = Node(K::While, t.end);
        s->a = ParseExpression();
        s->b = ParseStatement();
        return s;
    }
    case kKeywordDo: {
        auto s = Node(K::Do, t.end);
        s->b = ParseStatement();
        const TScriptToken& w = Next();
        if (!w.IsKeyword(kKeywordWhile))
            Fail(kWhileExpected);
        s->a = ParseExpression();
        return s;
    }
    case kKeywordFor: {
        auto s = Node(K::For, t.end);
        Next(); // the "(", whatever stands there
        // Parses one part of the head and gives null if it is empty, as in "for (;;)". The end
        // mark is left for the caller to check. The token is still examined after it is put back,
        // so PutBackToken must not alter it.
        auto clause = [&](const char* end) -> TScriptNodePtr {
            const TScriptToken& first = Next();
            fScan.PutBackToken();
            if (first.Is(end))
                return nullptr;
            return ParseExpression();
        };
        // For "for (i = 0; i < 3; i++)", a holds the start, c the condition, d the step and b the
        // body. The step is an Assign node here, because ParseAssignment takes a name followed by
        // ++ as an assignment.
        s->a = clause(";");
        if (!Next().Is(";"))
            Fail(kSemicolonExpected);
        s->c = clause(";");
        if (!Next().Is(";"))
            Fail(kSemicolonExpected);
        s->d = clause(")");
        // Read to the ")" that closes the head.
        int open = 1;
        // Inner parentheses are counted, so that the body starts after the ")" that belongs to the
        // head.
        while (open > 0) {
            const TScriptToken& p = Next();
            if (p.IsEndOfText())
                Fail(kParenthesesExpected);
            if (p.Is("("))
                ++open;
            else if (p.Is(")"))
                --open;
        }
        s->b = ParseStatement();
        return s;
    }
    case kKeywordTry: {
        auto s = Node(K::Try, t.end);
        s->b = ParseStatement();
        const TScriptToken& c = NextSkippingLines();
        // A try must have its catch; the search for it crosses line breaks.
        if (!c.IsKeyword(kKeywordCatch))
            throw TScriptSyntaxError(QStringLiteral("catch expected"), c.start);
        // A list in parentheses after catch is optional, and its content is discarded. Without
        // one, the token just read may begin the handler, so the position is restored.
        const int keep = fScan.Position();
        if (Next().Is("(")) {
            while (!Next().Is(")"))
                if (fScan.Token().IsEndOfText() || fScan.Token().IsEndOfLine())
                    Fail(kParenthesesExpected);
        } else {
            fScan.SetPosition(keep);
        }
        s->c = ParseStatement();
        return s;
    }
    // A catch with no try before it gets a node of its own, with its statement in b.
    case kKeywordCatch: {
        auto s = Node(K::Catch, t.end);
        s->b = ParseStatement();
        return s;
    }
    case kKeywordReturn: {
        auto s = Node(K::Return, t.end);
        const TScriptToken& e = Next();
        fScan.PutBackToken();
        // A return directly followed by the end of a statement or of the text has no value, and a
        // stays null.
        if (!(e.Is(";") || e.IsEndOfLine() || e.IsEndOfText()))
            s->a = ParseExpression();
        return s;
    }
    case kKeywordBreak:
        return Node(K::Break, t.end);
    case kKeywordContinue:
        return Node(K::Continue, t.end);
    case kKeywordEnd:
        return Node(K::End, t.end);
    case kKeywordHelp: {
        const TScriptToken k = Next();
        // help("name"), the documented form, is the call of the built-in.
        if (k.Is("(")) {
            // Built by hand because help is a keyword and does not reach ParseNamedOperand.
            // builtin must be set before ParseArguments, which looks at it.
            auto s = Node(K::Expression, t.end);
            auto call = Node(K::Call, t.end);
            call->name = "help";
            call->builtin = FindScriptBuiltin("help");
            ParseArguments(*call);
            s->a = std::move(call);
            endStatement();
            return s;
        }
        auto s = Node(K::Help, t.end);
        if (k.kind == kTokenIdentifier || k.kind == kTokenKeyword || k.Is("*")) {
            s->text = QByteArray::fromStdString(k.text);
            // A name or a type word may end in the wild card: help image*.
            if (!k.Is("*")) {
                const TScriptToken& star = Next();
                if (star.Is("*"))
                    s->text += '*';
                else if (star.IsEndOfText() || star.IsEndOfLine() || star.Is(";"))
                    fScan.PutBackToken();
            }
        } else {
            // Quotes are optional around the topic. With nothing after help, the ending token is
            // put back and the text stays empty.
            if (k.kind == kTokenString)
                s->text = QByteArray::fromStdString(k.text); // help "name"
            else if (k.IsEndOfText() || k.IsEndOfLine() || k.Is(";"))
                fScan.PutBackToken();
        }
        return s;
    }
    default:
        // tert, void and mask as statements are passed over.
        return Node(K::Empty, t.end);
    }
}

// Reads a type word and one or more declarators separated by commas. As a statement it uses up the
// closing ";" or line break. Inside an expression (statement false) it puts that token back,
// because the enclosing statement needs it.
TScriptNodePtr TScriptTreeParser::ParseDeclaration(bool statement)
{
    const TScriptToken typeToken = Next();
    auto d = Node(K::Declaration, typeToken.end);
    d->type = typeToken.code;
    for (;;) {
        const TScriptToken n = Next();
        if (n.kind != kTokenIdentifier)
            Fail(n.IsEndOfText() ? kNoExpressionPresent : kSyntaxError);
        TScriptDeclarator decl;
        decl.name = n.text;
        decl.nameId = Intern(n.text);
        decl.offset = n.end;
        const TScriptToken* t = &Next();
        if (t->IsEndOfText() && !statement)
            Fail(kNoExpressionPresent);
        if (t->Is("[")) {
            decl.arraySize = ParseExpression();
            if (!Next().Is("]"))
                Fail(kParenthesesExpected);
            t = &Next();
        } else if (t->Is("(")) {
            const int type = d->type;
            // Declarations of these four type codes take no constructor arguments, so a "(" after
            // the name is an error.
            if (type == 5 || type == 17 || type == 18 || type == 20)
                Fail(kSemicolonExpected);
            decl.hasConstructor = true;
            // An empty pair of parentheses is allowed and differs from none at all: hasConstructor
            // is set while the argument list stays empty.
            if (!Next().Is(")")) {
                fScan.PutBackToken();
                for (;;) {
                    decl.constructorArgs.push_back(ParseExpression());
                    const TScriptToken& sep = Next();
                    if (sep.Is(")"))
                        break;
                    if (!sep.Is(","))
                        Fail(decl.constructorArgs.size() < 2 ? kCommaExpected : kParenthesesExpected);
                    // Tested after a comma, so five arguments pass and the comma that announces a
                    // sixth fails.
                    if (decl.constructorArgs.size() >= 5)
                        Fail(kParenthesesExpected);
                }
            }
            t = &Next();
        }
        if (t->Is("=") || t->Is(":=")) {
            decl.initOp = t->Is("=") ? '=' : ':';
            // An initial value ends at a comma, since no expression method takes a comma as an
            // operator. Thus "number a = 1, b = 2" gives two declarators.
            decl.init = ParseAssignment();
            t = &Next();
        }
        // Must come before the move below, which empties arraySize. A name declared with a size
        // counts as an array whatever its type word says, and a later declaration of the same name
        // replaces the entry.
        fDeclaredTypes[decl.nameId] = decl.arraySize ? int(kScriptArrayType) : d->type;
        d->declarators.push_back(std::move(decl));
        if (t->Is(","))
            continue;
        if (t->Is(";") || t->IsEndOfLine() || t->IsEndOfText()) {
            if (!statement || t->IsEndOfText())
                fScan.PutBackToken();
            break;
        }
        Fail(kSemicolonExpected);
    }
    return d;
}

// Entry point that tolerates a missing expression: before ";" or a line break it returns a Nothing
// node and leaves that token unread.
TScriptNodePtr TScriptTreeParser::ParseExpression()
{
    const TScriptToken& t = Next();
    // Empty text normally marks the end of the script. The literal "" has empty text too, hence
    // the test for a string.
    if (t.text.empty() && t.kind != kTokenString && !t.IsEndOfLine())
        Fail(kNoExpressionPresent);
    if (t.Is(";") || t.IsEndOfLine()) {
        fScan.PutBackToken();
        return Node(K::Nothing, t.start);
    }
    fScan.PutBackToken();
    return ParseAssignment();
}

// Assignment has the lowest precedence and groups from the right, since the right side is parsed
// by this same method: a = b = 3 gives a = (b = 3).
TScriptNodePtr TScriptTreeParser::ParseAssignment()
{
    TNestingGuard guard(*this);
    const TScriptToken t = Next();
    if (t.kind != kTokenIdentifier) {
        fScan.PutBackToken();
        return ParseConditional(nullptr);
    }
    const TScriptToken u = Next();
    if (IsAssignmentToken(u)) {
        auto a = Node(K::Assign, u.end);
        a->name = t.text;
        a->nameId = Intern(t.text);
        a->nameOffset = t.end;
        a->op = AssignmentCode(u);
        // The steps ++ and -- take no right side, so b stays null for them.
        if (a->op != kOpIncrement && a->op != kOpDecrement)
            a->b = ParseAssignment();
        return a;
    }
    if (u.Is("[")) {
        auto index = Node(K::Index, t.end);
        index->name = t.text;
        index->nameId = Intern(t.text);
        // An indexed element may be a target or an operand, and the token after "]" decides. The
        // list is therefore parsed first and moved into the Assign node if an assignment follows.
        ParseIndexList(*index);
        const TScriptToken v = Next();
        if (IsAssignmentToken(v)) {
            auto a = Node(K::Assign, v.end);
            a->name = t.text;
            a->nameOffset = t.end;
            a->nameId = index->nameId;
            a->op = AssignmentCode(v);
            a->indexed = true;
            a->args = std::move(index->args);
            a->separators = std::move(index->separators);
            if (a->op != kOpIncrement && a->op != kOpDecrement)
                a->b = ParseAssignment();
            return a;
        }
        fScan.PutBackToken();
        // No assignment follows, so the finished element enters the operator chain as its first
        // operand, as in a[1] + 2.
        return ParseConditional(ParseMemberTail(std::move(index), t.text, t.end));
    }
    // Name and following token have both been read, so the position goes back to the start of the
    // name.
    fScan.SetPosition(t.start);
    return ParseConditional(nullptr);
}

// "And" and "or" have the same precedence and group from the left: a || b && c is read as (a || b)
// && c. A "?" takes the whole condition read so far as its test.
TScriptNodePtr TScriptTreeParser::ParseConditional(TScriptNodePtr first)
{
    auto left = ParseRelational(std::move(first));
    for (;;) {
        const TScriptToken& t = Next();
        if (t.IsOp(kOpAnd) || t.IsOp(kOpOr)) {
            auto n = Node(K::Logical, t.end);
            n->op = t.op;
            n->a = std::move(left);
            n->b = ParseRelational(nullptr);
            // The offset moves to the end of the right operand once that has been parsed; the
            // other operators with two operands do the same.
            n->offset = fScan.Position();
            left = std::move(n);
            continue;
        }
        if (t.Is("?")) {
            auto n = Node(K::Conditional, t.end);
            n->a = std::move(left);
            n->b = ParseAssignment();
            if (!Next().Is(":"))
                throw TScriptSyntaxError(QStringLiteral(": Expected"), fScan.Token().end, fScan.Token().start);
            // The last branch is parsed as an assignment, so a ? b : c ? d : e groups as a ? b :
            // (c ? d : e).
            n->c = ParseAssignment();
            return n;
        }
        fScan.PutBackToken();
        return left;
    }
}

// Takes at most one comparison, as there is no loop: in a < b < c the second "<" is put back and
// not joined to the first.
TScriptNodePtr TScriptTreeParser::ParseRelational(TScriptNodePtr first)
{
    auto left = ParseAdditive(std::move(first));
    const TScriptToken& t = Next();
    // The range test needs the comparison codes to lie next to each other, from kOpLess to
    // kOpNotEqual.
    if (t.kind == kTokenDelimiter && t.op >= kOpLess && t.op <= kOpNotEqual) {
        auto n = Node(K::Relational, t.end);
        n->op = t.op;
        n->a = std::move(left);
        n->b = ParseAdditive(nullptr);
        n->offset = fScan.Position();
        return n;
    }
    fScan.PutBackToken();
    return left;
}

// Groups from the left, because the node built so far becomes the left operand of the next: 10 - 3
// - 2 is (10 - 3) - 2 = 5.
TScriptNodePtr TScriptTreeParser::ParseAdditive(TScriptNodePtr first)
{
    auto left = ParseMultiplicative(std::move(first));
    for (;;) {
        const TScriptToken& t = Next();
        if (!(t.Is("+") || t.Is("-"))) {
            fScan.PutBackToken();
            return left;
        }
        auto n = Node(K::Binary, t.end);
        n->op = t.text[0];
        n->a = std::move(left);
        n->b = ParseMultiplicative(nullptr);
        n->offset = fScan.Position();
        left = std::move(n);
    }
}

// Binds tighter than + and - because ParseAdditive gets its operands from here. It groups from the
// left too: 12 / 3 * 2 is 8.
TScriptNodePtr TScriptTreeParser::ParseMultiplicative(TScriptNodePtr first)
{
    auto left = ParseUnary(std::move(first));
    for (;;) {
        const TScriptToken& t = Next();
        if (!(t.Is("*") || t.Is("/") || t.Is("%"))) {
            fScan.PutBackToken();
            return left;
        }
        auto n = Node(K::Binary, t.end);
        n->op = t.text[0];
        n->a = std::move(left);
        n->b = ParseUnary(nullptr);
        n->offset = fScan.Position();
        left = std::move(n);
    }
}

// Reads an optional sign or "!", an operand and an optional power. The power binds tighter than
// the sign, so minus 2 to the power 2 is -4. Powers group from the right, because the exponent is
// parsed by this same method: 2 to the 3 to the 2 is 2 to the 9, or 512.
TScriptNodePtr TScriptTreeParser::ParseUnary(TScriptNodePtr first)
{
    TNestingGuard guard(*this);
    TScriptNodePtr operand;
    int prefix = 0;
    int prefixOffset = 0;
    if (first) {
        operand = std::move(first);
    } else {
        const TScriptToken* t = &Next();
        if (t->kind == kTokenString) {
            fScan.PutBackToken();
            // A string returns at once and takes no part in a power.
            return ParsePrimary();
        }
        if (t->Is("!") || t->Is("+") || t->Is("-")) {
            prefix = t->text[0];
            prefixOffset = t->end;
            t = &Next();
        }
        if (t->Is("(")) {
            // Inside parentheses the chain starts again at assignment, so (a = 3) is a valid
            // operand.
            operand = ParseAssignment();
            if (!Next().Is(")"))
                Fail(kParenthesesExpected);
        } else {
            fScan.PutBackToken();
            operand = ParsePrimary();
        }
    }
    const TScriptToken& p = Next();
    if (p.IsOp(kOpPower)) {
        auto n = Node(K::Power, p.end);
        n->a = std::move(operand);
        n->b = ParseUnary(nullptr);
        n->offset = fScan.Position();
        operand = std::move(n);
    } else {
        fScan.PutBackToken();
    }
    // Applied last, so that the sign covers the power as a whole.
    if (prefix) {
        auto n = Node(K::Unary, prefixOffset);
        n->op = prefix;
        n->a = std::move(operand);
        return n;
    }
    return operand;
}

// Fills the argument list up to and including the ")". The caller must have set kind and builtin
// before, since they decide what a trailing comma means.
void TScriptTreeParser::ParseArguments(TScriptNode& call)
{
    // The "(" has been read.
    std::vector<TScriptNodePtr>& args = call.args;
    if (Next().Is(")"))
        return;
    fScan.PutBackToken();
    for (;;) {
        if (args.size() >= 64)
            throw TScriptSyntaxError(QStringLiteral("too many arguments (at most 64)"), fScan.Position());
        const TScriptToken& first = Next();
        // A place left empty before another comma is no expression.
        if (first.Is(","))
            Fail(kSyntaxError);
        // Built-ins and members read nothing after a trailing comma; a user
        // function still gets the empty argument.
        if (first.Is(")") && (call.kind == K::MemberCall || call.builtin >= 0)) {
            call.trailingComma = true;
            return;
        }
        fScan.PutBackToken();
        // For a user function called as f(a,), the ")" is next here. ParsePrimary then returns a
        // Nothing node without using it, so the call has two arguments.
        args.push_back(ParseExpression());
        const TScriptToken& t = Next();
        if (t.Is(")"))
            return;
        if (!t.Is(","))
            Fail(t.IsEndOfText() || t.IsEndOfLine() ? kParenthesesExpected : kSyntaxError);
    }
}

// Reads the values between brackets and the "," or ":" after each value but the last, so there is
// one separator fewer than values. One to four values or six are accepted. nameId must be set
// before the call, because the declared type decides which error is raised.
void TScriptTreeParser::ParseIndexList(TScriptNode& node)
{
    // The "[" has been read.
    for (;;) {
        node.args.push_back(ParseExpression());
        const TScriptToken& t = Next();
        if (t.Is("]"))
            break;
        // An array takes one index, closed by "]".
        if (DeclaredAsArray(node.nameId))
            Fail(kParenthesesExpected);
        // Six values are the most: only "]" may follow the sixth. After the
        // second value an image's list may end, so anything else there is a
        // missing "]"; a volume's or stack's list goes on with ",".
        if (node.args.size() >= 6 || (node.args.size() == 2 && !(t.Is(",") || t.Is(":")) && !DeclaredAsVolumeOrStack(node.nameId)))
            Fail(kParenthesesExpected);
        if (!(t.Is(",") || t.Is(":")))
            Fail(kCommaExpected);
        node.separators.push_back(t.text[0]);
    }
    // With six values, separators[3] stands between the fourth and the fifth.
    const size_t n = node.args.size();
    if (n == 5)
        Fail(kCommaExpected);
    // The separator after the second value is checked where the object's
    // kind is known (an image's list gives a different error).
    if (n == 6 && node.separators[3] != ',')
        Fail(kCommaExpected);
}

// A name that has not been declared gives false, and its list is then checked like that of an
// image.
bool TScriptTreeParser::DeclaredAsVolumeOrStack(int nameId) const
{
    const auto it = fDeclaredTypes.find(nameId);
    return it != fDeclaredTypes.end() && (it->second == kScriptImage3D || it->second == kScriptComplexImage3D || it->second == kScriptImageStack);
}

bool TScriptTreeParser::DeclaredAsArray(int nameId) const
{
    const auto it = fDeclaredTypes.find(nameId);
    return it != fDeclaredTypes.end() && it->second == int(kScriptArrayType);
}

// Turns an element such as a[2] into a member call if "." or "->" follows; otherwise it returns
// the node unchanged. This applies to a single index, so an element with more values is not
// followed by a member here.
TScriptNodePtr TScriptTreeParser::ParseMemberTail(TScriptNodePtr indexed, const std::string& object, int offset)
{
    // An array element may be followed by a member call.
    const TScriptToken& t = Next();
    if (!(t.Is(".") || t.Is("->")) || indexed->args.size() != 1) {
        fScan.PutBackToken();
        return indexed;
    }
    const TScriptToken member = Next();
    auto m = Node(K::MemberCall, member.end);
    m->name = object;
    m->nameId = indexed->nameId;
    m->member = member.text;
    // The index moves into a. A member call on a plain name leaves a null, which tells the two
    // apart.
    m->a = std::move(indexed->args[0]);
    m->offset = offset;
    if (Next().Is("(")) {
        m->indexed = true; // marks a call
        ParseArguments(*m);
    } else {
        fScan.PutBackToken();
    }
    m->offset = member.end;
    return m;
}

// Reads one operand. If the token cannot begin one, it is put back and a Nothing node is returned,
// so the caller decides whether that is an error.
TScriptNodePtr TScriptTreeParser::ParsePrimary()
{
    const TScriptToken t = Next();
    switch (t.kind) {
    case kTokenIdentifier:
        return ParseNamedOperand(t);
    case kTokenNumber: {
        auto n = Node(K::Number, t.end);
        // Numbers are kept in single precision, so 16777217 becomes 16777216.
        n->number = float(std::atof(t.text.c_str()));
        return n;
    }
    case kTokenString: {
        auto n = Node(K::String, t.end);
        n->text = QByteArray::fromStdString(t.text);
        return n;
    }
    case kTokenKeyword:
        if (IsDeclarationTypeCode(t.code)) {
            // A declaration needs a name after its type word; int(x) and
            // realimage(x) inside an expression are the built-ins of those names.
            if (const int builtin = FindScriptBuiltin(LowerScriptName(t.text)); builtin >= 0) {
                if (Next().Is("(")) {
                    auto n = Node(K::Call, t.end);
                    n->name = t.text;
                    n->builtin = builtin;
                    ParseArguments(*n);
                    return n;
                }
            }
            // Also undoes the extra token read when the type word has a built-in of the same name
            // but no "(" follows.
            fScan.SetPosition(t.start);
            return ParseDeclaration(false);
        }
        if (t.code == kKeywordTert) {
            auto n = Node(K::Tert, t.end);
            if (!Next().Is("("))
                Fail(kParenthesesExpected);
            n->a = ParseExpression();
            if (!Next().Is(","))
                Fail(kCommaExpected);
            n->b = ParseExpression();
            if (!Next().Is(","))
                Fail(kParenthesesExpected);
            n->c = ParseExpression();
            if (!Next().Is(")"))
                Fail(kParenthesesExpected);
            return n;
        }
        fScan.PutBackToken();
        return Node(K::Nothing, t.end);
    case kTokenBrace:
        Fail(kSyntaxError);
    default:
        break;
    }
    if (t.Is("'")) {
        auto n = Node(K::Number, t.end);
        // The opening quote has been read as a token of its own; the scanner reads the rest, and
        // the character becomes a number.
        n->number = float(fScan.ReadCharacterLiteral());
        return n;
    }
    if (t.IsOp(kOpIncrement) || t.IsOp(kOpDecrement)) {
        const TScriptToken& name = Next();
        if (name.kind == kTokenIdentifier) {
            // A step in front of a name gives PreStep. Without a name after it, the operator is
            // used up and yields nothing.
            auto n = Node(K::PreStep, name.end);
            n->op = t.op;
            n->name = name.text;
            n->nameId = Intern(name.text);
            return n;
        }
        fScan.PutBackToken();
        return Node(K::Nothing, t.end);
    }
    fScan.PutBackToken();
    return Node(K::Nothing, t.start);
}

// The token after the name decides what the name is: a call, a member, a step, an indexed element
// or, if none of these fits, a plain name.
TScriptNodePtr TScriptTreeParser::ParseNamedOperand(const TScriptToken& nameToken)
{
    const TScriptToken u = Next();
    if (u.Is("(")) {
        auto n = Node(K::Call, nameToken.end);
        n->name = nameToken.text;
        // A negative value means that no built-in has this name. ParseArguments relies on that to
        // tell a user function from a built-in.
        n->builtin = FindScriptBuiltin(LowerScriptName(nameToken.text));
        ParseArguments(*n);
        return n;
    }
    if (u.Is("->") || u.Is(".")) {
        const TScriptToken member = Next();
        auto n = Node(K::MemberCall, member.end);
        n->name = nameToken.text;
        n->nameId = Intern(nameToken.text);
        n->member = member.text;
        if (Next().Is("(")) {
            n->indexed = true; // marks a call
            ParseArguments(*n);
        } else {
            fScan.PutBackToken();
        }
        return n;
    }
    if (u.IsOp(kOpIncrement) || u.IsOp(kOpDecrement)) {
        // Reached for a step inside a larger expression, such as b + i++. At the start of an
        // expression, ParseAssignment has already taken i++ as an assignment.
        auto n = Node(K::PostStep, nameToken.end);
        n->op = u.op;
        n->name = nameToken.text;
        n->nameId = Intern(nameToken.text);
        return n;
    }
    if (u.Is("[")) {
        auto index = Node(K::Index, nameToken.end);
        index->name = nameToken.text;
        index->nameId = Intern(nameToken.text);
        ParseIndexList(*index);
        return ParseMemberTail(std::move(index), nameToken.text, nameToken.end);
    }
    fScan.PutBackToken();
    auto n = Node(K::Name, nameToken.end);
    n->name = nameToken.text;
    n->nameId = Intern(nameToken.text);
    return n;
}

} // namespace

// Fills program from the text. The coordinate names are interned directly and so must be written
// in lower case, as Intern is otherwise given lower-cased names. If a syntax error is thrown,
// program may hold the functions and items read up to that point.
void ParseScript(const QByteArray& text, TScriptProgram& program)
{
    // The implicit coordinate names come first, so their ids are consecutive.
    for (const char* name : {"irow", "icol", "icolumn", "iplane", "iradius", "itheta", "iphi", "iheight", "iwidth",
                             "idepth", "ipoints", "ipixels"})
        program.names.Intern(name);
    TScriptScanner scanner(text);
    program.text = scanner.Text();
    TScriptTreeParser parser(scanner, program);
    parser.ParseProgram();
}
