// The automation objects callback scripts can call. The runner adds one System object per prepared
// script as the global "System": its methods convert times between time zones and look zones up by name
// and id. The Contact object (the properties "ID" and "Phone" of one contact) is not added by anyone:
// scripts reach the contact through their placeholders.
#pragma once

#include "infra/script/scriptengineobject.h"

class CContactBase;

class CCallbackScriptObjectSystem : public CScriptEngineObject {
public:
    bool BuildTypeInfo() override;
    // TimeToTimeZone(date, from zone, to zone): the date in the other zone (E_INVALIDARG when it cannot be
    // converted); GetTimeZoneForRegion(name): the zone's id; GetRegionForTimeZone(id): the zone's name.
    // DISP_E_BADPARAMCOUNT for another number of arguments, DISP_E_TYPEMISMATCH for one that does not
    // read as its declared type.
    HRESULT OnCallMethod(DISPID dispid, const Member& member, std::vector<_variant_t>& arrArgs, _variant_t& varResult,
                         CString& strError) override;

private:
    DISPID m_nTimeToTimeZone = -1;
    DISPID m_nGetTimeZoneForRegion = -1;
    DISPID m_nGetRegionForTimeZone = -1;
};

class CCallbackScriptObjectContact : public CScriptEngineObject {
public:
    // The contact stays the caller's; null detaches.
    void SetContact(CContactBase* pContact) { m_pContact = pContact; }

    bool BuildTypeInfo() override;
    // Without a contact every call fails with "Contact isn't valid".
    HRESULT OnCallMethod(DISPID dispid, const Member& member, std::vector<_variant_t>& arrArgs, _variant_t& varResult,
                         CString& strError) override;
    // "ID": the external unique id's text; "Phone": the phone number.
    HRESULT OnGetProperty(DISPID dispid, const Member& member, _variant_t& varResult, CString& strError) override;
    // "ID" is read-only (E_ACCESSDENIED); "Phone" sets the phone field's value.
    HRESULT OnPutProperty(DISPID dispid, const Member& member, const _variant_t& varValue, CString& strError) override;

private:
    CContactBase* m_pContact = nullptr;
    DISPID m_nId = -1;
    DISPID m_nPhone = -1;
};
