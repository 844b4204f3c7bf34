/*
 * Stores single calls and call histories in a binary archive and orders calls by their UTC time.
 * The archive has no field names, so reading depends on the exact order and widths used in
 * writing.
 */
#include "model/contacts/call.h"

#include "platform/archive.h"
#include "platform/archivecount.h"

CCall::CCall()
{
    m_odtTimeUTC.SetStatus(COleDateTime::null);
    m_odtLastRecoverUTC.SetStatus(COleDateTime::null);
}

// A null time is stored as date value 0.0, so after this call the field is no longer null, unlike
// after construction.
void CCall::SetRecoverTime(const COleDateTime& odt)
{
    m_odtLastRecoverUTC = odt;
    if (odt.GetStatus() == COleDateTime::null) m_odtLastRecoverUTC = COleDateTime(0.0);
}

void CCall::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_nCallId) << m_strTelephone << static_cast<int32_t>(m_nAgentId) << m_odtTimeUTC
           << static_cast<int32_t>(m_nUTCOffsetAgent) << static_cast<int32_t>(m_nUTCOffsetRespondent)
           << static_cast<int32_t>(m_nShift) << static_cast<WORD>(m_nResult) << static_cast<WORD>(m_nSubResult)
           << static_cast<int32_t>(m_nDerivation) << m_odtLastRecoverUTC;
        return;
    }
    // Results travel as unsigned 16-bit words; casting back restores the sign: -1 is written as
    // 65535 and read as -1.
    WORD nResult = 0;
    WORD nSubResult = 0;
    ar >> m_nCallId >> m_strTelephone >> m_nAgentId >> m_odtTimeUTC >> m_nUTCOffsetAgent >> m_nUTCOffsetRespondent >>
        m_nShift >> nResult;
    m_nResult = static_cast<SHORT>(nResult);
    ar >> nSubResult;
    m_nSubResult = static_cast<SHORT>(nSubResult);
    ar >> m_nDerivation >> m_odtLastRecoverUTC;
}

// Loading appends to the vector and does not clear it first.
void CCall::SerializeHistory(CArchive& ar, std::vector<CCall>& arrCalls)
{
    if (ar.IsStoring()) {
        WriteArchiveCount(ar, arrCalls.size());
        for (CCall& call : arrCalls) call.Serialize(ar);
        return;
    }
    // One entry after the other: a count the data does not hold ends at the data's end.
    for (uint64_t n = ReadArchiveCount(ar); n > 0; --n) {
        CCall call;
        call.Serialize(ar);
        arrCalls.push_back(call);
    }
}

int CCall::CompareByTime(const CCall& first, const CCall& second)
{
    const COleDateTime& a = first.m_odtTimeUTC;
    const COleDateTime& b = second.m_odtTimeUTC;
    // Here 0 means that no order can be told, not that the times are equal.
    if (a.GetStatus() != COleDateTime::valid || b.GetStatus() != COleDateTime::valid) return 0;
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}
