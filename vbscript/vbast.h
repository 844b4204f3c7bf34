// The parsed form of a VBScript code block: expressions, statements, procedures. A code block is parsed
// once and may run many times; what a run learns about a name (where it lives) is cached in the node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vbscript/vbvalue.h"

enum class EVbExpr : BYTE {
    Literal,
    Name,     // strName; a local slot when nLocal >= 0
    Member,   // pLeft.strName
    Call,     // pLeft(args): a call, an array index or a default member
    Unary,    // eOp pLeft
    Binary,   // pLeft eOp pRight
    Missing,  // an argument left out: f(, 1)
};

enum class EVbOp : BYTE {
    None, Neg, Plus, Not, Pow, Mul, Div, IntDiv, Mod, Add, Sub, Concat,
    Eq, Ne, Lt, Gt, Le, Ge, Is, And, Or, Xor, Eqv, Imp,
};

struct SVbGlobal;

struct SVbExpr {
    EVbExpr eKind = EVbExpr::Literal;
    EVbOp eOp = EVbOp::None;
    bool bHard = false;           // a literal: compared as its own type (the language's "hard" operands)
    bool bParenthesized = false;  // written in parentheses: passed by value
    bool bImpure = false;         // evaluating it may run code that changes variables
    int nLine = 0;
    int nColumn = 0;
    int nLocal = -1;
    int nDepth = 1;  // levels of the tree below and including this node
    CVbValue value;
    CString strName;
    std::u16string strKey;  // the name in lower case
    std::unique_ptr<SVbExpr> pLeft;
    std::unique_ptr<SVbExpr> pRight;
    std::vector<std::unique_ptr<SVbExpr>> args;
    // Where a global name was found, valid while the runtime's generation is nCacheGeneration.
    mutable SVbGlobal* pCachedGlobal = nullptr;
    mutable int nCachedBuiltin = -1;
    mutable ULONGLONG nCacheGeneration = 0;
};

enum class EVbStmt : BYTE {
    Nop, Dim, ReDim, Const, Erase, Assign, Set, Call, If, Select, For, ForEach, Do, While, Exit,
    OnErrorResumeNext, OnErrorGoto0,
};

enum class EVbExit : BYTE { Do, For, Sub, Function };

struct SVbStmt;
using SVbBlock = std::vector<std::unique_ptr<SVbStmt>>;

// One name of a Dim, ReDim, Const or Erase statement.
struct SVbDecl {
    std::unique_ptr<SVbExpr> pName;                 // a Name expression
    bool bArray = false;                            // Dim a() or Dim a(3)
    std::vector<LONG> arrBounds;                    // Dim a(3, 4)
    std::vector<std::unique_ptr<SVbExpr>> arrDims;  // ReDim a(n, m)
    bool bConst = false;
    CVbValue constValue;
};

struct SVbCaseTest {
    EVbOp eOp = EVbOp::Eq;  // Case Is < x: the operator; Case x: Eq
    std::unique_ptr<SVbExpr> pValue;
    std::unique_ptr<SVbExpr> pTo;  // Case a To b
};

struct SVbCase {
    std::vector<SVbCaseTest> tests;  // empty: Case Else
    SVbBlock body;
};

struct SVbStmt {
    EVbStmt eKind = EVbStmt::Nop;
    int nLine = 0;
    int nColumn = 0;
    // Assign/Set: target, value. Call: the call. For: counter, from, to, step. ForEach: variable,
    // group. Do/While: condition. Select: subject.
    std::unique_ptr<SVbExpr> p1, p2, p3, p4;
    std::vector<SVbDecl> decls;
    // If: the conditions and their blocks, then the Else block when there is one.
    std::vector<std::unique_ptr<SVbExpr>> conditions;
    std::vector<SVbBlock> blocks;
    std::vector<SVbCase> cases;
    bool bPreserve = false;
    bool bUntil = false;      // Do Until / Loop Until
    bool bTestAtTop = false;  // Do While ... Loop rather than Do ... Loop While
    EVbExit eExit = EVbExit::Do;
};

class CVbProgram;

struct SVbProc {
    CString strName;
    std::u16string strKey;
    bool bFunction = false;
    int nLine = 0;
    std::vector<std::u16string> arrLocals;  // parameters first, then the result (a Function), then the rest
    std::vector<bool> arrByVal;             // per parameter
    std::vector<const SVbDecl*> arrLocalDecls;  // Dim and Const declarations, made at entry
    std::vector<bool> arrConst;                 // per local: a Const
    int nParams = 0;
    int nResult = -1;
    SVbBlock body;
    const CVbProgram* pProgram = nullptr;
};

// A parsed code block with its text (for error lines).
class CVbProgram {
public:
    std::u16string m_strSource;
    std::vector<std::u16string_view> m_arrLines;
    bool m_bOptionExplicit = false;
    bool m_bExpression = false;
    SVbBlock m_global;
    std::vector<const SVbDecl*> m_arrGlobalDecls;  // Dim and Const at global level, made when the block runs
    std::vector<std::unique_ptr<SVbProc>> m_arrProcs;
    std::unique_ptr<SVbExpr> m_pExpression;

    std::u16string_view Line(int nLine) const
    {
        return nLine >= 0 && static_cast<size_t>(nLine) < m_arrLines.size() ? m_arrLines[static_cast<size_t>(nLine)]
                                                                             : std::u16string_view();
    }
};
