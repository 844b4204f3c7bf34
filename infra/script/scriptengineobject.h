// CScriptEngineObject: the base of the server's objects that scripts see. A subclass describes its
// properties and methods in a member table (the index of an entry is its DISPID), the base builds the
// type information from it, and each call from a script arrives at one of three handlers. The
// reference count is informational: the owner creates and deletes the object and keeps it alive while
// an engine that holds it is open.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/dispatch.h"

class CScriptEngineObject : public IDispatch {
public:
    struct Member {
        CString m_strName;
        WORD m_wInvokeKind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
        VARTYPE m_vtReturn;
        std::vector<VARTYPE> m_arrParamTypes;
    };

    CScriptEngineObject();
    CScriptEngineObject(const CScriptEngineObject&) = delete;
    CScriptEngineObject& operator=(const CScriptEngineObject&) = delete;

    // IUnknown and IDispatch. Release never deletes.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPCTSTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   _variant_t* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    virtual ~CScriptEngineObject();

    // Subclasses add their members, keep the DISPIDs, then call the base, which builds the type
    // information. False when it cannot be built: the object must not be exposed then.
    virtual bool BuildTypeInfo();
    // Handlers; arguments in call order. A failure returns its code and, for the script to see a
    // message, sets strError. The bases return S_OK and do nothing.
    virtual HRESULT OnCallMethod(DISPID dispid, const Member& member, std::vector<_variant_t>& arrArgs,
                                 _variant_t& varResult, CString& strError);
    virtual HRESULT OnGetProperty(DISPID dispid, const Member& member, _variant_t& varResult, CString& strError);
    virtual HRESULT OnPutProperty(DISPID dispid, const Member& member, const _variant_t& varValue, CString& strError);

    // A property is its put member followed by its get member; the put member's DISPID is returned
    // (and is the one name look-ups give).
    DISPID AddProperty(LPCTSTR pszName, VARTYPE vt);
    // nParams parameter types follow; -1 (nothing added) when their number differs.
    template <class... T>
    DISPID AddMethod(LPCTSTR pszName, VARTYPE vtReturn, int nParams, T... vtParams)
    {
        if (nParams != static_cast<int>(sizeof...(vtParams))) return -1;
        return AddMember(pszName, DISPATCH_METHOD, vtReturn, {static_cast<VARTYPE>(vtParams)...});
    }
    const Member* GetMember(DISPID dispid) const;

protected:
    bool BuildInterfaceData();

private:
    DISPID AddMember(LPCTSTR pszName, WORD wInvokeKind, VARTYPE vtReturn, std::vector<VARTYPE> arrParamTypes);
    void FreeTypeInfo();

    std::vector<std::unique_ptr<Member>> m_arrMembers;
    // The interface data and the texts its entries point at.
    std::vector<METHODDATA> m_arrMethodData;
    std::vector<std::vector<PARAMDATA>> m_arrParamData;
    std::vector<std::vector<CString>> m_arrParamNames;
    INTERFACEDATA m_interfaceData{nullptr, 0};
    ULONG m_nRefs = 0;
    ITypeInfo* m_pTypeInfo = nullptr;
};
