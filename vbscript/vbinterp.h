// CVbInterpreter runs parsed VBScript: the global code of code blocks, the procedures they define and
// single expressions, over one global namespace shared by every block. It keeps each run within a time
// limit, a memory limit and a stack budget; breaking one ends the run with an error that On Error Resume
// Next cannot catch. A script reaches nothing outside the interpreter but the automation objects its
// host hands it (named items and the values of variables).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vbscript/vbast.h"
#include "vbscript/vberror.h"
#include "vbscript/vbvalue.h"

// What the interpreter asks of the engine that owns it.
class IVbHost {
public:
    // The object of a named item (null when there is none).
    virtual IDispatch* GetNamedItemObject(const CString& strName) = 0;
    // Whether the host offers a window for a script's user interface.
    virtual bool HasSiteWindow() = 0;

protected:
    ~IVbHost() = default;
};

struct SVbGlobal {
    enum EKind : BYTE { Variable, Const, Proc, Item };
    EKind eKind = Variable;
    CString strName;
    std::u16string strKey;
    CVbValue value;
    const SVbProc* pProc = nullptr;
    const CVbProgram* pOwner = nullptr;  // the code block that made it; null: made by the host
    bool bPersistentItem = false;
    bool bItemFetched = false;
    DISPID dispid = 0;
};

struct SVbFrame;
class CVbErrObject;

class CVbInterpreter {
public:
    static constexpr DWORD kDefaultTimeLimitMs = 10000;
    static constexpr size_t kDefaultMemoryLimit = 64u << 20;
    static constexpr size_t kStackBudget = 1u << 20;

    explicit CVbInterpreter(IVbHost& host);
    ~CVbInterpreter();
    CVbInterpreter(const CVbInterpreter&) = delete;
    CVbInterpreter& operator=(const CVbInterpreter&) = delete;

    // ----- limits and clocks -----
    void SetTimeLimit(DWORD dwMilliseconds) { m_nTimeLimitMs = dwMilliseconds ? dwMilliseconds : kDefaultTimeLimitMs; }
    void SetMemoryLimit(size_t nBytes) { m_nMemoryLimit = nBytes ? nBytes : kDefaultMemoryLimit; }
    void SetClock(std::function<ULONGLONG()> fnTicks, std::function<double()> fnNow);
    // From any thread: the running script fails with this exception (also when it is just starting).
    void Interrupt(const EXCEPINFO& excepinfo);
    bool IsRunning() const { return m_nRunDepth > 0; }

    // ----- the global namespace -----
    SVbGlobal* FindGlobal(const std::u16string& strKey);
    SVbGlobal* FindGlobal(DISPID dispid);
    // A variable of the host (survives every reset); an existing name is returned as it is.
    SVbGlobal* EnsureHostVariable(const CString& strName);
    void AddNamedItem(const CString& strName, bool bPersistent);
    // Procedures of the block become visible; false (nothing added) when a name is taken by another
    // block's procedure.
    bool AddProcedures(const CVbProgram& program);
    // Forgets what the block made (procedures, variables), and the non-persistent named items when
    // bItemsToo.
    void RemoveProgram(const CVbProgram& program);
    void RemoveNonPersistentItems();
    void Clear();

    // ----- running -----
    // Both throw CVbError with the failing position (and the line's text) filled in.
    void RunGlobalCode(const CVbProgram& program);
    CVbValue Evaluate(const CVbProgram& program);

    // ----- for the built-in functions -----
    double Now() const { return m_fnNow(); }
    ULONGLONG Ticks() const { return m_fnTicks(); }
    IVbHost& Host() { return m_host; }
    CVbValue ErrObject();
    float NextRandom(bool bRepeat, float fSeed);
    void Randomize(double dSeed);
    // The value behind an object in a value context: its default member.
    CVbValue Dereference(const CVbValue& v);

    // The Err object's state.
    struct SErrState {
        LONG nNumber = 0;
        CString strDescription;
        CString strSource;
    };
    SErrState& Err() { return m_err; }

private:
    friend class CVbErrObject;
    enum class EFlow : BYTE { Normal, ExitDo, ExitFor, ExitProc };
    struct SRunScope;
    struct SNameRef;

    EFlow ExecBlock(const SVbBlock& block);
    EFlow ExecStmt(const SVbStmt& stmt);
    EFlow ExecIf(const SVbStmt& stmt);
    EFlow ExecSelect(const SVbStmt& stmt);
    EFlow ExecFor(const SVbStmt& stmt);
    EFlow ExecForEach(const SVbStmt& stmt);
    EFlow ExecDo(const SVbStmt& stmt);
    void ExecReDim(const SVbStmt& stmt);
    void ExecErase(const SVbStmt& stmt);
    void ExecAssign(const SVbExpr& target, CVbValue value, bool bSet);
    void ExecCallStatement(const SVbExpr& call);
    bool Condition(const SVbExpr& expr, bool bOnErrorTrue);

    CVbValue Eval(const SVbExpr& expr);
    // A reference to the variable or element the expression names, else its value in tmp.
    const CVbValue& EvalRef(const SVbExpr& expr, CVbValue& tmp);
    CVbValue EvalName(const SVbExpr& expr);
    CVbValue EvalCall(const SVbExpr& expr, bool bWantResult);
    CVbValue EvalMember(const SVbExpr& expr, const std::vector<std::unique_ptr<SVbExpr>>* pArgs, WORD wFlags);
    CVbValue EvalBinary(const SVbExpr& expr);
    CVbValue CallProc(const SVbProc& proc, const std::vector<std::unique_ptr<SVbExpr>>& args, const CString& strName);
    CVbValue CallBuiltin(int nBuiltin, const std::vector<std::unique_ptr<SVbExpr>>& args);
    CVbValue Invoke(IDispatch* pDisp, const CString& strName, DISPID dispid, WORD wFlags, std::vector<_variant_t>& args,
                    const _variant_t* pPutValue);
    CVbValue InvokeByName(const CVbValue& object, const CString& strName, WORD wFlags,
                          const std::vector<std::unique_ptr<SVbExpr>>* pArgs, const _variant_t* pPutValue);
    std::vector<_variant_t> VariantArgs(const std::vector<std::unique_ptr<SVbExpr>>* pArgs);
    CVbValue Index(const CVbValue& array, const std::vector<std::unique_ptr<SVbExpr>>& args, const CString& strName);
    CVbValue* ElementRef(CVbValue& array, const std::vector<std::unique_ptr<SVbExpr>>& args, const CString& strName);
    std::vector<LONG> Bounds(const std::vector<std::unique_ptr<SVbExpr>>& dims);

    SNameRef Resolve(const SVbExpr& name, bool bCreate);
    CVbValue* VariableSlot(const SVbExpr& name, bool bForWrite);
    void Store(CVbValue& slot, CVbValue value, const CString& strName);
    SVbGlobal* AddGlobal(const CString& strName, SVbGlobal::EKind eKind, const CVbProgram* pOwner);
    void DeclareGlobals(const CVbProgram& program);
    void MakeDeclared(CVbValue& slot, const SVbDecl& decl);

    void Tick();
    void CheckLimits();
    void CheckStack();
    [[noreturn]] void Raise(LONG nNumber, const CString& strName = CString());
    void SetErr(const CVbError& error);
    void Locate(CVbError& error, const SVbStmt& stmt) const;

    IVbHost& m_host;
    std::unordered_map<std::u16string, std::unique_ptr<SVbGlobal>> m_globals;
    std::unordered_map<DISPID, SVbGlobal*> m_dispids;
    DISPID m_nNextDispid = 1;
    ULONGLONG m_nGeneration = 1;

    SVbFrame* m_pFrame = nullptr;
    int m_nRunDepth = 0;
    int m_nCallDepth = 0;
    const char* m_pStackTop = nullptr;
    DWORD m_nTimeLimitMs = kDefaultTimeLimitMs;
    size_t m_nMemoryLimit = kDefaultMemoryLimit;
    ULONGLONG m_nDeadline = 0;
    int m_nTicksToCheck = 0;
    SVbMemoryLimit m_memoryLimit;
    std::function<ULONGLONG()> m_fnTicks;
    std::function<double()> m_fnNow;

    std::atomic<bool> m_bInterrupted{false};
    std::mutex m_interruptLock;
    EXCEPINFO m_interruptInfo;

    SErrState m_err;
    std::unique_ptr<CVbErrObject> m_pErrObject;
    ULONG m_nRandom = 0x50000;
    float m_fLastRandom = 0;
};
