// CMonitorNextCallData: one of the next contacts a running contact list will call, as supervisors watch
// them: the contact's field values, priority, availability, time zone, appointment, last telephone
// result and the indexes of its role fields. The supervisor protocol carries a record as its text form
// (ToText), fields separated by vertical tabs.
#pragma once

#include "platform/carray.h"
#include "platform/coll.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"
#include "tevcmn/statictools.h"

class CMonitorNextCallData : public CObject {
public:
    CMonitorNextCallData() = default;
    CMonitorNextCallData(const CMonitorNextCallData& other);
    CMonitorNextCallData& operator=(const CMonitorNextCallData&) = delete;
    ~CMonitorNextCallData() override = default;

    // From a contact (the shared contact class): its field values as plain text, its telephony data and
    // the indexes of its role fields.
    template <class TContact>
    explicit CMonitorNextCallData(const TContact& contact);

    // The vertical-tab form: the count of field values, the values, then the fixed fields. Values are
    // written as they are: a value holding a vertical tab does not read back.
    CString ToText() const;
    // Overwrites every field from a text of ToText. Pieces the text lacks read as empty or 0, and the
    // count never takes more values than the text holds.
    void FromText(const CString& strText);

    LONG GetListId() const { return m_nListId; }
    void SetListId(LONG nId) { m_nListId = nId; }
    LONG GetContactId() const { return m_nContactId; }
    void SetContactId(LONG nId) { m_nContactId = nId; }
    const CStringArray& GetFieldValues() const { return m_arrFieldValues; }
    void SetFieldValueCount(INT_PTR nCount) { m_arrFieldValues.SetSize(nCount); }
    // The index must lie inside the values.
    void SetFieldValue(INT_PTR nIndex, const CString& strValue);
    double GetPriority() const { return m_dPriority; }
    void SetPriority(double dPriority) { m_dPriority = dPriority; }
    const CString& GetTimeTelephonyAvailable() const { return m_strTimeTelephonyAvailable; }
    void SetTimeTelephonyAvailable(const CString& strTime) { m_strTimeTelephonyAvailable = strTime; }
    int GetTimeZoneId() const { return m_nTimeZoneId; }
    void SetTimeZoneId(int nId) { m_nTimeZoneId = nId; }
    bool HasAppointment() const { return m_bHasAppointment; }
    void SetHasAppointment(bool bHas) { m_bHasAppointment = bHas; }
    LONG GetAppointmentAgentId() const { return m_nAppointmentAgentId; }
    void SetAppointmentAgentId(LONG nId) { m_nAppointmentAgentId = nId; }
    int GetLastTelephonyResult() const { return m_nLastTelephonyResult; }
    void SetLastTelephonyResult(int nResult) { m_nLastTelephonyResult = nResult; }
    int GetLastTelephonySubResult() const { return m_nLastTelephonySubResult; }
    void SetLastTelephonySubResult(int nSubResult) { m_nLastTelephonySubResult = nSubResult; }
    int GetExternalUniqueIdFieldIndex() const { return m_nExternalUniqueIdFieldIndex; }
    void SetExternalUniqueIdFieldIndex(int nIndex) { m_nExternalUniqueIdFieldIndex = nIndex; }
    int GetPhoneFieldIndex() const { return m_nPhoneFieldIndex; }
    void SetPhoneFieldIndex(int nIndex) { m_nPhoneFieldIndex = nIndex; }
    int GetEmailFieldIndex() const { return m_nEmailFieldIndex; }
    void SetEmailFieldIndex(int nIndex) { m_nEmailFieldIndex = nIndex; }

private:
    LONG m_nListId = 0;
    LONG m_nContactId = 0;
    CStringArray m_arrFieldValues;
    double m_dPriority = 0;
    CString m_strTimeTelephonyAvailable;
    int m_nTimeZoneId = -1;
    bool m_bHasAppointment = false;
    LONG m_nAppointmentAgentId = 0;
    int m_nLastTelephonyResult = -1;
    int m_nLastTelephonySubResult = -1;
    int m_nExternalUniqueIdFieldIndex = -1;
    int m_nPhoneFieldIndex = -1;
    int m_nEmailFieldIndex = -1;
};

// Deletes every record the array points to (null entries skipped) and empties the array: whoever holds
// such an array owns its records.
void ClearMonitorNextCallDataArray(CArray<CMonitorNextCallData*>& arrData);

template <class TContact>
CMonitorNextCallData::CMonitorNextCallData(const TContact& contact)
{
    const INT_PTR nCount = contact.GetFieldCount();
    m_arrFieldValues.SetSize(nCount);
    m_nListId = contact.GetListId();
    m_nContactId = contact.GetId();
    for (INT_PTR i = 0; i < nCount; ++i)
        m_arrFieldValues.SetAt(i, contact.GetFieldValueText(i, false));
    m_dPriority = contact.GetPriority();
    m_strTimeTelephonyAvailable = CStaticTools::ToString(contact.GetTimeTelephonyAvailable(), false);
    m_nTimeZoneId = contact.GetTimeZoneId();
    m_bHasAppointment = contact.HasAppointment();
    m_nAppointmentAgentId = contact.GetAppointmentAgentId();
    m_nLastTelephonyResult = static_cast<int>(contact.GetLastTelephonyResult());
    m_nLastTelephonySubResult = static_cast<int>(contact.GetLastTelephonySubResult());
    m_nExternalUniqueIdFieldIndex = static_cast<int>(contact.GetExternalUniqueIdFieldIndex());
    m_nPhoneFieldIndex = static_cast<int>(contact.GetPhoneFieldIndex());
    m_nEmailFieldIndex = static_cast<int>(contact.GetEmailFieldIndex());
}
