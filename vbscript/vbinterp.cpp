#include "vbscript/vbinterp.h"

#include <algorithm>
#include <cstring>

#include "platform/textcase.h"
#include "vbscript/vbbuiltins.h"
#include "vbscript/vbclock.h"
#include "vbscript/vbconvert.h"
#include "vbscript/vboperators.h"

struct SVbFrame {
    const SVbProc* pProc = nullptr;
    const CVbProgram* pProgram = nullptr;
    std::vector<CVbValue> storage;
    std::vector<CVbValue*> slots;
    std::unique_ptr<std::unordered_map<std::u16string, CVbValue>> pImplicit;
    bool bResumeNext = false;
    bool bExplicit = false;
    bool bExpression = false;
};

struct CVbInterpreter::SNameRef {
    enum EKind : BYTE { None, Slot, Global, Builtin } eKind = None;
    CVbValue* pSlot = nullptr;
    SVbGlobal* pGlobal = nullptr;
    int nBuiltin = -1;
    bool bConst = false;  // a local Const
};

namespace {

constexpr int kMaxCallDepth = 2000;
constexpr int kTicksPerClockRead = 64;

std::u16string KeyOf(const CString& strName)
{
    std::u16string key(strName.view());
    for (char16_t& ch : key) ch = ToLower16(ch);
    return key;
}

CVbError FatalError(LONG nNumber)
{
    CVbError error = VbRuntimeError(nNumber);
    error.bFatal = true;
    return error;
}

struct SFrameScope {
    SFrameScope(SVbFrame*& pCurrent, SVbFrame* pNew) : m_pCurrent(pCurrent), m_pSaved(pCurrent) { pCurrent = pNew; }
    ~SFrameScope() { m_pCurrent = m_pSaved; }
    SVbFrame*& m_pCurrent;
    SVbFrame* m_pSaved;
};

struct SArrayLocks {
    ~SArrayLocks()
    {
        for (CVbArray* pArray : m_arrLocked) pArray->Unlock();
    }
    std::vector<CVbArray*> m_arrLocked;
};

}  // namespace

// ----- the Err object -----

class CVbErrObject final : public IDispatch {
public:
    explicit CVbErrObject(CVbInterpreter& vm) : m_vm(vm) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceOf(static_cast<IDispatch*>(this), riid, {IID_IDispatch}, ppv);
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo) *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPCTSTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        static const char16_t* const kNames[] = {u"number",      u"description", u"source", u"helpfile",
                                                 u"helpcontext", u"clear",       u"raise"};
        if (cNames == 0 || !rgszNames || !rgDispId) return E_INVALIDARG;
        for (DISPID n = 0; n < static_cast<DISPID>(std::size(kNames)); ++n) {
            if (CompareNoCase16(rgszNames[0], kNames[n]) == 0) {
                rgDispId[0] = n;
                return S_OK;
            }
        }
        rgDispId[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD wFlags, DISPPARAMS* pdp, _variant_t* pResult, EXCEPINFO* pei,
                   UINT*) override
    {
        CVbInterpreter::SErrState& err = m_vm.Err();
        const UINT nArgs = pdp ? pdp->cArgs : 0;
        auto Arg = [&](UINT n) -> const _variant_t& { return pdp->rgvarg[nArgs - 1 - n]; };
        auto Given = [&](UINT n) { return n < nArgs && !(Arg(n).vt == VT_ERROR && Arg(n).scode == DISP_E_PARAMNOTFOUND); };
        if (wFlags & DISPATCH_PROPERTYPUT) {
            if (nArgs != 1 || id > 4) return DISP_E_MEMBERNOTFOUND;
            const CVbValue value = CVbValue::FromVariant(pdp->rgvarg[0]);
            try {
                if (id == 0) err.nNumber = VbToLong(value);
                else if (id == 1) err.strDescription = VbToString(value);
                else if (id == 2) err.strSource = VbToString(value);
            } catch (const CVbError&) {
                return DISP_E_TYPEMISMATCH;
            }
            return S_OK;
        }
        _variant_t result;
        switch (id) {
        case 0: result = _variant_t(static_cast<int32_t>(err.nNumber)); break;
        case 1: result = _variant_t(err.strDescription); break;
        case 2: result = _variant_t(err.strSource); break;
        case 3: result = _variant_t(CString()); break;
        case 4: result = _variant_t(static_cast<int32_t>(0)); break;
        case 5: err = CVbInterpreter::SErrState(); break;
        case 6: {
            if (!Given(0)) return DISP_E_BADPARAMCOUNT;
            LONG nNumber;
            CString strSource = VB_RUNTIME_SOURCE, strDescription;
            try {
                nNumber = VbToLong(CVbValue::FromVariant(Arg(0)));
                if (Given(1)) strSource = VbToString(CVbValue::FromVariant(Arg(1)));
                if (Given(2)) strDescription = VbToString(CVbValue::FromVariant(Arg(2)));
            } catch (const CVbError&) {
                return DISP_E_TYPEMISMATCH;
            }
            if (nNumber == 0) return E_INVALIDARG;
            if (strDescription.IsEmpty()) strDescription = VbErrorText(nNumber);
            if (strDescription.IsEmpty()) strDescription = u"Unknown runtime error";
            if (!pei) return VbErrorToHResult(nNumber);
            pei->wCode = 0;
            pei->scode = VbErrorToHResult(nNumber);
            pei->bstrSource = strSource;
            pei->bstrDescription = strDescription;
            return DISP_E_EXCEPTION;
        }
        default: return DISP_E_MEMBERNOTFOUND;
        }
        if (pResult) *pResult = result;
        return S_OK;
    }

private:
    CVbInterpreter& m_vm;
};

// ----- run scope: limits for the length of a run -----

struct CVbInterpreter::SRunScope {
    explicit SRunScope(CVbInterpreter& vm) : m_vm(vm)
    {
        if (m_vm.m_nRunDepth++ > 0) return;
        m_bOuter = true;
        m_vm.m_nDeadline = m_vm.m_fnTicks() + m_vm.m_nTimeLimitMs;
        m_vm.m_nTicksToCheck = 0;
        m_vm.m_memoryLimit.nBase = VbHeapBytes();
        m_vm.m_memoryLimit.nLimit = static_cast<LONGLONG>(m_vm.m_nMemoryLimit);
        m_pSavedLimit = VbSetMemoryLimit(&m_vm.m_memoryLimit);
        m_vm.m_pStackTop = static_cast<const char*>(__builtin_frame_address(0));
        m_vm.m_nCallDepth = 0;
    }
    ~SRunScope()
    {
        --m_vm.m_nRunDepth;
        if (!m_bOuter) return;
        VbSetMemoryLimit(m_pSavedLimit);
        // An interruption meant for this run does not carry over to the next.
        m_vm.m_bInterrupted.store(false);
    }
    CVbInterpreter& m_vm;
    bool m_bOuter = false;
    const SVbMemoryLimit* m_pSavedLimit = nullptr;
};

// ----- construction and the namespace -----

CVbInterpreter::CVbInterpreter(IVbHost& host)
    : m_host(host), m_fnTicks(VbTickCount), m_fnNow(VbLocalNow), m_pErrObject(std::make_unique<CVbErrObject>(*this))
{
}

CVbInterpreter::~CVbInterpreter() = default;

void CVbInterpreter::SetClock(std::function<ULONGLONG()> fnTicks, std::function<double()> fnNow)
{
    m_fnTicks = fnTicks ? std::move(fnTicks) : std::function<ULONGLONG()>(VbTickCount);
    m_fnNow = fnNow ? std::move(fnNow) : std::function<double()>(VbLocalNow);
}

void CVbInterpreter::Interrupt(const EXCEPINFO& excepinfo)
{
    {
        std::lock_guard<std::mutex> lock(m_interruptLock);
        m_interruptInfo = excepinfo;
    }
    m_bInterrupted.store(true);
}

SVbGlobal* CVbInterpreter::FindGlobal(const std::u16string& strKey)
{
    const auto it = m_globals.find(strKey);
    return it == m_globals.end() ? nullptr : it->second.get();
}

SVbGlobal* CVbInterpreter::FindGlobal(DISPID dispid)
{
    const auto it = m_dispids.find(dispid);
    return it == m_dispids.end() ? nullptr : it->second;
}

SVbGlobal* CVbInterpreter::AddGlobal(const CString& strName, SVbGlobal::EKind eKind, const CVbProgram* pOwner)
{
    auto pGlobal = std::make_unique<SVbGlobal>();
    pGlobal->eKind = eKind;
    pGlobal->strName = strName;
    pGlobal->strKey = KeyOf(strName);
    pGlobal->pOwner = pOwner;
    pGlobal->dispid = m_nNextDispid++;
    SVbGlobal* p = pGlobal.get();
    m_dispids[p->dispid] = p;
    m_globals[p->strKey] = std::move(pGlobal);
    ++m_nGeneration;
    return p;
}

SVbGlobal* CVbInterpreter::EnsureHostVariable(const CString& strName)
{
    if (SVbGlobal* p = FindGlobal(KeyOf(strName))) return p;
    return AddGlobal(strName, SVbGlobal::Variable, nullptr);
}

void CVbInterpreter::AddNamedItem(const CString& strName, bool bPersistent)
{
    SVbGlobal* p = FindGlobal(KeyOf(strName));
    if (p && p->eKind != SVbGlobal::Item) return;
    if (!p) p = AddGlobal(strName, SVbGlobal::Item, nullptr);
    p->bPersistentItem = bPersistent;
    p->bItemFetched = false;
}

bool CVbInterpreter::AddProcedures(const CVbProgram& program)
{
    for (const auto& pProc : program.m_arrProcs) {
        const SVbGlobal* p = FindGlobal(pProc->strKey);
        if (p && p->pOwner != &program) return false;
    }
    for (const auto& pProc : program.m_arrProcs) {
        SVbGlobal* p = FindGlobal(pProc->strKey);
        if (!p) p = AddGlobal(pProc->strName, SVbGlobal::Proc, &program);
        p->eKind = SVbGlobal::Proc;
        p->pProc = pProc.get();
    }
    return true;
}

void CVbInterpreter::RemoveProgram(const CVbProgram& program)
{
    for (auto it = m_globals.begin(); it != m_globals.end();) {
        if (it->second->pOwner == &program) {
            m_dispids.erase(it->second->dispid);
            it = m_globals.erase(it);
        } else {
            ++it;
        }
    }
    ++m_nGeneration;
}

void CVbInterpreter::RemoveNonPersistentItems()
{
    for (auto it = m_globals.begin(); it != m_globals.end();) {
        if (it->second->eKind == SVbGlobal::Item && !it->second->bPersistentItem) {
            m_dispids.erase(it->second->dispid);
            it = m_globals.erase(it);
        } else {
            if (it->second->eKind == SVbGlobal::Item) {
                it->second->bItemFetched = false;
                it->second->value = CVbValue();
            }
            ++it;
        }
    }
    ++m_nGeneration;
}

void CVbInterpreter::Clear()
{
    m_globals.clear();
    m_dispids.clear();
    m_err = SErrState();
    ++m_nGeneration;
}

CVbValue CVbInterpreter::ErrObject()
{
    return CVbValue::Object(m_pErrObject.get());
}

float CVbInterpreter::NextRandom(bool bRepeat, float fSeed)
{
    if (bRepeat) return m_fLastRandom;
    if (fSeed < 0) {
        // A negative argument restarts the sequence from that number.
        ULONG nBits;
        std::memcpy(&nBits, &fSeed, sizeof(nBits));
        m_nRandom = (nBits + (nBits >> 24)) & 0xFFFFFF;
    }
    m_nRandom = (m_nRandom * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    m_fLastRandom = static_cast<float>(m_nRandom) / 16777216.0f;
    return m_fLastRandom;
}

void CVbInterpreter::Randomize(double dSeed)
{
    ULONGLONG nBits;
    std::memcpy(&nBits, &dSeed, sizeof(nBits));
    const ULONG nHigh = static_cast<ULONG>(nBits >> 32);
    m_nRandom = (m_nRandom & 0xFF) | (((nHigh ^ (nHigh >> 16)) & 0xFFFF) << 8);
}

// ----- limits -----

void CVbInterpreter::Tick()
{
    if (m_bInterrupted.load(std::memory_order_relaxed)) {
        CVbError error;
        {
            std::lock_guard<std::mutex> lock(m_interruptLock);
            error.wCode = m_interruptInfo.wCode;
            error.nNumber = m_interruptInfo.wCode ? m_interruptInfo.wCode : VbHResultToError(m_interruptInfo.scode);
            error.strDescription = m_interruptInfo.bstrDescription;
            error.strSource = m_interruptInfo.bstrSource;
        }
        m_bInterrupted.store(false);
        error.bFatal = true;
        throw error;
    }
    if (VbOverMemoryLimit()) throw FatalError(VBE_OUT_OF_MEMORY);
    if (--m_nTicksToCheck > 0) return;
    m_nTicksToCheck = kTicksPerClockRead;
    if (m_fnTicks() >= m_nDeadline) {
        CVbError error;
        error.wCode = VB_TIMEOUT_CODE;
        error.nNumber = VB_TIMEOUT_CODE;
        error.strDescription = u"TimeOut";
        error.bFatal = true;
        throw error;
    }
}

void CVbInterpreter::CheckStack()
{
    const char* pHere = static_cast<const char*>(__builtin_frame_address(0));
    if (m_nCallDepth > kMaxCallDepth || (m_pStackTop && m_pStackTop - pHere > static_cast<std::ptrdiff_t>(kStackBudget)))
        throw FatalError(VBE_OUT_OF_STACK);
}

void CVbInterpreter::Raise(LONG nNumber, const CString& strName)
{
    throw VbRuntimeError(nNumber, strName);
}

void CVbInterpreter::SetErr(const CVbError& error)
{
    m_err.nNumber = error.wCode ? error.wCode : error.nNumber;
    m_err.strDescription = error.strDescription;
    m_err.strSource = error.strSource;
}

void CVbInterpreter::Locate(CVbError& error, const SVbStmt& stmt) const
{
    if (error.nLine >= 0) return;
    error.nLine = stmt.nLine;
    error.nColumn = stmt.nColumn;
    if (m_pFrame && m_pFrame->pProgram) error.strLineText = CString(m_pFrame->pProgram->Line(stmt.nLine));
}

// ----- running -----

void CVbInterpreter::DeclareGlobals(const CVbProgram& program)
{
    for (const SVbDecl* pDecl : program.m_arrGlobalDecls) {
        const SVbExpr& name = *pDecl->pName;
        SVbGlobal* p = FindGlobal(name.strKey);
        if (!p) p = AddGlobal(name.strName, pDecl->bConst ? SVbGlobal::Const : SVbGlobal::Variable, &program);
        else if (p->eKind == SVbGlobal::Proc || p->eKind == SVbGlobal::Item) Raise(VBE_NAME_REDEFINED, name.strName);
        if (pDecl->bConst) p->eKind = SVbGlobal::Const;
        MakeDeclared(p->value, *pDecl);
    }
}

void CVbInterpreter::MakeDeclared(CVbValue& slot, const SVbDecl& decl)
{
    if (decl.bConst) {
        slot = decl.constValue;
        return;
    }
    if (!decl.bArray || slot.IsArray()) return;
    const LONGLONG nCount = CVbArray::CountElements(decl.arrBounds, 1LL << 40);
    if (nCount < 0) throw FatalError(VBE_OUT_OF_MEMORY);
    VbReserve(nCount * static_cast<LONGLONG>(sizeof(CVbValue)));
    slot = CVbValue::Array(CVbArray::Make(decl.arrBounds, !decl.arrBounds.empty()));
}

void CVbInterpreter::RunGlobalCode(const CVbProgram& program)
{
    SRunScope scope(*this);
    SVbFrame frame;
    frame.pProgram = &program;
    frame.bExplicit = program.m_bOptionExplicit;
    SFrameScope frameScope(m_pFrame, &frame);
    try {
        DeclareGlobals(program);
    } catch (CVbError& error) {
        if (error.nLine < 0) error.nLine = 0, error.nColumn = 0;
        throw;
    }
    ExecBlock(program.m_global);
}

CVbValue CVbInterpreter::Evaluate(const CVbProgram& program)
{
    SRunScope scope(*this);
    SVbFrame frame;
    frame.pProgram = &program;
    frame.bExpression = true;
    SFrameScope frameScope(m_pFrame, &frame);
    try {
        Tick();
        return Eval(*program.m_pExpression);
    } catch (CVbError& error) {
        if (error.nLine < 0) {
            error.nLine = 0;
            error.nColumn = 0;
            error.strLineText = CString(program.Line(0));
        }
        throw;
    }
}

CVbInterpreter::EFlow CVbInterpreter::ExecBlock(const SVbBlock& block)
{
    for (const auto& pStmt : block) {
        EFlow eFlow;
        if (!m_pFrame->bResumeNext) {
            eFlow = ExecStmt(*pStmt);
        } else {
            try {
                eFlow = ExecStmt(*pStmt);
            } catch (const CVbError& error) {
                if (error.bFatal) throw;
                SetErr(error);
                continue;
            }
        }
        if (eFlow != EFlow::Normal) return eFlow;
    }
    return EFlow::Normal;
}

CVbInterpreter::EFlow CVbInterpreter::ExecStmt(const SVbStmt& stmt)
{
    try {
        Tick();
        switch (stmt.eKind) {
        case EVbStmt::Nop:
        case EVbStmt::Dim:
        case EVbStmt::Const: return EFlow::Normal;  // made when the block or procedure starts
        case EVbStmt::ReDim: ExecReDim(stmt); return EFlow::Normal;
        case EVbStmt::Erase: ExecErase(stmt); return EFlow::Normal;
        case EVbStmt::Assign: ExecAssign(*stmt.p1, Eval(*stmt.p2), false); return EFlow::Normal;
        case EVbStmt::Set: ExecAssign(*stmt.p1, Eval(*stmt.p2), true); return EFlow::Normal;
        case EVbStmt::Call: ExecCallStatement(*stmt.p1); return EFlow::Normal;
        case EVbStmt::If: return ExecIf(stmt);
        case EVbStmt::Select: return ExecSelect(stmt);
        case EVbStmt::For: return ExecFor(stmt);
        case EVbStmt::ForEach: return ExecForEach(stmt);
        case EVbStmt::Do:
        case EVbStmt::While: return ExecDo(stmt);
        case EVbStmt::Exit:
            switch (stmt.eExit) {
            case EVbExit::Do: return EFlow::ExitDo;
            case EVbExit::For: return EFlow::ExitFor;
            default: return EFlow::ExitProc;
            }
        case EVbStmt::OnErrorResumeNext:
            m_pFrame->bResumeNext = true;
            m_err = SErrState();
            return EFlow::Normal;
        case EVbStmt::OnErrorGoto0:
            m_pFrame->bResumeNext = false;
            m_err = SErrState();
            return EFlow::Normal;
        }
        return EFlow::Normal;
    } catch (CVbError& error) {
        Locate(error, stmt);
        throw;
    }
}

bool CVbInterpreter::Condition(const SVbExpr& expr, bool bOnErrorTrue)
{
    try {
        CVbValue tmp;
        const CVbValue* p = &EvalRef(expr, tmp);
        if (p->IsObject()) {
            tmp = Dereference(*p);
            p = &tmp;
        }
        if (p->IsNull()) return false;
        return VbToBool(*p);
    } catch (const CVbError& error) {
        // With On Error Resume Next the statement after the failing one is the first of the block.
        if (!bOnErrorTrue || error.bFatal || !m_pFrame->bResumeNext) throw;
        SetErr(error);
        return true;
    }
}

CVbInterpreter::EFlow CVbInterpreter::ExecIf(const SVbStmt& stmt)
{
    for (size_t i = 0; i < stmt.conditions.size(); ++i) {
        if (Condition(*stmt.conditions[i], true)) return ExecBlock(stmt.blocks[i]);
    }
    if (stmt.blocks.size() > stmt.conditions.size()) return ExecBlock(stmt.blocks.back());
    return EFlow::Normal;
}

CVbInterpreter::EFlow CVbInterpreter::ExecSelect(const SVbStmt& stmt)
{
    CVbValue subject = Dereference(Eval(*stmt.p1));
    const bool bHard = stmt.p1->bHard;
    for (const SVbCase& selectCase : stmt.cases) {
        bool bMatch = selectCase.tests.empty();
        for (const SVbCaseTest& test : selectCase.tests) {
            if (bMatch) break;
            const CVbValue value = Dereference(Eval(*test.pValue));
            bool bNull = false;
            const int nFrom = VbCompare(subject, value, bHard, test.pValue->bHard, false, bNull);
            if (bNull) continue;
            if (test.pTo) {
                const CVbValue to = Dereference(Eval(*test.pTo));
                const int nTo = VbCompare(subject, to, bHard, test.pTo->bHard, false, bNull);
                bMatch = !bNull && nFrom >= 0 && nTo <= 0;
                continue;
            }
            switch (test.eOp) {
            case EVbOp::Ne: bMatch = nFrom != 0; break;
            case EVbOp::Lt: bMatch = nFrom < 0; break;
            case EVbOp::Gt: bMatch = nFrom > 0; break;
            case EVbOp::Le: bMatch = nFrom <= 0; break;
            case EVbOp::Ge: bMatch = nFrom >= 0; break;
            default: bMatch = nFrom == 0; break;
            }
        }
        if (bMatch) return ExecBlock(selectCase.body);
    }
    return EFlow::Normal;
}

CVbInterpreter::EFlow CVbInterpreter::ExecFor(const SVbStmt& stmt)
{
    const CVbValue from = VbToNumber(Dereference(Eval(*stmt.p2)));
    const CVbValue to = VbToNumber(Dereference(Eval(*stmt.p3)));
    const CVbValue step = stmt.p4 ? VbToNumber(Dereference(Eval(*stmt.p4))) : CVbValue::Integer(1);
    if (from.IsNull() || to.IsNull() || step.IsNull()) Raise(VBE_INVALID_USE_OF_NULL);
    const bool bUp = VbToDouble(step) >= 0;
    CVbValue* pCounter = VariableSlot(*stmt.p1, true);
    Store(*pCounter, from, stmt.p1->strName);
    for (;;) {
        Tick();
        bool bNull = false;
        const int n = VbCompare(*pCounter, to, false, false, false, bNull);
        if (bNull || (bUp ? n > 0 : n < 0)) break;
        const EFlow eFlow = ExecBlock(stmt.blocks[0]);
        if (eFlow == EFlow::ExitFor) break;
        if (eFlow != EFlow::Normal) return eFlow;
        Store(*pCounter, VbBinaryOp(EVbOp::Add, *pCounter, step), stmt.p1->strName);
    }
    return EFlow::Normal;
}

CVbInterpreter::EFlow CVbInterpreter::ExecForEach(const SVbStmt& stmt)
{
    const CVbValue group = Eval(*stmt.p2);
    if (!group.IsArray()) Raise(VBE_NOT_A_COLLECTION);
    CVbValue* pVariable = VariableSlot(*stmt.p1, true);
    const CVbArray& items = *group.GetArray();
    for (size_t i = 0; i < items.GetCount(); ++i) {
        Tick();
        Store(*pVariable, items.At(i), stmt.p1->strName);
        const EFlow eFlow = ExecBlock(stmt.blocks[0]);
        if (eFlow == EFlow::ExitFor) break;
        if (eFlow != EFlow::Normal) return eFlow;
    }
    return EFlow::Normal;
}

CVbInterpreter::EFlow CVbInterpreter::ExecDo(const SVbStmt& stmt)
{
    const bool bWhileWend = stmt.eKind == EVbStmt::While;
    const bool bTop = bWhileWend || stmt.bTestAtTop;
    for (;;) {
        Tick();
        if (stmt.p1 && bTop) {
            const bool b = Condition(*stmt.p1, true);
            if (stmt.bUntil ? b : !b) break;
        }
        const EFlow eFlow = ExecBlock(stmt.blocks[0]);
        if (eFlow == EFlow::ExitDo && !bWhileWend) break;
        if (eFlow != EFlow::Normal) return eFlow;
        if (stmt.p1 && !bTop) {
            const bool b = Condition(*stmt.p1, false);
            if (stmt.bUntil ? b : !b) break;
        }
    }
    return EFlow::Normal;
}

std::vector<LONG> CVbInterpreter::Bounds(const std::vector<std::unique_ptr<SVbExpr>>& dims)
{
    std::vector<LONG> bounds;
    for (const auto& pDim : dims) {
        const LONG n = VbToLong(Dereference(Eval(*pDim)));
        if (n < -1) Raise(VBE_SUBSCRIPT);
        bounds.push_back(n);
    }
    return bounds;
}

void CVbInterpreter::ExecReDim(const SVbStmt& stmt)
{
    for (const SVbDecl& decl : stmt.decls) {
        const std::vector<LONG> bounds = Bounds(decl.arrDims);
        const LONGLONG nCount = CVbArray::CountElements(bounds, 1LL << 40);
        if (nCount < 0) throw FatalError(VBE_OUT_OF_MEMORY);
        VbReserve(nCount * static_cast<LONGLONG>(sizeof(CVbValue)));
        CVbValue* pSlot = VariableSlot(*decl.pName, true);
        if (pSlot->IsArray()) {
            CVbArray& array = *pSlot->GetArray();
            if (array.IsFixed() || array.IsLocked()) Raise(VBE_ARRAY_LOCKED, decl.pName->strName);
            if (stmt.bPreserve && array.GetDims() > 0) {
                if (static_cast<size_t>(array.GetDims()) != bounds.size() ||
                    !std::equal(bounds.begin(), bounds.end() - 1, array.GetUppers().begin()))
                    Raise(VBE_SUBSCRIPT, decl.pName->strName);
                array.Preserve(bounds);
                continue;
            }
        }
        *pSlot = CVbValue::Array(CVbArray::Make(bounds, false));
    }
}

void CVbInterpreter::ExecErase(const SVbStmt& stmt)
{
    for (const SVbDecl& decl : stmt.decls) {
        CVbValue* pSlot = VariableSlot(*decl.pName, true);
        if (!pSlot->IsArray()) Raise(VBE_TYPE_MISMATCH, decl.pName->strName);
        if (pSlot->GetArray()->IsLocked()) Raise(VBE_ARRAY_LOCKED, decl.pName->strName);
        pSlot->GetArray()->Erase();
    }
}

// ----- names -----

CVbInterpreter::SNameRef CVbInterpreter::Resolve(const SVbExpr& name, bool bCreate)
{
    SNameRef ref;
    SVbFrame& frame = *m_pFrame;
    if (name.nLocal >= 0) {
        ref.eKind = SNameRef::Slot;
        ref.pSlot = frame.slots[static_cast<size_t>(name.nLocal)];
        ref.bConst = frame.pProc && frame.pProc->arrConst[static_cast<size_t>(name.nLocal)];
        return ref;
    }
    if (frame.pImplicit) {
        const auto it = frame.pImplicit->find(name.strKey);
        if (it != frame.pImplicit->end()) {
            ref.eKind = SNameRef::Slot;
            ref.pSlot = &it->second;
            return ref;
        }
    }
    if (name.nCacheGeneration != m_nGeneration) {
        name.pCachedGlobal = FindGlobal(name.strKey);
        name.nCachedBuiltin = name.pCachedGlobal ? -1 : VbFindBuiltin(name.strKey);
        name.nCacheGeneration = m_nGeneration;
    }
    if (name.pCachedGlobal) {
        ref.eKind = SNameRef::Global;
        ref.pGlobal = name.pCachedGlobal;
        return ref;
    }
    if (name.nCachedBuiltin >= 0) {
        ref.eKind = SNameRef::Builtin;
        ref.nBuiltin = name.nCachedBuiltin;
        return ref;
    }
    if (!bCreate) return ref;
    if (frame.bExplicit || frame.bExpression) Raise(VBE_VARIABLE_UNDEFINED, name.strName);
    // Without Option Explicit a new name is a new variable: local in a procedure, else global.
    if (frame.pProc) {
        if (!frame.pImplicit) frame.pImplicit = std::make_unique<std::unordered_map<std::u16string, CVbValue>>();
        ref.eKind = SNameRef::Slot;
        ref.pSlot = &(*frame.pImplicit)[name.strKey];
        return ref;
    }
    ref.eKind = SNameRef::Global;
    ref.pGlobal = AddGlobal(name.strName, SVbGlobal::Variable, frame.pProgram);
    return ref;
}

CVbValue* CVbInterpreter::VariableSlot(const SVbExpr& name, bool bForWrite)
{
    if (name.eKind != EVbExpr::Name) Raise(VBE_ILLEGAL_ASSIGNMENT);
    const SNameRef ref = Resolve(name, true);
    if (ref.eKind == SNameRef::Slot && !(bForWrite && ref.bConst)) return ref.pSlot;
    if (ref.eKind == SNameRef::Global && ref.pGlobal->eKind == SVbGlobal::Variable) return &ref.pGlobal->value;
    Raise(VBE_ILLEGAL_ASSIGNMENT, name.strName);
}

void CVbInterpreter::Store(CVbValue& slot, CVbValue value, const CString& strName)
{
    if (slot.IsArray() && slot.GetArray()->IsLocked()) Raise(VBE_ARRAY_LOCKED, strName);
    slot = std::move(value);
}

CVbValue CVbInterpreter::EvalName(const SVbExpr& expr)
{
    const SNameRef ref = Resolve(expr, true);
    switch (ref.eKind) {
    case SNameRef::Slot: return *ref.pSlot;
    case SNameRef::Global: {
        SVbGlobal& global = *ref.pGlobal;
        switch (global.eKind) {
        case SVbGlobal::Proc: return CallProc(*global.pProc, {}, global.strName);
        case SVbGlobal::Item:
            if (!global.bItemFetched) {
                global.value = CVbValue::Object(m_host.GetNamedItemObject(global.strName));
                global.bItemFetched = true;
            }
            return global.value;
        default: return global.value;
        }
    }
    case SNameRef::Builtin: return CallBuiltin(ref.nBuiltin, {});
    default: return CVbValue();
    }
}

// ----- expressions -----

CVbValue CVbInterpreter::Eval(const SVbExpr& expr)
{
    switch (expr.eKind) {
    case EVbExpr::Literal: return expr.value;
    case EVbExpr::Name: return EvalName(expr);
    case EVbExpr::Member: return EvalMember(expr, nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    case EVbExpr::Call: return EvalCall(expr, true);
    case EVbExpr::Unary: {
        CVbValue tmp;
        const CVbValue& operand = EvalRef(*expr.pLeft, tmp);
        if (operand.IsObject()) return VbUnaryOp(expr.eOp, Dereference(operand));
        return VbUnaryOp(expr.eOp, operand);
    }
    case EVbExpr::Binary: return EvalBinary(expr);
    case EVbExpr::Missing: return CVbValue::Error(DISP_E_PARAMNOTFOUND);
    }
    return CVbValue();
}

const CVbValue& CVbInterpreter::EvalRef(const SVbExpr& expr, CVbValue& tmp)
{
    switch (expr.eKind) {
    case EVbExpr::Literal: return expr.value;
    case EVbExpr::Name: {
        const SNameRef ref = Resolve(expr, true);
        if (ref.eKind == SNameRef::Slot) return *ref.pSlot;
        if (ref.eKind == SNameRef::Global &&
            (ref.pGlobal->eKind == SVbGlobal::Variable || ref.pGlobal->eKind == SVbGlobal::Const))
            return ref.pGlobal->value;
        break;
    }
    case EVbExpr::Call:
        if (expr.pLeft->eKind == EVbExpr::Name) {
            const SNameRef ref = Resolve(*expr.pLeft, false);
            CVbValue* pSlot = ref.eKind == SNameRef::Slot ? ref.pSlot
                              : ref.eKind == SNameRef::Global && (ref.pGlobal->eKind == SVbGlobal::Variable ||
                                                                  ref.pGlobal->eKind == SVbGlobal::Const)
                                  ? &ref.pGlobal->value
                                  : nullptr;
            if (pSlot && pSlot->IsArray()) return *ElementRef(*pSlot, expr.args, expr.pLeft->strName);
        }
        break;
    default: break;
    }
    tmp = Eval(expr);
    return tmp;
}

CVbValue CVbInterpreter::EvalBinary(const SVbExpr& expr)
{
    CVbValue tmpA, tmpB;
    const CVbValue* pA;
    // The right side may run code that changes what the left side refers to: then copy the left first.
    if (expr.pRight->bImpure) {
        tmpA = Eval(*expr.pLeft);
        pA = &tmpA;
    } else {
        pA = &EvalRef(*expr.pLeft, tmpA);
    }
    const CVbValue* pB = &EvalRef(*expr.pRight, tmpB);
    if (expr.eOp != EVbOp::Is) {
        if (pA->IsObject()) {
            tmpA = Dereference(*pA);
            pA = &tmpA;
        }
        if (pB->IsObject()) {
            tmpB = Dereference(*pB);
            pB = &tmpB;
        }
    }
    return VbBinaryOp(expr.eOp, *pA, *pB, expr.pLeft->bHard, expr.pRight->bHard);
}

CVbValue* CVbInterpreter::ElementRef(CVbValue& array, const std::vector<std::unique_ptr<SVbExpr>>& args,
                                     const CString& strName)
{
    // Indices first: evaluating them may run code that changes the array.
    LONG inlineIndices[4];
    std::vector<LONG> heapIndices;
    LONG* pIndices = inlineIndices;
    if (args.size() > std::size(inlineIndices)) {
        heapIndices.resize(args.size());
        pIndices = heapIndices.data();
    }
    for (size_t i = 0; i < args.size(); ++i) {
        CVbValue tmp;
        const CVbValue& index = EvalRef(*args[i], tmp);
        pIndices[i] = VbToLong(index.IsObject() ? Dereference(index) : index);
    }
    if (!array.IsArray()) Raise(VBE_TYPE_MISMATCH, strName);
    const LONGLONG nFlat = array.GetArray()->Index(pIndices, args.size());
    if (nFlat < 0) Raise(VBE_SUBSCRIPT, strName);
    return &array.GetArray()->At(static_cast<size_t>(nFlat));
}

CVbValue CVbInterpreter::Dereference(const CVbValue& v)
{
    if (!v.IsObject()) return v;
    if (!v.GetObject()) Raise(VBE_OBJECT_NOT_SET);
    std::vector<_variant_t> noArgs;
    CVbValue result = Invoke(v.GetObject(), CString(), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, noArgs, nullptr);
    if (result.IsObject()) Raise(VBE_NOT_SUPPORTED);
    return result;
}

CVbValue CVbInterpreter::EvalCall(const SVbExpr& expr, bool bWantResult)
{
    const SVbExpr& target = *expr.pLeft;
    if (target.eKind == EVbExpr::Member)
        return EvalMember(target, &expr.args, bWantResult ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD);
    CVbValue value;
    CString strName;
    if (target.eKind == EVbExpr::Name) {
        strName = target.strName;
        const SNameRef ref = Resolve(target, false);
        // Inside a Function its own name with an argument list is a call, not its result.
        const SVbProc* pProc = m_pFrame->pProc;
        if (target.nLocal >= 0 && pProc && target.nLocal == pProc->nResult) return CallProc(*pProc, expr.args, strName);
        switch (ref.eKind) {
        case SNameRef::Slot:
            if (ref.pSlot->IsArray()) return *ElementRef(*ref.pSlot, expr.args, strName);
            value = *ref.pSlot;
            break;
        case SNameRef::Global:
            switch (ref.pGlobal->eKind) {
            case SVbGlobal::Proc: return CallProc(*ref.pGlobal->pProc, expr.args, strName);
            case SVbGlobal::Item: value = EvalName(target); break;
            default:
                if (ref.pGlobal->value.IsArray()) return *ElementRef(ref.pGlobal->value, expr.args, strName);
                value = ref.pGlobal->value;
                break;
            }
            break;
        case SNameRef::Builtin: return CallBuiltin(ref.nBuiltin, expr.args);
        default:
            if (expr.args.empty() && (m_pFrame->bExplicit || m_pFrame->bExpression)) Raise(VBE_VARIABLE_UNDEFINED, strName);
            Raise(VBE_TYPE_MISMATCH, strName);
        }
    } else {
        value = Eval(target);
        if (value.IsArray()) return *ElementRef(value, expr.args, strName);
    }
    if (value.IsObject()) {
        if (expr.args.empty()) return value;
        return InvokeByName(value, CString(), bWantResult ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD,
                            &expr.args, nullptr);
    }
    if (expr.args.empty() && !bWantResult) Raise(VBE_TYPE_MISMATCH, strName);
    if (expr.args.empty()) return value;
    Raise(VBE_TYPE_MISMATCH, strName);
}

void CVbInterpreter::ExecCallStatement(const SVbExpr& call)
{
    EvalCall(call, false);
}

CVbValue CVbInterpreter::EvalMember(const SVbExpr& expr, const std::vector<std::unique_ptr<SVbExpr>>* pArgs, WORD wFlags)
{
    const CVbValue object = Eval(*expr.pLeft);
    if (!object.IsObject() || !object.GetObject())
        Raise(VBE_OBJECT_REQUIRED, expr.pLeft->eKind == EVbExpr::Name ? expr.pLeft->strName : expr.strName);
    return InvokeByName(object, expr.strName, wFlags, pArgs, nullptr);
}

std::vector<_variant_t> CVbInterpreter::VariantArgs(const std::vector<std::unique_ptr<SVbExpr>>* pArgs)
{
    std::vector<_variant_t> args;
    if (!pArgs) return args;
    args.reserve(pArgs->size());
    for (const auto& pArg : *pArgs) {
        _variant_t v;
        if (pArg->eKind == EVbExpr::Missing) {
            v = _variant_t::Missing();
        } else if (!Eval(*pArg).ToVariant(v)) {
            Raise(VBE_TYPE_MISMATCH);
        }
        args.push_back(std::move(v));
    }
    return args;
}

CVbValue CVbInterpreter::InvokeByName(const CVbValue& object, const CString& strName, WORD wFlags,
                                      const std::vector<std::unique_ptr<SVbExpr>>* pArgs, const _variant_t* pPutValue)
{
    if (!object.IsObject() || !object.GetObject()) Raise(VBE_OBJECT_REQUIRED, strName);
    IDispatch* pDisp = object.GetObject();
    DISPID dispid = DISPID_VALUE;
    if (!strName.IsEmpty()) {
        LPCTSTR names[1] = {strName.GetString()};
        if (FAILED(pDisp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid))) Raise(VBE_NOT_SUPPORTED, strName);
    }
    std::vector<_variant_t> args = VariantArgs(pArgs);
    return Invoke(pDisp, strName, dispid, wFlags, args, pPutValue);
}

CVbValue CVbInterpreter::Invoke(IDispatch* pDisp, const CString& strName, DISPID dispid, WORD wFlags,
                                std::vector<_variant_t>& args, const _variant_t* pPutValue)
{
    // The call's arguments go last first; a put's value is the named argument DISPID_PROPERTYPUT.
    std::vector<_variant_t> params;
    params.reserve(args.size() + 1);
    DISPID namedPut = DISPID_PROPERTYPUT;
    if (pPutValue) params.push_back(*pPutValue);
    for (auto it = args.rbegin(); it != args.rend(); ++it) params.push_back(*it);
    DISPPARAMS dp;
    dp.rgvarg = params.empty() ? nullptr : params.data();
    dp.cArgs = static_cast<UINT>(params.size());
    dp.rgdispidNamedArgs = pPutValue ? &namedPut : nullptr;
    dp.cNamedArgs = pPutValue ? 1 : 0;
    _variant_t result;
    EXCEPINFO ei;
    UINT nArgErr = 0;
    const HRESULT hr = pDisp->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &dp, pPutValue ? nullptr : &result,
                                     &ei, &nArgErr);
    if (SUCCEEDED(hr)) return CVbValue::FromVariant(result);
    switch (hr) {
    case DISP_E_EXCEPTION: {
        CVbError error;
        error.wCode = ei.wCode;
        error.nNumber = ei.wCode ? ei.wCode : VbHResultToError(ei.scode);
        error.strDescription = ei.bstrDescription.IsEmpty() ? VbErrorText(error.nNumber) : ei.bstrDescription;
        error.strSource = ei.bstrSource;
        throw error;
    }
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME: Raise(VBE_NOT_SUPPORTED, strName);
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_NONAMEDARGS: Raise(VBE_WRONG_ARGUMENTS, strName);
    case DISP_E_TYPEMISMATCH:
    case DISP_E_BADVARTYPE: Raise(VBE_TYPE_MISMATCH, strName);
    case DISP_E_OVERFLOW: Raise(VBE_OVERFLOW);
    case E_INVALIDARG: Raise(VBE_INVALID_CALL);
    case E_ACCESSDENIED: Raise(VBE_PERMISSION_DENIED, strName);
    case E_OUTOFMEMORY: Raise(VBE_OUT_OF_MEMORY);
    default: {
        CVbError error;
        error.nNumber = hr;
        error.strDescription = VbErrorText(hr);
        if (error.strDescription.IsEmpty()) error.strDescription = VbErrorText(E_FAIL);
        error.strSource = VB_RUNTIME_SOURCE;
        throw error;
    }
    }
}

void CVbInterpreter::ExecAssign(const SVbExpr& target, CVbValue value, bool bSet)
{
    if (bSet && !value.IsObject()) Raise(VBE_OBJECT_REQUIRED);
    if (!bSet && value.IsObject()) value = Dereference(value);
    switch (target.eKind) {
    case EVbExpr::Name: {
        const SNameRef ref = Resolve(target, true);
        if (ref.eKind == SNameRef::Slot && !ref.bConst) return Store(*ref.pSlot, std::move(value), target.strName);
        if (ref.eKind == SNameRef::Global && ref.pGlobal->eKind == SVbGlobal::Variable)
            return Store(ref.pGlobal->value, std::move(value), target.strName);
        Raise(VBE_ILLEGAL_ASSIGNMENT, target.strName);
    }
    case EVbExpr::Call: {
        const SVbExpr& base = *target.pLeft;
        _variant_t put;
        if (base.eKind == EVbExpr::Member) {
            if (!value.ToVariant(put)) Raise(VBE_TYPE_MISMATCH);
            const CVbValue object = Eval(*base.pLeft);
            InvokeByName(object, base.strName, bSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, &target.args, &put);
            return;
        }
        if (base.eKind != EVbExpr::Name) Raise(VBE_ILLEGAL_ASSIGNMENT);
        const SNameRef ref = Resolve(base, false);
        CVbValue* pSlot = nullptr;
        if (ref.eKind == SNameRef::Slot) pSlot = ref.pSlot;
        else if (ref.eKind == SNameRef::Global && ref.pGlobal->eKind == SVbGlobal::Variable) pSlot = &ref.pGlobal->value;
        if (!pSlot) Raise(ref.eKind == SNameRef::None ? VBE_TYPE_MISMATCH : VBE_ILLEGAL_ASSIGNMENT, base.strName);
        if (pSlot->IsObject()) {
            if (!value.ToVariant(put)) Raise(VBE_TYPE_MISMATCH);
            InvokeByName(*pSlot, CString(), bSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, &target.args, &put);
            return;
        }
        CVbValue* pElement = ElementRef(*pSlot, target.args, base.strName);
        return Store(*pElement, std::move(value), base.strName);
    }
    case EVbExpr::Member: {
        _variant_t put;
        if (!value.ToVariant(put)) Raise(VBE_TYPE_MISMATCH);
        const CVbValue object = Eval(*target.pLeft);
        InvokeByName(object, target.strName, bSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, nullptr, &put);
        return;
    }
    default: Raise(VBE_ILLEGAL_ASSIGNMENT);
    }
}

// ----- calls -----

CVbValue CVbInterpreter::CallProc(const SVbProc& proc, const std::vector<std::unique_ptr<SVbExpr>>& args,
                                  const CString& strName)
{
    if (static_cast<int>(args.size()) != proc.nParams) Raise(VBE_WRONG_ARGUMENTS, strName);
    ++m_nCallDepth;
    struct SDepth {
        ~SDepth() { --m_n; }
        int& m_n;
    } depth{m_nCallDepth};
    CheckStack();

    SVbFrame frame;
    frame.pProc = &proc;
    frame.pProgram = proc.pProgram;
    frame.bExplicit = proc.pProgram->m_bOptionExplicit;
    frame.storage.resize(proc.arrLocals.size());
    frame.slots.resize(proc.arrLocals.size());
    for (size_t i = 0; i < frame.storage.size(); ++i) frame.slots[i] = &frame.storage[i];
    SArrayLocks locks;
    for (int i = 0; i < proc.nParams; ++i) {
        const SVbExpr& arg = *args[static_cast<size_t>(i)];
        CVbValue& own = frame.storage[static_cast<size_t>(i)];
        const bool bByRef = !proc.arrByVal[static_cast<size_t>(i)] && !arg.bParenthesized;
        if (arg.eKind == EVbExpr::Missing) continue;
        if (bByRef && arg.eKind == EVbExpr::Name) {
            const SNameRef ref = Resolve(arg, true);
            if (ref.eKind == SNameRef::Slot && !ref.bConst) {
                frame.slots[static_cast<size_t>(i)] = ref.pSlot;
                continue;
            }
            if (ref.eKind == SNameRef::Global && ref.pGlobal->eKind == SVbGlobal::Variable) {
                frame.slots[static_cast<size_t>(i)] = &ref.pGlobal->value;
                continue;
            }
        } else if (bByRef && arg.eKind == EVbExpr::Call && arg.pLeft->eKind == EVbExpr::Name) {
            const SNameRef ref = Resolve(*arg.pLeft, false);
            CVbValue* pSlot = ref.eKind == SNameRef::Slot ? ref.pSlot
                              : ref.eKind == SNameRef::Global && ref.pGlobal->eKind == SVbGlobal::Variable
                                  ? &ref.pGlobal->value
                                  : nullptr;
            if (pSlot && pSlot->IsArray()) {
                // An element passed by reference: its array may not move until the call returns.
                CVbValue* pElement = ElementRef(*pSlot, arg.args, arg.pLeft->strName);
                CVbArray* pArray = pSlot->GetArray();
                pArray->Lock();
                locks.m_arrLocked.push_back(pArray);
                frame.slots[static_cast<size_t>(i)] = pElement;
                continue;
            }
        }
        own = Eval(arg);
    }
    for (const SVbDecl* pDecl : proc.arrLocalDecls) {
        const auto it = std::find(proc.arrLocals.begin(), proc.arrLocals.end(), pDecl->pName->strKey);
        MakeDeclared(frame.storage[static_cast<size_t>(it - proc.arrLocals.begin())], *pDecl);
    }
    SFrameScope frameScope(m_pFrame, &frame);
    ExecBlock(proc.body);
    if (proc.nResult < 0) return CVbValue();
    return std::move(frame.storage[static_cast<size_t>(proc.nResult)]);
}

CVbValue CVbInterpreter::CallBuiltin(int nBuiltin, const std::vector<std::unique_ptr<SVbExpr>>& args)
{
    const SVbBuiltin& builtin = VbGetBuiltin(nBuiltin);
    const int nArgs = static_cast<int>(args.size());
    if (builtin.nFlags & SVbBuiltin::kConstant) {
        if (nArgs > 0) Raise(VBE_TYPE_MISMATCH, builtin.pszName);
        return builtin.pfn(*this, SVbArgs{nullptr, 0});
    }
    if (nArgs < builtin.nMinArgs || (builtin.nMaxArgs != VB_ANY_ARGS && nArgs > builtin.nMaxArgs))
        Raise(VBE_WRONG_ARGUMENTS, builtin.pszName);
    CVbValue inlineTemps[4];
    const CVbValue* inlinePtrs[4];
    std::unique_ptr<CVbValue[]> heapTemps;
    std::unique_ptr<const CVbValue*[]> heapPtrs;
    CVbValue* pTemps = inlineTemps;
    const CVbValue** ppArgs = inlinePtrs;
    if (nArgs > 4) {
        heapTemps = std::make_unique<CVbValue[]>(static_cast<size_t>(nArgs));
        heapPtrs = std::make_unique<const CVbValue*[]>(static_cast<size_t>(nArgs));
        pTemps = heapTemps.get();
        ppArgs = heapPtrs.get();
    }
    // An argument may stay a reference to its variable only when no later argument can run code.
    int nLastImpure = -1;
    for (int i = 0; i < nArgs; ++i)
        if (args[static_cast<size_t>(i)]->bImpure) nLastImpure = i;
    for (int i = 0; i < nArgs; ++i) {
        const SVbExpr& arg = *args[static_cast<size_t>(i)];
        if (i < nLastImpure) {
            pTemps[i] = Eval(arg);
            ppArgs[i] = &pTemps[i];
        } else {
            ppArgs[i] = &EvalRef(arg, pTemps[i]);
        }
    }
    if (!(builtin.nFlags & SVbBuiltin::kObjectArgs)) {
        for (int i = 0; i < nArgs; ++i) {
            if (ppArgs[i]->IsObject()) {
                pTemps[i] = Dereference(*ppArgs[i]);
                ppArgs[i] = &pTemps[i];
            }
        }
    }
    return builtin.pfn(*this, SVbArgs{ppArgs, nArgs});
}
