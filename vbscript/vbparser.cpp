/*
 * Turns script source into a CVbProgram by recursive descent over a token list that the lexer
 * makes in advance. Statement parsers build blocks of SVbStmt nodes, and expressions come from
 * precedence climbing in ParseExpr, ParseUnary and ContinueExpr. Procedures leave the statement
 * stream and are stored in the program's own list. Once a procedure body, or the whole global
 * block, has been read, a binding pass gives local names their slot numbers and marks expressions
 * that may run code. The first error throws VbCompileError with the position of the current token,
 * so there is no recovery and no partial result.
 */
#include "vbscript/vbparser.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/textcase.h"
#include "vbscript/vblexer.h"

namespace {

// Names are matched without regard to case, so declarations and lookups both go through this key:
// "Total" and "TOTAL" give "total". It converts one UTF-16 unit at a time and keeps the length. A
// lookup with the raw spelling would miss names that were declared in another case.
std::u16string KeyOf(const CString& strName)
{
    std::u16string key(strName.view());
    for (char16_t& ch : key) ch = ToLower16(ch);
    return key;
}

constexpr int kPrecImp = 1, kPrecEqv = 2, kPrecXor = 3, kPrecOr = 4, kPrecAnd = 5, kPrecNot = 6, kPrecCompare = 7,
              kPrecConcat = 8, kPrecAdd = 9, kPrecMod = 10, kPrecIntDiv = 11, kPrecMul = 12, kPrecNeg = 13,
              kPrecPow = 14;

// One parser reads one token list into one program. Nodes are created during the walk, while the
// counters and the current procedure say which statements are legal at that point. Many methods
// hold a reference to a token across Advance; this works because m_t is never changed after
// construction.
class CParser {
public:
    // The program is held by reference and procedures store its address, so it has to stay at the
    // same place for as long as they are used.
    CParser(std::vector<SVbToken> tokens, CVbProgram& program) : m_t(std::move(tokens)), m_prog(program) {}

    // ParseBlock stops at any word that can close a block, so a stray Loop or End If at the top
    // level also brings it back here; anything but the end of input is then an error. Only the
    // global block is bound now, since each procedure was bound as it was finished.
    void ParseCode()
    {
        m_prog.m_global = ParseBlock();
        if (Tok().eKind != EVbTok::End) Fail(VBE_EXPECTED_STATEMENT);
        Bind(m_prog.m_global, nullptr);
    }

    // Accepts one expression with optional blank lines around it. It binds without a table of
    // locals, so each name in it counts as global.
    void ParseExpressionOnly()
    {
        SkipNewLines();
        m_prog.m_pExpression = ParseExpr(0);
        SkipNewLines();
        if (Tok().eKind != EVbTok::End) Fail(VBE_EXPECTED_END_OF_STATEMENT);
        BindExpr(*m_prog.m_pExpression, nullptr);
    }

private:
    using Locals = std::unordered_map<std::u16string, int>;

    // ----- tokens -----
    const SVbToken& Tok() const { return m_t[m_i]; }
    const SVbToken& Ahead(size_t n) const { return m_t[std::min(m_i + n, m_t.size() - 1)]; }
    // Never moves past the last token, so Tok() stays valid however often this is called. The list
    // must hold at least one token.
    void Advance()
    {
        if (m_i + 1 < m_t.size()) ++m_i;
    }
    // The kind is tested as well as the keyword, since reserved words arrive as Ident tokens that
    // carry a keyword.
    bool IsKw(EVbKeyword kw) const { return Tok().eKind == EVbTok::Ident && Tok().eKeyword == kw; }
    bool AcceptKw(EVbKeyword kw)
    {
        if (!IsKw(kw)) return false;
        Advance();
        return true;
    }
    bool Accept(EVbTok eKind)
    {
        if (Tok().eKind != eKind) return false;
        Advance();
        return true;
    }
    void ExpectKw(EVbKeyword kw, LONG nError)
    {
        if (!AcceptKw(kw)) Fail(nError);
    }
    void Expect(EVbTok eKind, LONG nError)
    {
        if (!Accept(eKind)) Fail(nError);
    }
    // The position reported is that of the current token, so a check that should point at the
    // offending token has to run before Advance. Being noreturn, it also lets switch branches and
    // functions end in Fail without a break or a return value.
    [[noreturn]] void Fail(LONG nError) const { throw VbCompileError(nError, Tok().nLine, Tok().nColumn); }
    // Else ends a statement only inside a single-line If, as in "If a Then x Else y". In a block
    // If it has to start a statement of its own, and there AtBlockEnd recognises it. The end token
    // is not consumed.
    bool AtStatementEnd() const
    {
        const EVbTok e = Tok().eKind;
        return e == EVbTok::NewLine || e == EVbTok::Colon || e == EVbTok::End || (m_nSingleLineIf > 0 && IsKw(kwElse));
    }
    void SkipNewLines()
    {
        while (Tok().eKind == EVbTok::NewLine) Advance();
    }
    void SkipSeparators()
    {
        while (Tok().eKind == EVbTok::NewLine || Tok().eKind == EVbTok::Colon) Advance();
    }

    // Counts the active recursion of ParseExpr, ParseUnary, ParseBlock and ParseStatement, so that
    // deeply nested source ends in a compile error and not in an exhausted stack. A pair of
    // parentheses costs two levels, one for ParseExpr and one for ParseUnary. ParseProc also reads
    // the count to tell whether it is at the top level.
    struct CDepth {
        explicit CDepth(CParser& parser) : m_parser(parser)
        {
            if (++m_parser.m_nDepth > CVbParser::kMaxNesting) m_parser.Fail(VBE_OUT_OF_STACK);
        }
        ~CDepth() { --m_parser.m_nDepth; }
        CParser& m_parser;
    };

    // A plain name: not a reserved word.
    CString ExpectName()
    {
        if (Tok().eKind != EVbTok::Ident || Tok().eKeyword != kwNone) Fail(VBE_EXPECTED_IDENTIFIER);
        CString strName = Tok().strText;
        Advance();
        return strName;
    }

    // The token supplies only the position that the node keeps; the caller fills in whatever else
    // its kind needs.
    std::unique_ptr<SVbExpr> MakeExpr(EVbExpr eKind, const SVbToken& at)
    {
        auto p = std::make_unique<SVbExpr>();
        p->eKind = eKind;
        p->nLine = at.nLine;
        p->nColumn = at.nColumn;
        return p;
    }

    std::unique_ptr<SVbExpr> MakeName(const CString& strName, const SVbToken& at)
    {
        auto p = MakeExpr(EVbExpr::Name, at);
        p->strName = strName;
        p->strKey = KeyOf(strName);
        return p;
    }

    // Each level of a tree costs a level of recursion when it runs: bound the depth as it grows.
    void CheckTreeDepth(SVbExpr& expr)
    {
        // Looks only at the direct children, so they must have been checked before their parent.
        // CDepth can't replace this: a + b + c + d is read by a loop in ContinueExpr without
        // deeper parser recursion, yet each operator puts the earlier tree one level further down
        // on the left.
        int nDepth = 0;
        if (expr.pLeft) nDepth = std::max(nDepth, expr.pLeft->nDepth);
        if (expr.pRight) nDepth = std::max(nDepth, expr.pRight->nDepth);
        for (const auto& pArg : expr.args) nDepth = std::max(nDepth, pArg->nDepth);
        expr.nDepth = nDepth + 1;
        if (expr.nDepth > CVbParser::kMaxNesting) Fail(VBE_OUT_OF_STACK);
    }

    // ----- expressions -----
    static int BinaryPrecedence(const SVbToken& token, EVbOp& eOp)
    {
        // Gives the binding strength of a binary operator and stores its operation in eOp. For a
        // token that is no binary operator it returns -1 and leaves eOp untouched, so callers must
        // test the result before they use eOp.
        switch (token.eKind) {
        case EVbTok::Eq: eOp = EVbOp::Eq; return kPrecCompare;
        case EVbTok::Ne: eOp = EVbOp::Ne; return kPrecCompare;
        case EVbTok::Lt: eOp = EVbOp::Lt; return kPrecCompare;
        case EVbTok::Gt: eOp = EVbOp::Gt; return kPrecCompare;
        case EVbTok::Le: eOp = EVbOp::Le; return kPrecCompare;
        case EVbTok::Ge: eOp = EVbOp::Ge; return kPrecCompare;
        case EVbTok::Amp: eOp = EVbOp::Concat; return kPrecConcat;
        case EVbTok::Plus: eOp = EVbOp::Add; return kPrecAdd;
        case EVbTok::Minus: eOp = EVbOp::Sub; return kPrecAdd;
        case EVbTok::Backslash: eOp = EVbOp::IntDiv; return kPrecIntDiv;
        case EVbTok::Star: eOp = EVbOp::Mul; return kPrecMul;
        case EVbTok::Slash: eOp = EVbOp::Div; return kPrecMul;
        case EVbTok::Caret: eOp = EVbOp::Pow; return kPrecPow;
        case EVbTok::Ident:
            switch (token.eKeyword) {
            case kwIs: eOp = EVbOp::Is; return kPrecCompare;
            case kwMod: eOp = EVbOp::Mod; return kPrecMod;
            case kwAnd: eOp = EVbOp::And; return kPrecAnd;
            case kwOr: eOp = EVbOp::Or; return kPrecOr;
            case kwXor: eOp = EVbOp::Xor; return kPrecXor;
            case kwEqv: eOp = EVbOp::Eqv; return kPrecEqv;
            case kwImp: eOp = EVbOp::Imp; return kPrecImp;
            default: return -1;
            }
        default: return -1;
        }
    }

    // Reads an operand and then the operators that bind at least as tightly as nMinPrec; 0 takes a
    // whole expression. In 1 + 2 * 3 the right side of "+" is read with a minimum of 10, and "*"
    // at 12 passes, so 2 * 3 becomes that right side.
    std::unique_ptr<SVbExpr> ParseExpr(int nMinPrec)
    {
        CDepth depth(*this);
        return ContinueExpr(ParseUnary(), nMinPrec);
    }

    // The binary operators after an operand already parsed (also used when a call statement's first
    // argument turns out to start with a parenthesised operand).
    std::unique_ptr<SVbExpr> ContinueExpr(std::unique_ptr<SVbExpr> pLeft, int nMinPrec)
    {
        // Each round makes the tree built so far the left child of the next operator. An operator
        // that binds too weakly stays unread for the caller further up, which compares it with its
        // own minimum.
        for (;;) {
            EVbOp eOp = EVbOp::None;
            const int nPrec = BinaryPrecedence(Tok(), eOp);
            if (nPrec < 0 || nPrec < nMinPrec) return pLeft;
            const SVbToken& at = Tok();
            Advance();
            auto p = MakeExpr(EVbExpr::Binary, at);
            p->eOp = eOp;
            p->pLeft = std::move(pLeft);
            // Asking for one more than the operator's own strength makes equal operators group to
            // the left. In 10 - 4 - 3 the right side is read with a minimum of 10, stops at the
            // second minus (9), and the loop then forms (10 - 4) - 3 = 3. Powers group the same
            // way: 2 ^ 3 ^ 2 is 8 ^ 2.
            p->pRight = ParseExpr(nPrec + 1);
            CheckTreeDepth(*p);
            pLeft = std::move(p);
        }
    }

    std::unique_ptr<SVbExpr> ParseUnary()
    {
        CDepth depth(*this);
        const SVbToken& at = Tok();
        EVbOp eOp = EVbOp::None;
        int nPrec = 0;
        // The minimum for the operand settles what the prefix covers. Not reads with 7, so "Not a
        // = b" negates the comparison but stops before And. A sign reads with 13, so -2 ^ 2 is -(2
        // ^ 2), while -a * b is (-a) * b.
        if (IsKw(kwNot)) eOp = EVbOp::Not, nPrec = kPrecNot + 1;
        else if (at.eKind == EVbTok::Minus) eOp = EVbOp::Neg, nPrec = kPrecNeg;
        else if (at.eKind == EVbTok::Plus) eOp = EVbOp::Plus, nPrec = kPrecNeg;
        if (eOp == EVbOp::None) return ParsePostfix(ParsePrimary());
        Advance();
        auto p = MakeExpr(EVbExpr::Unary, at);
        p->eOp = eOp;
        p->pLeft = ParseExpr(nPrec);
        // A signed literal is still a literal.
        p->bHard = eOp != EVbOp::Not && p->pLeft->bHard && p->pLeft->eKind == EVbExpr::Literal;
        CheckTreeDepth(*p);
        return p;
    }

    std::unique_ptr<SVbExpr> ParsePrimary()
    {
        const SVbToken& at = Tok();
        // Builds the node and steps over its token. The bHard flag marks what the comparison rules
        // treat as a literal: numbers, dates, strings, True and False are hard, while Empty, Null
        // and Nothing are not.
        auto Literal = [&](CVbValue value, bool bHard) {
            auto p = MakeExpr(EVbExpr::Literal, at);
            p->value = std::move(value);
            p->bHard = bHard;
            Advance();
            return p;
        };
        switch (at.eKind) {
        case EVbTok::Number:
        case EVbTok::Date: return Literal(at.value, true);
        case EVbTok::String: return Literal(CVbValue::String(at.strText), true);
        case EVbTok::LParen: {
            Advance();
            auto p = ParseExpr(0);
            Expect(EVbTok::RParen, VBE_EXPECTED_RPAREN);
            // Parentheses leave no node of their own, only this flag on the inner one. The tree
            // shape already holds the grouping, but a call needs to know that an argument was
            // written in parentheses, because it is then passed by value.
            p->bParenthesized = true;
            return p;
        }
        case EVbTok::Ident:
            switch (at.eKeyword) {
            case kwNone: {
                auto p = MakeName(at.strText, at);
                Advance();
                return p;
            }
            case kwTrue: return Literal(CVbValue::Bool(true), true);
            case kwFalse: return Literal(CVbValue::Bool(false), true);
            case kwEmpty: return Literal(CVbValue(), false);
            case kwNull: return Literal(CVbValue::Null(), false);
            case kwNothing: return Literal(CVbValue::Object(nullptr), false);
            case kwNew:
            case kwMe: Fail(VBE_NOT_SUPPORTED_STATEMENT);
            default: Fail(VBE_EXPECTED_EXPRESSION);
            }
        default: Fail(VBE_EXPECTED_EXPRESSION);
        }
    }

    // Folds suffixes from left to right, each one wrapping what came before: a.b(1).c becomes
    // Member c of a Call on Member b of a. Indexing an array and calling a procedure look the same
    // here, and both become Call nodes.
    std::unique_ptr<SVbExpr> ParsePostfix(std::unique_ptr<SVbExpr> p)
    {
        for (;;) {
            const SVbToken& at = Tok();
            if (at.eKind == EVbTok::LParen) {
                // A literal can be neither called nor indexed, so the parenthesis is left unread
                // for the caller to accept or reject.
                if (p->eKind == EVbExpr::Literal) return p;
                Advance();
                auto pCall = MakeExpr(EVbExpr::Call, at);
                // The call takes the position of the expression it applies to, so an error points
                // at the start of the name and not at the parenthesis.
                pCall->nLine = p->nLine;
                pCall->nColumn = p->nColumn;
                pCall->pLeft = std::move(p);
                pCall->args = ParseArgs(EVbTok::RParen);
                Expect(EVbTok::RParen, VBE_EXPECTED_RPAREN);
                CheckTreeDepth(*pCall);
                p = std::move(pCall);
            } else if (at.eKind == EVbTok::Dot && p->eKind != EVbExpr::Literal) {
                Advance();
                // Any identifier token will do, reserved words included, because a word after the
                // dot can't start a statement. ExpectName would refuse such member names.
                if (Tok().eKind != EVbTok::Ident) Fail(VBE_EXPECTED_IDENTIFIER);
                auto pMember = MakeExpr(EVbExpr::Member, Tok());
                pMember->strName = Tok().strText;
                pMember->strKey = KeyOf(pMember->strName);
                pMember->pLeft = std::move(p);
                Advance();
                CheckTreeDepth(*pMember);
                p = std::move(pMember);
            } else {
                return p;
            }
        }
    }

    // Arguments up to (not including) the closing token; empty positions become Missing.
    std::vector<std::unique_ptr<SVbExpr>> ParseArgs(EVbTok eClose)
    {
        // "F()" gives no arguments at all, "F(a,,b)" gives three with Missing in the middle, and
        // "F(a,)" gives two, the last one Missing. The empty list therefore has to be caught
        // before the loop, which adds an entry on each pass.
        std::vector<std::unique_ptr<SVbExpr>> args;
        if (Tok().eKind == eClose) return args;
        for (;;) {
            if (Tok().eKind == EVbTok::Comma || Tok().eKind == eClose) args.push_back(MakeExpr(EVbExpr::Missing, Tok()));
            else args.push_back(ParseExpr(0));
            if (!Accept(EVbTok::Comma)) return args;
        }
    }

    // ----- statements -----
    bool AtBlockEnd() const
    {
        // EVbTok::End is the end of input, while kwEnd is the word that opens "End If" and the
        // like. Neither is consumed: the statement that opened the block checks that the closing
        // word is the right one.
        if (Tok().eKind == EVbTok::End) return true;
        switch (Tok().eKind == EVbTok::Ident ? Tok().eKeyword : kwNone) {
        case kwEnd:
        case kwElse:
        case kwElseIf:
        case kwLoop:
        case kwNext:
        case kwWend:
        case kwCase: return true;
        default: return false;
        }
    }

    // Reads statements until a closing word or the end of input and leaves that token to the
    // caller. Each statement must be followed by a line end or a colon, or by Else within a
    // single-line If.
    SVbBlock ParseBlock()
    {
        CDepth depth(*this);
        SVbBlock block;
        for (;;) {
            SkipSeparators();
            if (AtBlockEnd()) return block;
            ParseStatement(block);
            if (!AtStatementEnd()) Fail(VBE_EXPECTED_END_OF_STATEMENT);
        }
    }

    std::unique_ptr<SVbStmt> MakeStmt(EVbStmt eKind, const SVbToken& at)
    {
        auto p = std::make_unique<SVbStmt>();
        p->eKind = eKind;
        p->nLine = at.nLine;
        p->nColumn = at.nColumn;
        return p;
    }

    // Dispatches on the first word and appends to the block what it reads. Some statements append
    // nothing: procedures go to the program's list, Option Explicit sets a flag, and Stop is
    // dropped.
    void ParseStatement(SVbBlock& block)
    {
        CDepth depth(*this);
        const SVbToken& at = Tok();
        if (at.eKind != EVbTok::Ident) Fail(VBE_EXPECTED_STATEMENT);
        // Taken before the flag is set, so it is true for the very first statement only, the one
        // place where Option Explicit is allowed.
        const bool bFirst = !m_bAnyStatement;
        m_bAnyStatement = true;
        switch (at.eKeyword) {
        case kwNone: block.push_back(ParseAssignOrCall(false)); return;
        case kwCall:
            Advance();
            block.push_back(ParseAssignOrCall(true));
            return;
        case kwSet: {
            Advance();
            auto p = MakeStmt(EVbStmt::Set, at);
            p->p1 = ParseTarget();
            Expect(EVbTok::Eq, VBE_EXPECTED_EQUALS);
            p->p2 = ParseExpr(0);
            block.push_back(std::move(p));
            return;
        }
        case kwDim: Advance(); block.push_back(ParseDim(at)); return;
        case kwPublic:
        case kwPrivate:
            Advance();
            // The scope word itself isn't stored. A procedure or a constant is parsed as it would
            // be without it, and anything else is read as the name list of a Dim.
            if (IsKw(kwSub) || IsKw(kwFunction)) return ParseProc();
            if (IsKw(kwConst)) return ParseStatement(block);
            block.push_back(ParseDim(at));
            return;
        case kwReDim: Advance(); block.push_back(ParseReDim(at)); return;
        case kwConst: Advance(); block.push_back(ParseConst(at)); return;
        case kwErase: {
            Advance();
            auto p = MakeStmt(EVbStmt::Erase, at);
            do {
                SVbDecl decl;
                decl.pName = MakeName(ExpectName(), at);
                p->decls.push_back(std::move(decl));
            } while (Accept(EVbTok::Comma));
            block.push_back(std::move(p));
            return;
        }
        case kwIf: block.push_back(ParseIf()); return;
        case kwSelect: block.push_back(ParseSelect()); return;
        case kwFor: block.push_back(ParseFor()); return;
        case kwDo: block.push_back(ParseDo()); return;
        case kwWhile: block.push_back(ParseWhile()); return;
        case kwExit: block.push_back(ParseExit()); return;
        case kwOn: {
            Advance();
            ExpectKw(kwError, VBE_SYNTAX);
            if (AcceptKw(kwResume)) {
                ExpectKw(kwNext, VBE_SYNTAX);
                block.push_back(MakeStmt(EVbStmt::OnErrorResumeNext, at));
                return;
            }
            ExpectKw(kwGoTo, VBE_SYNTAX);
            // The target has to be the Integer literal 0; a label, another number or a 0 of
            // another numeric type is a syntax error.
            if (Tok().eKind != EVbTok::Number || Tok().value.Type() != VT_I2 || Tok().value.GetInteger() != 0)
                Fail(VBE_SYNTAX);
            Advance();
            block.push_back(MakeStmt(EVbStmt::OnErrorGoto0, at));
            return;
        }
        case kwOption:
            Advance();
            if (!bFirst) Fail(VBE_EXPECTED_STATEMENT);
            ExpectKw(kwExplicit, VBE_SYNTAX);
            m_prog.m_bOptionExplicit = true;
            return;
        case kwSub:
        case kwFunction: ParseProc(); return;
        case kwStop: Advance(); return;  // a breakpoint: no debugger here
        case kwClass:
        case kwWith:
        case kwProperty:
        case kwGoTo: Fail(VBE_NOT_SUPPORTED_STATEMENT);
        default: Fail(VBE_EXPECTED_STATEMENT);
        }
    }

    // A name with its member and index suffixes, as the left side of an assignment.
    std::unique_ptr<SVbExpr> ParseTarget()
    {
        const SVbToken& at = Tok();
        auto p = MakeName(ExpectName(), at);
        return ParsePostfix(std::move(p));
    }

    // Tells whether the token could carry on an expression whose first operand has already been
    // read.
    static bool StartsBinaryOperator(const SVbToken& token)
    {
        EVbOp eOp;
        return BinaryPrecedence(token, eOp) >= 0;
    }

    // Tells assignments from calls. The target is read first with all its suffixes, and a
    // following "=" makes an assignment unless Call came before it. What remains is a call with
    // its arguments in parentheses, without them, or with none. The resulting call statement holds
    // a Call node in p1, even for a bare "Foo".
    std::unique_ptr<SVbStmt> ParseAssignOrCall(bool bCallKeyword)
    {
        const SVbToken& at = Tok();
        std::unique_ptr<SVbExpr> pTarget = ParseTarget();
        if (!bCallKeyword && Tok().eKind == EVbTok::Eq) {
            Advance();
            auto p = MakeStmt(EVbStmt::Assign, at);
            p->p1 = std::move(pTarget);
            p->p2 = ParseExpr(0);
            return p;
        }
        auto p = MakeStmt(EVbStmt::Call, at);
        if (AtStatementEnd()) {
            // Foo(a) passes (a) by value; Foo(a, b) needs Call.
            if (pTarget->eKind == EVbExpr::Call && !bCallKeyword) {
                if (pTarget->args.size() > 1) Fail(VBE_CANNOT_USE_PARENS);
                for (auto& pArg : pTarget->args) pArg->bParenthesized = true;
            }
            // A bare name or member is wrapped in a Call without arguments, so that a call
            // statement has the same shape whether or not parentheses were written.
            if (pTarget->eKind != EVbExpr::Call) {
                auto pCall = MakeExpr(EVbExpr::Call, at);
                pCall->pLeft = std::move(pTarget);
                pTarget = std::move(pCall);
            }
            p->p1 = std::move(pTarget);
            return p;
        }
        if (bCallKeyword) Fail(VBE_EXPECTED_END_OF_STATEMENT);
        // Arguments without parentheses. "Foo (a) + 1, b" first read "(a)" as Foo's argument list.
        auto pCall = MakeExpr(EVbExpr::Call, at);
        std::unique_ptr<SVbExpr> pFirst;
        if (pTarget->eKind == EVbExpr::Call && pTarget->args.size() == 1 &&
            (Tok().eKind == EVbTok::Comma || StartsBinaryOperator(Tok())) && pTarget->args[0]->eKind != EVbExpr::Missing) {
            // In "Foo (a) + 1, b" the target came back as the call Foo(a). The argument is taken
            // out again, marked as parenthesised and handed to ContinueExpr, which makes it (a) +
            // 1; the target shrinks back to Foo, and b is read after the comma. In "Foo (a), b"
            // ContinueExpr meets the comma and returns (a) unchanged.
            pFirst = std::move(pTarget->args[0]);
            pFirst->bParenthesized = true;
            pTarget = std::move(pTarget->pLeft);
            pFirst = ContinueExpr(std::move(pFirst), 0);
        }
        pCall->pLeft = std::move(pTarget);
        if (pFirst) {
            pCall->args.push_back(std::move(pFirst));
            if (Accept(EVbTok::Comma)) {
                auto rest = ParseArgsToEnd();
                for (auto& pArg : rest) pCall->args.push_back(std::move(pArg));
            }
        } else {
            pCall->args = ParseArgsToEnd();
        }
        CheckTreeDepth(*pCall);
        p->p1 = std::move(pCall);
        return p;
    }

    // The form of ParseArgs for calls without parentheses: the list is closed by the statement's
    // end and not by a token. "Foo a,,b" gives three arguments with Missing in the middle, and a
    // trailing comma adds a Missing at the end.
    std::vector<std::unique_ptr<SVbExpr>> ParseArgsToEnd()
    {
        std::vector<std::unique_ptr<SVbExpr>> args;
        for (;;) {
            if (Tok().eKind == EVbTok::Comma || AtStatementEnd()) args.push_back(MakeExpr(EVbExpr::Missing, Tok()));
            else args.push_back(ParseExpr(0));
            if (!Accept(EVbTok::Comma)) return args;
        }
    }

    // Enters a name in the scope being parsed and fails if that scope already has it. Within a
    // procedure the name gets the next free slot, its index in arrLocals, and may hide a global
    // one. At global level variables, constants and procedures share one set of names. pDecl is
    // null for parameters, which have no declaration statement.
    void Declare(const CString& strName, const SVbDecl* pDecl)
    {
        const std::u16string key = KeyOf(strName);
        if (m_pProc) {
            if (m_locals.count(key)) Fail(VBE_NAME_REDEFINED);
            m_locals[key] = static_cast<int>(m_pProc->arrLocals.size());
            m_pProc->arrLocals.push_back(key);
            if (pDecl) m_pProc->arrLocalDecls.push_back(pDecl);
            return;
        }
        if (!m_globalNames.insert(key).second) Fail(VBE_NAME_REDEFINED);
        if (pDecl) m_prog.m_arrGlobalDecls.push_back(pDecl);
    }

    std::unique_ptr<SVbStmt> ParseDim(const SVbToken& at)
    {
        auto p = MakeStmt(EVbStmt::Dim, at);
        do {
            SVbDecl decl;
            const SVbToken& nameAt = Tok();
            decl.pName = MakeName(ExpectName(), nameAt);
            if (Accept(EVbTok::LParen)) {
                // An array with no bounds, as in "Dim a()", keeps arrBounds empty, which sets it
                // apart from one of fixed size. Bounds must be whole-number literals here; bounds
                // that are computed belong to ReDim.
                decl.bArray = true;
                if (!Accept(EVbTok::RParen)) {
                    do {
                        if (Tok().eKind != EVbTok::Number || Tok().value.Type() == VT_R8)
                            Fail(VBE_EXPECTED_INTEGER_CONSTANT);
                        decl.arrBounds.push_back(Tok().value.Type() == VT_I2 ? Tok().value.GetInteger()
                                                                             : Tok().value.GetLong());
                        Advance();
                    } while (Accept(EVbTok::Comma));
                    if (decl.arrBounds.size() > 60) Fail(VBE_SYNTAX);
                    Expect(EVbTok::RParen, VBE_EXPECTED_RPAREN);
                }
            }
            p->decls.push_back(std::move(decl));
        } while (Accept(EVbTok::Comma));
        // Declare stores the address of each entry, so this waits until the list is complete: a
        // push_back could move the entries and leave those pointers dangling. Later moves of the
        // statement's unique_ptr do no harm, but the list must not grow or shrink after this.
        for (const SVbDecl& decl : p->decls) Declare(decl.pName->strName, &decl);
        return p;
    }

    std::unique_ptr<SVbStmt> ParseReDim(const SVbToken& at)
    {
        // The bounds are full expressions, evaluated at run time. The names are not passed to
        // Declare, so a ReDim gives a name no local slot and can't clash with an earlier Dim.
        auto p = MakeStmt(EVbStmt::ReDim, at);
        p->bPreserve = AcceptKw(kwPreserve);
        do {
            SVbDecl decl;
            const SVbToken& nameAt = Tok();
            decl.pName = MakeName(ExpectName(), nameAt);
            Expect(EVbTok::LParen, VBE_EXPECTED_LPAREN);
            do {
                decl.arrDims.push_back(ParseExpr(0));
            } while (Accept(EVbTok::Comma));
            if (decl.arrDims.size() > 60) Fail(VBE_SYNTAX);
            Expect(EVbTok::RParen, VBE_EXPECTED_RPAREN);
            p->decls.push_back(std::move(decl));
        } while (Accept(EVbTok::Comma));
        return p;
    }

    // The value is settled while parsing: one literal with any number of signs before it, and no
    // general expression. It is kept in the declaration itself.
    std::unique_ptr<SVbStmt> ParseConst(const SVbToken& at)
    {
        auto p = MakeStmt(EVbStmt::Const, at);
        do {
            SVbDecl decl;
            decl.bConst = true;
            const SVbToken& nameAt = Tok();
            decl.pName = MakeName(ExpectName(), nameAt);
            Expect(EVbTok::Eq, VBE_EXPECTED_EQUALS);
            bool bNegative = false;
            while (Tok().eKind == EVbTok::Minus || Tok().eKind == EVbTok::Plus) {
                // Each minus flips the sign and a plus changes nothing, so "- -5" gives 5.
                bNegative ^= Tok().eKind == EVbTok::Minus;
                Advance();
            }
            const SVbToken& value = Tok();
            if (value.eKind == EVbTok::Number || value.eKind == EVbTok::Date) decl.constValue = value.value;
            else if (value.eKind == EVbTok::String && !bNegative) decl.constValue = CVbValue::String(value.strText);
            else if (IsKw(kwTrue) || IsKw(kwFalse)) decl.constValue = CVbValue::Bool(IsKw(kwTrue));
            else if (IsKw(kwEmpty) && !bNegative) decl.constValue = CVbValue();
            else if (IsKw(kwNull) && !bNegative) decl.constValue = CVbValue::Null();
            else if (IsKw(kwNothing) && !bNegative) decl.constValue = CVbValue::Object(nullptr);
            else Fail(VBE_EXPECTED_LITERAL);
            if (bNegative) {
                const CVbValue& v = decl.constValue;
                // An Integer of -32768 has no positive counterpart in 16 bits, so it widens to the
                // Long 32768; other Integers keep their type. Further down, a negated Boolean
                // becomes an Integer: True counts as -1, so -True is 1 and -False is 0.
                if (v.Type() == VT_I2) decl.constValue = v.GetInteger() == -32768 ? CVbValue::Long(32768) : CVbValue::Integer(static_cast<SHORT>(-v.GetInteger()));
                else if (v.Type() == VT_I4) decl.constValue = CVbValue::Long(-v.GetLong());
                else if (v.Type() == VT_R8) decl.constValue = CVbValue::Double(-v.GetDouble());
                else if (v.Type() == VT_DATE) decl.constValue = CVbValue::Date(-v.GetDate());
                else if (v.Type() == VT_BOOL) decl.constValue = CVbValue::Integer(v.GetBool() ? 1 : 0);
            }
            Advance();
            p->decls.push_back(std::move(decl));
        } while (Accept(EVbTok::Comma));
        // As in ParseDim, the addresses are taken only when the list has its final size.
        for (const SVbDecl& decl : p->decls) Declare(decl.pName->strName, &decl);
        return p;
    }

    // The statements of a single-line If branch, up to Else or the line end.
    SVbBlock ParseSingleLineStatements()
    {
        // The counter makes Else a statement end for as long as the branch is read. It counts and
        // doesn't just switch, since single-line Ifs nest: in "If a Then If b Then x Else y" the
        // inner one takes the Else, and the outer one must still be active afterwards.
        SVbBlock block;
        ++m_nSingleLineIf;
        for (;;) {
            ParseStatement(block);
            if (!AtStatementEnd()) Fail(VBE_EXPECTED_END_OF_STATEMENT);
            if (Tok().eKind != EVbTok::Colon) break;
            // Colons may end the line or come before Else, so after skipping them the loop looks
            // for both before it asks for another statement.
            while (Accept(EVbTok::Colon)) {
            }
            if (Tok().eKind == EVbTok::NewLine || Tok().eKind == EVbTok::End || IsKw(kwElse)) break;
        }
        --m_nSingleLineIf;
        return block;
    }

    // Whatever follows Then on the same line selects the single-line form, which has no End If. In
    // both forms blocks[i] belongs to conditions[i], and one block more than there are conditions
    // is the Else branch.
    std::unique_ptr<SVbStmt> ParseIf()
    {
        const SVbToken& at = Tok();
        Advance();
        auto p = MakeStmt(EVbStmt::If, at);
        p->conditions.push_back(ParseExpr(0));
        ExpectKw(kwThen, VBE_EXPECTED_THEN);
        if (Tok().eKind != EVbTok::NewLine && Tok().eKind != EVbTok::End) {
            p->blocks.push_back(ParseSingleLineStatements());
            if (AcceptKw(kwElse)) p->blocks.push_back(ParseSingleLineStatements());
            return p;
        }
        // A block If cannot start inside a single-line one.
        if (m_nSingleLineIf > 0) Fail(VBE_SYNTAX);
        p->blocks.push_back(ParseBlock());
        for (;;) {
            if (AcceptKw(kwElseIf)) {
                p->conditions.push_back(ParseExpr(0));
                ExpectKw(kwThen, VBE_EXPECTED_THEN);
                p->blocks.push_back(ParseBlock());
            } else if (AcceptKw(kwElse)) {
                // Else must be the last branch: a following ElseIf or second Else is left unread
                // by ParseBlock, and ExpectEnd then rejects it.
                p->blocks.push_back(ParseBlock());
                ExpectEnd(kwIf, VBE_EXPECTED_IF);
                return p;
            } else {
                ExpectEnd(kwIf, VBE_EXPECTED_IF);
                return p;
            }
        }
    }

    void ExpectEnd(EVbKeyword kw, LONG nError)
    {
        ExpectKw(kwEnd, VBE_EXPECTED_END);
        ExpectKw(kw, nError);
    }

    // Reads the tested value and then the cases in source order. Case Else is stored as a case
    // with an empty test list, and since no case may follow it, it is the last one.
    std::unique_ptr<SVbStmt> ParseSelect()
    {
        const SVbToken& at = Tok();
        Advance();
        ExpectKw(kwCase, VBE_EXPECTED_CASE);
        auto p = MakeStmt(EVbStmt::Select, at);
        p->p1 = ParseExpr(0);
        SkipSeparators();
        bool bElse = false;
        while (AcceptKw(kwCase)) {
            if (bElse) Fail(VBE_EXPECTED_END);
            SVbCase selectCase;
            if (AcceptKw(kwElse)) {
                bElse = true;
            } else {
                do {
                    SVbCaseTest test;
                    if (AcceptKw(kwIs)) {
                        EVbOp eOp = EVbOp::None;
                        // After "Case Is" only the six value comparisons fit. The object operator
                        // Is has the same precedence, so it has to be excluded by name.
                        if (BinaryPrecedence(Tok(), eOp) != kPrecCompare || eOp == EVbOp::Is) Fail(VBE_SYNTAX);
                        Advance();
                        test.eOp = eOp;
                        // Reading above comparison strength makes the value of "Case Is > a + 1"
                        // the whole sum, but stops before a second comparison or an And.
                        test.pValue = ParseExpr(kPrecCompare + 1);
                    } else {
                        test.pValue = ParseExpr(0);
                        // "Case 1 To 5" sets pTo as the upper end; without To it stays null and
                        // the test is for a single value. The first expression ends at To by
                        // itself, since To is no operator.
                        if (AcceptKw(kwTo)) test.pTo = ParseExpr(0);
                    }
                    selectCase.tests.push_back(std::move(test));
                } while (Accept(EVbTok::Comma));
            }
            selectCase.body = ParseBlock();
            p->cases.push_back(std::move(selectCase));
        }
        ExpectEnd(kwSelect, VBE_EXPECTED_SELECT);
        return p;
    }

    // For Each keeps the variable in p1 and the collection in p2. The counting form keeps the
    // counter in p1, the start in p2, the limit in p3 and the step in p4, which stays null when no
    // Step is written.
    std::unique_ptr<SVbStmt> ParseFor()
    {
        const SVbToken& at = Tok();
        Advance();
        if (AcceptKw(kwEach)) {
            auto p = MakeStmt(EVbStmt::ForEach, at);
            const SVbToken& nameAt = Tok();
            p->p1 = MakeName(ExpectName(), nameAt);
            ExpectKw(kwIn, VBE_EXPECTED_IN);
            p->p2 = ParseExpr(0);
            // Both kinds of For raise the same counter, so Exit For is legal in either. It is
            // lowered again before Next is read.
            ++m_nForDepth;
            p->blocks.push_back(ParseBlock());
            --m_nForDepth;
            ExpectNext();
            return p;
        }
        auto p = MakeStmt(EVbStmt::For, at);
        const SVbToken& nameAt = Tok();
        if (nameAt.eKind != EVbTok::Ident || nameAt.eKeyword != kwNone) Fail(VBE_INVALID_FOR_VARIABLE);
        p->p1 = MakeName(ExpectName(), nameAt);
        Expect(EVbTok::Eq, VBE_EXPECTED_EQUALS);
        p->p2 = ParseExpr(0);
        ExpectKw(kwTo, VBE_EXPECTED_TO);
        p->p3 = ParseExpr(0);
        if (AcceptKw(kwStep)) p->p4 = ParseExpr(0);
        ++m_nForDepth;
        p->blocks.push_back(ParseBlock());
        --m_nForDepth;
        ExpectNext();
        return p;
    }

    void ExpectNext()
    {
        ExpectKw(kwNext, VBE_EXPECTED_NEXT);
        // "Next i" names the counter; nothing checks it.
        if (Tok().eKind == EVbTok::Ident && Tok().eKeyword == kwNone && !AtStatementEnd()) Advance();
    }

    // The condition may stand after Do or after Loop, but not at both. bTestAtTop says which, and
    // bUntil says that the loop ends when the condition turns true. With no condition p1 stays
    // null, and the loop then has no test of its own.
    std::unique_ptr<SVbStmt> ParseDo()
    {
        const SVbToken& at = Tok();
        Advance();
        auto p = MakeStmt(EVbStmt::Do, at);
        if (IsKw(kwWhile) || IsKw(kwUntil)) {
            p->bTestAtTop = true;
            p->bUntil = IsKw(kwUntil);
            Advance();
            p->p1 = ParseExpr(0);
        } else if (!AtStatementEnd()) {
            Fail(VBE_EXPECTED_WHILE_UNTIL_EOS);
        }
        ++m_nDoDepth;
        p->blocks.push_back(ParseBlock());
        --m_nDoDepth;
        ExpectKw(kwLoop, VBE_EXPECTED_LOOP);
        if (IsKw(kwWhile) || IsKw(kwUntil)) {
            if (p->bTestAtTop) Fail(VBE_EXPECTED_END_OF_STATEMENT);
            p->bUntil = IsKw(kwUntil);
            Advance();
            p->p1 = ParseExpr(0);
        }
        return p;
    }

    // Leaves the Do counter alone, so Exit Do within While is legal only if a Do loop encloses it.
    std::unique_ptr<SVbStmt> ParseWhile()
    {
        const SVbToken& at = Tok();
        Advance();
        auto p = MakeStmt(EVbStmt::While, at);
        p->p1 = ParseExpr(0);
        p->blocks.push_back(ParseBlock());
        ExpectKw(kwWend, VBE_EXPECTED_WEND);
        return p;
    }

    // Exit is legal only inside the construct it names. Loops of each kind are counted separately,
    // so Exit Do from a For nested in a Do is accepted. Any word other than the four leaves bValid
    // false and fails the same way.
    std::unique_ptr<SVbStmt> ParseExit()
    {
        const SVbToken& at = Tok();
        Advance();
        auto p = MakeStmt(EVbStmt::Exit, at);
        bool bValid = false;
        if (IsKw(kwDo)) p->eExit = EVbExit::Do, bValid = m_nDoDepth > 0;
        else if (IsKw(kwFor)) p->eExit = EVbExit::For, bValid = m_nForDepth > 0;
        else if (IsKw(kwSub)) p->eExit = EVbExit::Sub, bValid = m_pProc && !m_pProc->bFunction;
        else if (IsKw(kwFunction)) p->eExit = EVbExit::Function, bValid = m_pProc && m_pProc->bFunction;
        if (!bValid) Fail(VBE_INVALID_EXIT);
        Advance();
        return p;
    }

    void ParseProc()
    {
        // Procedures are allowed at the top level only. There the depth is 2, one for ParseBlock
        // and one for ParseStatement; within a block If or a loop it is already 4. A single-line
        // If reaches just 3, as its branches skip ParseBlock, so it needs its own test. It follows
        // that no loop is open when a body starts, and the loop counters are 0 without being
        // reset. New CDepth guards on this path would shift the limit.
        if (m_pProc || m_nDepth > 3 || m_nSingleLineIf > 0) Fail(VBE_EXPECTED_STATEMENT);
        const bool bFunction = IsKw(kwFunction);
        Advance();
        auto pProc = std::make_unique<SVbProc>();
        pProc->bFunction = bFunction;
        pProc->nLine = Tok().nLine;
        pProc->strName = ExpectName();
        pProc->strKey = KeyOf(pProc->strName);
        pProc->pProgram = &m_prog;
        if (!m_globalNames.insert(pProc->strKey).second) Fail(VBE_NAME_REDEFINED);
        // From here to the reset at the end, Declare adds names to this procedure and ParseExit
        // checks against it. The table of locals is reused, so the names of the previous procedure
        // are cleared first.
        m_pProc = pProc.get();
        m_locals.clear();
        if (Accept(EVbTok::LParen)) {
            if (!Accept(EVbTok::RParen)) {
                do {
                    bool bByVal = false;
                    if (AcceptKw(kwByVal)) bByVal = true;
                    else AcceptKw(kwByRef);
                    Declare(ExpectName(), nullptr);
                    pProc->arrByVal.push_back(bByVal);
                    // "a()" marks an array parameter; it changes nothing.
                    if (Accept(EVbTok::LParen)) Expect(EVbTok::RParen, VBE_EXPECTED_RPAREN);
                } while (Accept(EVbTok::Comma));
                Expect(EVbTok::RParen, VBE_EXPECTED_RPAREN);
            }
        }
        // Slots are laid out as parameters, then the function result, then declared locals. For
        // Function F(a, b) with Dim c, a and b take 0 and 1, nParams and nResult are both 2, and c
        // takes 3. The count must be taken before the result slot is added.
        pProc->nParams = static_cast<int>(pProc->arrLocals.size());
        if (bFunction) {
            pProc->nResult = static_cast<int>(pProc->arrLocals.size());
            if (m_locals.count(pProc->strKey)) Fail(VBE_NAME_REDEFINED);
            // The function's own name becomes a local, so assigning to it in the body writes the
            // result slot. A parameter with that name is refused just above, and a Dim of it fails
            // in Declare.
            m_locals[pProc->strKey] = pProc->nResult;
            pProc->arrLocals.push_back(pProc->strKey);
        }
        if (!AtStatementEnd()) Fail(VBE_EXPECTED_END_OF_STATEMENT);
        pProc->body = ParseBlock();
        ExpectEnd(bFunction ? kwFunction : kwSub, bFunction ? VBE_EXPECTED_FUNCTION : VBE_EXPECTED_SUB);
        // Binding waits for the whole body because a Dim counts for the entire procedure: a use
        // above its declaration gets the same slot.
        Bind(pProc->body, &m_locals);
        // One flag per slot, so it can be sized only after the body has added its last local. Each
        // key looked up below is present, since Declare entered it together with the declaration.
        pProc->arrConst.assign(pProc->arrLocals.size(), false);
        for (const SVbDecl* pDecl : pProc->arrLocalDecls)
            if (pDecl->bConst) pProc->arrConst[static_cast<size_t>(m_locals[pDecl->pName->strKey])] = true;
        m_pProc = nullptr;
        m_prog.m_arrProcs.push_back(std::move(pProc));
    }

    // ----- binding: local slots and the impure flag -----
    void BindExpr(SVbExpr& expr, const Locals* pLocals)
    {
        // Children are bound first, because a node's flag depends on theirs. With a local array a
        // and a local i, a(i) is not impure; if i is global, the argument makes the whole call
        // impure. Members always count as impure, and so does a call on anything but a local name.
        bool bImpure = false;
        if (expr.pLeft) BindExpr(*expr.pLeft, pLocals), bImpure |= expr.pLeft->bImpure;
        if (expr.pRight) BindExpr(*expr.pRight, pLocals), bImpure |= expr.pRight->bImpure;
        for (auto& pArg : expr.args) BindExpr(*pArg, pLocals), bImpure |= pArg->bImpure;
        switch (expr.eKind) {
        case EVbExpr::Name:
            if (pLocals) {
                // A name not found among the locals keeps its negative slot, which marks it as
                // global. Member names are never looked up here, so obj.x doesn't bind to a local
                // x.
                const auto it = pLocals->find(expr.strKey);
                if (it != pLocals->end()) expr.nLocal = it->second;
            }
            // A global name may be a procedure, so reading it may run code.
            bImpure = expr.nLocal < 0;
            break;
        case EVbExpr::Member: bImpure = true; break;
        case EVbExpr::Call: bImpure |= expr.pLeft->eKind != EVbExpr::Name || expr.pLeft->nLocal < 0; break;
        default: break;
        }
        expr.bImpure = bImpure;
    }

    void BindOpt(std::unique_ptr<SVbExpr>& p, const Locals* pLocals)
    {
        if (p) BindExpr(*p, pLocals);
    }

    // Visits each place where a statement can hold an expression or an inner block. A new
    // expression field in SVbStmt has to be added here too, or its names stay unbound and local
    // variables in it are taken for globals.
    void Bind(SVbBlock& block, const Locals* pLocals)
    {
        for (auto& pStmt : block) {
            SVbStmt& stmt = *pStmt;
            BindOpt(stmt.p1, pLocals);
            BindOpt(stmt.p2, pLocals);
            BindOpt(stmt.p3, pLocals);
            BindOpt(stmt.p4, pLocals);
            for (SVbDecl& decl : stmt.decls) {
                BindExpr(*decl.pName, pLocals);
                for (auto& pDim : decl.arrDims) BindExpr(*pDim, pLocals);
            }
            for (auto& pCondition : stmt.conditions) BindExpr(*pCondition, pLocals);
            for (SVbBlock& inner : stmt.blocks) Bind(inner, pLocals);
            for (SVbCase& selectCase : stmt.cases) {
                for (SVbCaseTest& test : selectCase.tests) {
                    BindOpt(test.pValue, pLocals);
                    BindOpt(test.pTo, pLocals);
                }
                Bind(selectCase.body, pLocals);
            }
        }
    }

    // The token list is fixed after construction, and m_i is the index of the current token.
    std::vector<SVbToken> m_t;
    size_t m_i = 0;
    CVbProgram& m_prog;
    // Null while global code is parsed. It points at an object that ParseProc owns until the
    // finished procedure moves into the program.
    SVbProc* m_pProc = nullptr;
    // Maps the keys of the current procedure's names to their slots, including parameters and the
    // function result.
    Locals m_locals;
    std::unordered_set<std::u16string> m_globalNames;
    int m_nDepth = 0;
    int m_nSingleLineIf = 0;
    int m_nDoDepth = 0;
    int m_nForDepth = 0;
    bool m_bAnyStatement = false;
};

// Copies the text before anything else, so that the line split here and the tokenizing in the
// callers both work on the program's own copy, which lives as long as the program. The program is
// on the heap, so its address holds when the pointer is returned.
std::unique_ptr<CVbProgram> MakeProgram(std::u16string_view source)
{
    auto pProgram = std::make_unique<CVbProgram>();
    pProgram->m_strSource = std::u16string(source);
    pProgram->m_arrLines = CVbLexer::SplitLines(pProgram->m_strSource);
    return pProgram;
}

}  // namespace

// On a compile error the exception leaves through here and the half-built program is freed with
// its unique_ptr, so a caller gets either a complete program or none.
std::unique_ptr<CVbProgram> CVbParser::ParseCode(std::u16string_view source)
{
    auto pProgram = MakeProgram(source);
    CParser parser(CVbLexer::Tokenize(pProgram->m_strSource), *pProgram);
    parser.ParseCode();
    return pProgram;
}

// Takes the same path for a lone expression. The result is in m_pExpression, and m_bExpression
// tells such a program from one made of statements.
std::unique_ptr<CVbProgram> CVbParser::ParseExpression(std::u16string_view source)
{
    auto pProgram = MakeProgram(source);
    pProgram->m_bExpression = true;
    CParser parser(CVbLexer::Tokenize(pProgram->m_strSource), *pProgram);
    parser.ParseExpressionOnly();
    return pProgram;
}
