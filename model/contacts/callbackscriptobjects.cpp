/*
 * Answers a script's calls with time zone conversions and one contact's values. BuildTypeInfo
 * registers the members, and the On... handlers then serve each use, returning a variant or a
 * failure HRESULT. The System object picks its branch by the ids stored at registration, so
 * BuildTypeInfo has to run first; the Contact property handlers go by the member's name and need a
 * contact set.
 */
#include "model/contacts/callbackscriptobjects.h"

#include "infra/script/scriptengine.h"
#include "model/contacts/contact.h"
#include "platform/lasterror.h"
#include "tevcmn/timetools.h"

namespace {

constexpr LPCTSTR kNoContact = u"Contact isn't valid";

}  // namespace

bool CCallbackScriptObjectSystem::BuildTypeInfo()
{
    // Return type, parameter count, then the parameter types, which OnCallMethod later converts
    // the arguments to.
    m_nTimeToTimeZone = AddMethod(u"TimeToTimeZone", VT_DATE, 3, VT_DATE, VT_I4, VT_I4);
    m_nGetTimeZoneForRegion = AddMethod(u"GetTimeZoneForRegion", VT_I4, 1, VT_BSTR);
    m_nGetRegionForTimeZone = AddMethod(u"GetRegionForTimeZone", VT_BSTR, 1, VT_I4);
    return CScriptEngineObject::BuildTypeInfo();
}

HRESULT CCallbackScriptObjectSystem::OnCallMethod(DISPID dispid, const Member& member, std::vector<_variant_t>& arrArgs,
                                                  _variant_t& varResult, CString& strError)
{
    // With other ids turned away here, the last else below can only mean GetRegionForTimeZone.
    if (dispid != m_nTimeToTimeZone && dispid != m_nGetTimeZoneForRegion && dispid != m_nGetRegionForTimeZone) return E_FAIL;
    // Equal counts keep both arrays in step in the loop and guarantee the fixed indexes used
    // below.
    if (arrArgs.size() != member.m_arrParamTypes.size()) return DISP_E_BADPARAMCOUNT;
    // The arguments as their declared types.
    std::vector<_variant_t> arrValues(arrArgs.size());
    for (size_t i = 0; i < arrArgs.size(); ++i) {
        const HRESULT hr = ScriptChangeType(arrArgs[i], member.m_arrParamTypes[i], arrValues[i], &strError);
        if (FAILED(hr)) return hr;
    }
    if (dispid == m_nTimeToTimeZone) {
        COleDateTime odtUTC, odtResult;
        // Converts by way of UTC; the second step runs only if the first succeeded.
        if (!CTimeTools::DateTimeZoneToUTC(COleDateTime(arrValues[0].date), arrValues[1].lVal, odtUTC) ||
            !CTimeTools::DateTimeUTCToZone(odtUTC, arrValues[2].lVal, odtResult) || odtResult.GetStatus() != COleDateTime::valid)
            return E_INVALIDARG;
        // DATE is a plain double, so VT_DATE is named to give the script a date, not a number.
        varResult = _variant_t(static_cast<DATE>(odtResult), VT_DATE);
    } else if (dispid == m_nGetTimeZoneForRegion) {
        varResult = _variant_t(static_cast<int32_t>(CTimeTools::FindTimeZone(arrValues[0].GetString())));
    } else {
        varResult = _variant_t(CTimeTools::GetTimeZoneName(arrValues[0].lVal));
    }
    return S_OK;
}

bool CCallbackScriptObjectContact::BuildTypeInfo()
{
    m_nId = AddProperty(u"ID", VT_BSTR);
    m_nPhone = AddProperty(u"Phone", VT_BSTR);
    return CScriptEngineObject::BuildTypeInfo();
}

HRESULT CCallbackScriptObjectContact::OnCallMethod(DISPID, const Member&, std::vector<_variant_t>&, _variant_t&, CString& strError)
{
    if (m_pContact) return S_OK;
    strError = kNoContact;
    return E_FAIL;
}

HRESULT CCallbackScriptObjectContact::OnGetProperty(DISPID, const Member& member, _variant_t& varResult, CString& strError)
{
    if (!m_pContact) {
        strError = kNoContact;
        return E_FAIL;
    }
    // Any name other than "ID" reads as the phone number.
    varResult = member.m_strName == u"ID"
                    ? _variant_t(m_pContact->GetFieldValueText(m_pContact->GetExternalUniqueIdFieldIndex(), false))
                    : _variant_t(m_pContact->GetPhoneNumber());
    return S_OK;
}

HRESULT CCallbackScriptObjectContact::OnPutProperty(DISPID, const Member& member, const _variant_t& varValue, CString& strError)
{
    if (!m_pContact) {
        strError = kNoContact;
        return E_FAIL;
    }
    if (member.m_strName == u"ID") return E_ACCESSDENIED;
    _variant_t text;
    // Converting first leaves the contact unchanged when the value has no text form.
    const HRESULT hr = ScriptChangeType(varValue, VT_BSTR, text, &strError);
    if (FAILED(hr)) return hr;
    m_pContact->SetPhoneNumber(text.GetString());
    return S_OK;
}
