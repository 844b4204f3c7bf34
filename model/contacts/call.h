// CCall: one entry of a contact's call history, as its list's call table keeps it: when, to which number,
// by which agent, in which call-back shift, with which result, for which derivation, and the contact's
// recovery time when the call was written.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CArchive;

class CCall {
public:
    // Every number 0, no telephone, both times null.
    CCall();
    CCall(const CCall& other) = default;
    CCall& operator=(const CCall& other) = default;
    virtual ~CCall() = default;

    // The MFC archive form: the members in declaration order.
    virtual void Serialize(CArchive& ar);

    // A call history in the archive: the archive's count form, then each entry. Reading appends to the
    // history; data that ends early throws as the archive does.
    static void SerializeHistory(CArchive& ar, std::vector<CCall>& arrCalls);
    // Earlier time first; a null time is neither earlier nor later than any time.
    static int CompareByTime(const CCall& first, const CCall& second);

    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG n) { m_nCallId = n; }
    const CString& GetTelephone() const { return m_strTelephone; }
    void SetTelephone(const CString& str) { m_strTelephone = str; }
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG n) { m_nAgentId = n; }
    const COleDateTime& GetTime() const { return m_odtTimeUTC; }  // UTC
    void SetTime(const COleDateTime& odt) { m_odtTimeUTC = odt; }
    LONG GetAgentUTCOffset() const { return m_nUTCOffsetAgent; }  // seconds
    void SetAgentUTCOffset(LONG n) { m_nUTCOffsetAgent = n; }
    LONG GetRespondentUTCOffset() const { return m_nUTCOffsetRespondent; }
    void SetRespondentUTCOffset(LONG n) { m_nUTCOffsetRespondent = n; }
    LONG GetShift() const { return m_nShift; }
    void SetShift(LONG n) { m_nShift = n; }
    SHORT GetResult() const { return m_nResult; }
    void SetResult(SHORT n) { m_nResult = n; }
    SHORT GetSubResult() const { return m_nSubResult; }
    void SetSubResult(SHORT n) { m_nSubResult = n; }
    LONG GetDerivation() const { return m_nDerivation; }
    void SetDerivation(LONG n) { m_nDerivation = n; }
    // The contact's recovery time when the call was written. A null time is kept as the zero date, so an
    // entry read from the database never holds a null one.
    const COleDateTime& GetRecoverTime() const { return m_odtLastRecoverUTC; }
    void SetRecoverTime(const COleDateTime& odt);

private:
    LONG m_nCallId = 0;
    CString m_strTelephone;
    LONG m_nAgentId = 0;
    COleDateTime m_odtTimeUTC;
    LONG m_nUTCOffsetAgent = 0;
    LONG m_nUTCOffsetRespondent = 0;
    LONG m_nShift = 0;
    SHORT m_nResult = 0;
    SHORT m_nSubResult = 0;
    LONG m_nDerivation = 0;
    COleDateTime m_odtLastRecoverUTC;
};
