// CCall: one call of a contact as its list's call table keeps it.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CCall {
public:
    const COleDateTime& GetTime() const { return m_odtTime; }  // UTC
    void SetTime(const COleDateTime& odt) { m_odtTime = odt; }
    LONG GetAgentUTCOffset() const { return m_nAgentUTCOffset; }  // seconds
    void SetAgentUTCOffset(LONG n) { m_nAgentUTCOffset = n; }
    LONG GetRespondentUTCOffset() const { return m_nRespondentUTCOffset; }
    void SetRespondentUTCOffset(LONG n) { m_nRespondentUTCOffset = n; }
    LONG GetShift() const { return m_nShift; }
    void SetShift(LONG n) { m_nShift = n; }
    SHORT GetResult() const { return m_nResult; }
    void SetResult(SHORT n) { m_nResult = n; }
    SHORT GetSubResult() const { return m_nSubResult; }
    void SetSubResult(SHORT n) { m_nSubResult = n; }
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG n) { m_nAgentId = n; }
    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG n) { m_nCallId = n; }
    const CString& GetTelephone() const { return m_strTelephone; }
    void SetTelephone(const CString& str) { m_strTelephone = str; }
    LONG GetDerivation() const { return m_nDerivation; }
    void SetDerivation(LONG n) { m_nDerivation = n; }
    // The contact's recovery time when the call was made; null in its first cycle.
    const COleDateTime& GetRecoverTime() const { return m_odtRecover; }
    void SetRecoverTime(const COleDateTime& odt) { m_odtRecover = odt; }

private:
    COleDateTime m_odtTime;
    LONG m_nAgentUTCOffset = 0;
    LONG m_nRespondentUTCOffset = 0;
    LONG m_nShift = 0;
    SHORT m_nResult = 0;
    SHORT m_nSubResult = 0;
    LONG m_nAgentId = 0;
    LONG m_nCallId = 0;
    CString m_strTelephone;
    LONG m_nDerivation = 0;
    COleDateTime m_odtRecover;
};
