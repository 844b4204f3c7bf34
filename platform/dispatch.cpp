/*
 * Turns a table of methods into a reference-counted object that maps names to ids.
 * CreateDispTypeInfo checks the table, copies its texts into a member list and hands out the
 * object; DispGetIDsOfNames then forwards lookups to it. A lookup finds the member first and then
 * searches only that member's parameters.
 */
#include "platform/dispatch.h"

#include <vector>

#include "platform/textcase.h"

namespace {

class CDispTypeInfo final : public ITypeInfo {
public:
    struct SMember {
        CString strName;
        DISPID dispid;
        std::vector<CString> arrParams;
    };

    explicit CDispTypeInfo(std::vector<SMember> arrMembers) : m_arrMembers(std::move(arrMembers)) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        return QueryInterfaceOf(static_cast<ITypeInfo*>(this), riid, {IID_ITypeInfo}, ppvObject);
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        // The destructor is private, so an object lives on the heap and ends here, with its last
        // reference.
        if (nRefs == 0) delete this;
        return nRefs;
    }

    HRESULT GetIDsOfNames(LPCTSTR* rgszNames, UINT cNames, MEMBERID* pMemId) override
    {
        if (cNames == 0) return S_OK;
        if (!rgszNames || !pMemId) return E_POINTER;
        // Preset, so that names not found, and parameters not looked at after an unknown member,
        // already hold DISPID_UNKNOWN.
        for (UINT i = 0; i < cNames; ++i)
            pMemId[i] = DISPID_UNKNOWN;
        const SMember* pMember = nullptr;
        for (const SMember& member : m_arrMembers) {
            if (rgszNames[0] && CompareNoCase16(member.strName.view(), rgszNames[0]) == 0) {
                pMember = &member;
                break;
            }
        }
        if (!pMember) return DISP_E_UNKNOWNNAME;
        pMemId[0] = pMember->dispid;
        HRESULT hr = S_OK;
        for (UINT i = 1; i < cNames; ++i) {
            for (size_t n = 0; n < pMember->arrParams.size(); ++n) {
                if (rgszNames[i] && CompareNoCase16(pMember->arrParams[n].view(), rgszNames[i]) == 0) {
                    // A parameter's id is its position: for a member with parameters (x, y), the
                    // names {member, "Y"} give {dispid, 1}.
                    pMemId[i] = static_cast<MEMBERID>(n);
                    break;
                }
            }
            // The loop goes on after an unknown parameter, so the remaining names still get their
            // ids.
            if (pMemId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

private:
    ~CDispTypeInfo() = default;

    std::vector<SMember> m_arrMembers;
    // Starts at 1, the reference that the creator hands to its caller.
    ULONG m_nRefs = 1;
};

}  // namespace

HRESULT CreateDispTypeInfo(const INTERFACEDATA* pidata, LCID /*lcid*/, ITypeInfo** pptinfo)
{
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    if (!pidata || (pidata->cMembers > 0 && !pidata->pmethdata)) return E_INVALIDARG;
    std::vector<CDispTypeInfo::SMember> arrMembers;
    arrMembers.reserve(pidata->cMembers);
    for (UINT i = 0; i < pidata->cMembers; ++i) {
        const METHODDATA& method = pidata->pmethdata[i];
        if (!method.szName || (method.cArgs > 0 && !method.ppdata)) return E_INVALIDARG;
        CDispTypeInfo::SMember member{CString(method.szName), method.dispid, {}};
        // A parameter without a name still takes its place in the list, or the positions of later
        // ones would shift.
        for (UINT n = 0; n < method.cArgs; ++n)
            member.arrParams.emplace_back(method.ppdata[n].szName ? method.ppdata[n].szName : u"");
        arrMembers.push_back(std::move(member));
    }
    *pptinfo = new CDispTypeInfo(std::move(arrMembers));
    return S_OK;
}

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPCTSTR* rgszNames, UINT cNames, DISPID* rgdispid)
{
    if (!ptinfo) return E_INVALIDARG;
    return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}
