/*
 * Turns a table of members into a COM dispatch object that a script can call by name. Members are
 * appended to the table first, then BuildTypeInfo lays the table out as interface data and creates
 * the type information from it. From then on GetIDsOfNames resolves a script's names against that
 * type information, and Invoke uses the resulting DISPID as an index into the same table to pick
 * the method, get or put handler. Members added after BuildTypeInfo stay unknown to name look-ups
 * until it runs again.
 */
#include "infra/script/scriptengineobject.h"

CScriptEngineObject::CScriptEngineObject()
{
    // DISPIDs 0 and 1: the object itself, so that the subclass's first member is 2.
    AddProperty(u"_dummy_this_", VT_DISPATCH);
}

CScriptEngineObject::~CScriptEngineObject()
{
    FreeTypeInfo();
}

void CScriptEngineObject::FreeTypeInfo()
{
    if (m_pTypeInfo) m_pTypeInfo->Release();
    m_pTypeInfo = nullptr;
}

HRESULT CScriptEngineObject::QueryInterface(REFIID riid, void** ppvObject)
{
    return QueryInterfaceOf(static_cast<IDispatch*>(this), riid, {IID_IDispatch}, ppvObject);
}

ULONG CScriptEngineObject::AddRef()
{
    return ++m_nRefs;
}

ULONG CScriptEngineObject::Release()
{
    // The count stops at zero instead of wrapping round, and reaching zero has no effect on the
    // object's life.
    return m_nRefs > 0 ? --m_nRefs : 0;
}

HRESULT CScriptEngineObject::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo) *pctinfo = 1;
    return S_OK;
}

HRESULT CScriptEngineObject::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo)
{
    if (iTInfo != 0) return DISP_E_BADINDEX;
    if (ppTInfo) {
        *ppTInfo = m_pTypeInfo;
        // The caller receives its own reference and releases it; the object keeps the one that
        // FreeTypeInfo gives back.
        if (m_pTypeInfo) m_pTypeInfo->AddRef();
    }
    return S_OK;
}

HRESULT CScriptEngineObject::GetIDsOfNames(REFIID riid, LPCTSTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId)
{
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(m_pTypeInfo, rgszNames, cNames, rgDispId);
}

// Clears the error outputs, finds the member and hands over to one handler by kind. Name look-ups
// yield a property's put DISPID, so for properties wFlags decides between get and put, and
// OnGetProperty usually receives the put member as its description.
HRESULT CScriptEngineObject::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                    _variant_t* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    if (pExcepInfo) {
        pExcepInfo->scode = 0;
        pExcepInfo->bstrDescription.Empty();
    }
    if (puArgErr) *puArgErr = 0;
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (dispIdMember == 0 && (wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) {
        if (pVarResult) *pVarResult = _variant_t::Dispatch(this);
        return S_OK;
    }
    const Member* pMember = GetMember(dispIdMember);
    if (!pMember) return DISP_E_MEMBERNOTFOUND;

    // Stays E_FAIL when a property is invoked with neither the get nor the put flag. With both
    // flags the two handlers run in turn and the put's result counts.
    HRESULT hr = E_FAIL;
    CString strError;
    _variant_t varResult;
    const UINT nArgs = pDispParams ? pDispParams->cArgs : 0;
    if (pMember->m_wInvokeKind & DISPATCH_METHOD) {
        // The dispatch arguments come last first.
        std::vector<_variant_t> arrArgs;
        arrArgs.reserve(nArgs);
        for (UINT i = 0; i < nArgs; ++i) arrArgs.push_back(pDispParams->rgvarg[nArgs - 1 - i]);
        hr = OnCallMethod(dispIdMember, *pMember, arrArgs, varResult, strError);
    } else {
        if (wFlags & DISPATCH_PROPERTYGET) hr = OnGetProperty(dispIdMember, *pMember, varResult, strError);
        if (wFlags & DISPATCH_PROPERTYPUT) {
            const _variant_t value = nArgs > 0 ? pDispParams->rgvarg[0] : _variant_t();
            hr = OnPutProperty(dispIdMember, *pMember, value, strError);
        }
    }
    if (pVarResult) *pVarResult = varResult;
    // A handler's text reaches the script only through the exception record: its code moves to
    // scode and the call returns DISP_E_EXCEPTION. Without text, or without a record to fill, the
    // handler's own code is returned.
    if (hr != S_OK && !strError.IsEmpty() && pExcepInfo) {
        pExcepInfo->scode = hr;
        pExcepInfo->bstrDescription = strError;
        hr = DISP_E_EXCEPTION;
    }
    return hr;
}

bool CScriptEngineObject::BuildTypeInfo()
{
    if (!BuildInterfaceData()) return false;
    FreeTypeInfo();
    return SUCCEEDED(CreateDispTypeInfo(&m_interfaceData, LOCALE_SYSTEM_DEFAULT, &m_pTypeInfo));
}

bool CScriptEngineObject::BuildInterfaceData()
{
    m_arrMethodData.clear();
    m_arrParamData.clear();
    m_arrParamNames.clear();
    m_arrParamData.resize(m_arrMembers.size());
    m_arrParamNames.resize(m_arrMembers.size());
    // Entry i gets DISPID i, which is what lets Invoke index the table directly. The first
    // property a subclass adds has its put at 2 and its get at 3.
    for (size_t i = 0; i < m_arrMembers.size(); ++i) {
        const Member& member = *m_arrMembers[i];
        for (size_t n = 0; n < member.m_arrParamTypes.size(); ++n) {
            CString strName;
            strName.Format(u"P%d", static_cast<int>(n));
            m_arrParamNames[i].push_back(strName);
        }
        // A second loop, because PARAMDATA holds bare pointers into the names: growing the name
        // vector while pointers were being taken could move the strings and leave earlier pointers
        // dangling.
        for (size_t n = 0; n < member.m_arrParamTypes.size(); ++n)
            m_arrParamData[i].push_back(PARAMDATA{m_arrParamNames[i][n].GetString(), member.m_arrParamTypes[n]});
        METHODDATA method;
        method.szName = member.m_strName.GetString();
        method.ppdata = m_arrParamData[i].empty() ? nullptr : m_arrParamData[i].data();
        method.dispid = static_cast<DISPID>(i);
        method.iMeth = 0;
        method.cc = CC_STDCALL;
        method.cArgs = static_cast<UINT>(member.m_arrParamTypes.size());
        method.wFlags = member.m_wInvokeKind;
        method.vtReturn = member.m_vtReturn;
        m_arrMethodData.push_back(method);
    }
    m_interfaceData.pmethdata = m_arrMethodData.data();
    m_interfaceData.cMembers = static_cast<UINT>(m_arrMethodData.size());
    return true;
}

HRESULT CScriptEngineObject::OnCallMethod(DISPID, const Member&, std::vector<_variant_t>&, _variant_t&, CString&)
{
    return S_OK;
}

HRESULT CScriptEngineObject::OnGetProperty(DISPID, const Member&, _variant_t&, CString&)
{
    return S_OK;
}

HRESULT CScriptEngineObject::OnPutProperty(DISPID, const Member&, const _variant_t&, CString&)
{
    return S_OK;
}

DISPID CScriptEngineObject::AddMember(LPCTSTR pszName, WORD wInvokeKind, VARTYPE vtReturn, std::vector<VARTYPE> arrParamTypes)
{
    m_arrMembers.push_back(std::make_unique<Member>(Member{CString(pszName), wInvokeKind, vtReturn, std::move(arrParamTypes)}));
    return static_cast<DISPID>(m_arrMembers.size() - 1);
}

DISPID CScriptEngineObject::AddProperty(LPCTSTR pszName, VARTYPE vt)
{
    // Put goes in before get, so the returned DISPID is the lower of two neighbours; the get
    // member is at the returned value plus one.
    const DISPID dispidPut = AddMember(pszName, DISPATCH_PROPERTYPUT, VT_EMPTY, {vt});
    AddMember(pszName, DISPATCH_PROPERTYGET, vt, {});
    return dispidPut;
}

const CScriptEngineObject::Member* CScriptEngineObject::GetMember(DISPID dispid) const
{
    if (dispid < 0 || static_cast<size_t>(dispid) >= m_arrMembers.size()) return nullptr;
    return m_arrMembers[static_cast<size_t>(dispid)].get();
}
