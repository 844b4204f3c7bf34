/*
 * Turns a next-contact record into one line of text and back, and frees arrays of such records.
 * The text starts with the number of field values, so the reader knows where the values stop and
 * the twelve fixed fields begin. Writer and reader rely on position alone, so their field order
 * must change together.
 */
#include "model/contacts/monitornextcalldata.h"

#include <algorithm>

#include "platform/debug.h"

namespace {

constexpr TCHAR kFieldSeparator = u'\v';

}  // namespace

// The scalar fields are copied in the initialiser list and the value array in the body. A new
// field has to be added by hand, or copies carry its default.
CMonitorNextCallData::CMonitorNextCallData(const CMonitorNextCallData& other)
    : CObject(),
      m_nListId(other.m_nListId),
      m_nContactId(other.m_nContactId),
      m_dPriority(other.m_dPriority),
      m_strTimeTelephonyAvailable(other.m_strTimeTelephonyAvailable),
      m_nTimeZoneId(other.m_nTimeZoneId),
      m_bHasAppointment(other.m_bHasAppointment),
      m_nAppointmentAgentId(other.m_nAppointmentAgentId),
      m_nLastTelephonyResult(other.m_nLastTelephonyResult),
      m_nLastTelephonySubResult(other.m_nLastTelephonySubResult),
      m_nExternalUniqueIdFieldIndex(other.m_nExternalUniqueIdFieldIndex),
      m_nPhoneFieldIndex(other.m_nPhoneFieldIndex),
      m_nEmailFieldIndex(other.m_nEmailFieldIndex)
{
    m_arrFieldValues.Copy(other.m_arrFieldValues);
}

// Never grows the array: set the count first. The test after the assertion still guards builds in
// which ASSERT is compiled out.
void CMonitorNextCallData::SetFieldValue(INT_PTR nIndex, const CString& strValue)
{
    ASSERT(nIndex >= 0 && nIndex < m_arrFieldValues.GetSize());
    if (nIndex >= 0 && nIndex < m_arrFieldValues.GetSize())
        m_arrFieldValues.SetAt(nIndex, strValue);
}

// Values A and B with priority 1.5 and list 7 give 2, A, B, 1.500, 7 and so on, split by vertical
// tabs. Priority keeps three decimals, so finer differences are lost.
CString CMonitorNextCallData::ToText() const
{
    CString strText;
    strText.Format(u"%d\v", static_cast<int>(m_arrFieldValues.GetSize()));
    for (INT_PTR i = 0; i < m_arrFieldValues.GetSize(); ++i) {
        strText += m_arrFieldValues.GetAt(i);
        strText += kFieldSeparator;
    }
    strText.AppendFormat(u"%s\v%ld\v%ld\v%s\v%d\v%c\v%ld\v%d\v%d\v%d\v%d\v%d",
                         CStaticTools::FormatDoubleAsEnglish(u"%.3lf", m_dPriority).GetString(), m_nListId,
                         m_nContactId, m_strTimeTelephonyAvailable.GetString(), m_nTimeZoneId,
                         m_bHasAppointment ? u'Y' : u'N', m_nAppointmentAgentId, m_nLastTelephonyResult,
                         m_nLastTelephonySubResult, m_nExternalUniqueIdFieldIndex, m_nPhoneFieldIndex,
                         m_nEmailFieldIndex);
    return strText;
}

void CMonitorNextCallData::FromText(const CString& strText)
{
    CStringArray arrPieces;
    CStaticTools::LireChaineSeparateurString(strText, kFieldSeparator, arrPieces);
    INT_PTR nNext = 0;
    // Past the last piece this yields an empty string and leaves the position where it is, so the
    // position never exceeds the piece count.
    auto next = [&]() -> CString { return nNext < arrPieces.GetSize() ? arrPieces.GetAt(nNext++) : CString(); };

    // The count comes from the peer: it never makes more values than the text has pieces.
    const INT_PTR nStated = CStaticTools::ToInt(next());
    // The count piece is already consumed here, so a text of three pieces stating 5 gives two
    // values, and a negative count gives none.
    const INT_PTR nCount = std::clamp<INT_PTR>(nStated, 0, arrPieces.GetSize() - nNext);
    m_arrFieldValues.SetSize(nCount);
    for (INT_PTR i = 0; i < nCount; ++i)
        m_arrFieldValues.SetAt(i, next());
    m_dPriority = CStaticTools::ToDouble(next(), true);
    m_nListId = CStaticTools::ToLong(next());
    m_nContactId = CStaticTools::ToLong(next());
    m_strTimeTelephonyAvailable = next();
    m_nTimeZoneId = CStaticTools::ToInt(next());
    // Only an exact Y sets the flag; a missing piece clears it.
    m_bHasAppointment = next() == CString(u"Y");
    m_nAppointmentAgentId = CStaticTools::ToLong(next());
    m_nLastTelephonyResult = CStaticTools::ToInt(next());
    m_nLastTelephonySubResult = CStaticTools::ToInt(next());
    m_nExternalUniqueIdFieldIndex = CStaticTools::ToInt(next());
    m_nPhoneFieldIndex = CStaticTools::ToInt(next());
    m_nEmailFieldIndex = CStaticTools::ToInt(next());
}

void ClearMonitorNextCallDataArray(CArray<CMonitorNextCallData*>& arrData)
{
    for (INT_PTR i = 0; i < arrData.GetSize(); ++i)
        delete arrData.GetAt(i);
    // Until this call the array still holds pointers to the deleted records.
    arrData.RemoveAll();
}
