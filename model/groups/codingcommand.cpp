/*
 * Carries one coding answer between property-list text, a plain data text and command markup. The
 * data type selects which one of the value members (closed codes, number, date or open text) is
 * read or written; the others keep their old contents. The markup takes its data from the same
 * plain text that GetDataText returns.
 */
#include "model/groups/codingcommand.h"

#include "model/xml/xmlserializable.h"
#include "tevcmn/propertylist.h"

void CCodingCommand::SetFromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    // Shared by the three reads below; each copies it only after its key was found, so an absent
    // key leaves its member unchanged.
    int32_t nValue = 0;
    if (list.GetProperty(u"Survey", nValue))
        m_nSurveyID = nValue;
    if (list.GetProperty(u"Interview", nValue))
        m_nIntID = nValue;
    if (list.GetProperty(u"Question", nValue))
        m_nQuestionID = nValue;
    int16_t nDataType = 0;
    if (list.GetProperty(u"DataType", nDataType))
        m_nDataType = nDataType;
    CString strLoops;
    if (list.GetProperty(u"LoopIds", strLoops))
        CStaticTools::ReadStringSeparatorArrayLong(strLoops, u';', m_arrLoopIds);
    // Must follow the DataType read, as it decides which value key is looked at; without that key
    // the type already held applies.
    switch (m_nDataType) {
    case CLOSED: {
        CString strClosed;
        if (list.GetProperty(u"Closed", strClosed))
            CStaticTools::ReadStringSeparatorArrayLong(strClosed, u';', m_arrClosed);
        break;
    }
    case NUMERIC: list.GetProperty(u"Num", m_dNum); break;
    case DATE_TIME: list.GetProperty(u"Date", m_odtDate); break;
    case OPEN: list.GetProperty(u"Open", m_strOpen); break;
    default: break;
    }
}

CString CCodingCommand::GetDataText() const
{
    CString strText;
    switch (m_nDataType) {
    case CLOSED: return CStaticTools::WriteStringSeparatorArrayLong(m_arrClosed, u';');
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3, not
    // 0.30000000000000004.
    case NUMERIC: strText.Format(u"%.15g", m_dNum); return strText;
    case DATE_TIME: return m_odtDate.Format(u"%Y-%m-%d %H:%M:%S");
    case OPEN: return m_strOpen;
    default: return strText;
    }
}

void CCodingCommand::SetDataFromText(SHORT nDataType, const CString& strText)
{
    // Stored even for a type the switch does not know; no value changes then, and GetDataText
    // returns an empty text.
    m_nDataType = nDataType;
    switch (nDataType) {
    case CLOSED: CStaticTools::ReadStringSeparatorArrayLong(strText, u';', m_arrClosed); break;
    case NUMERIC: m_dNum = CStaticTools::ToDouble(strText, true); break;
    case DATE_TIME:
        // A text that does not parse leaves 0 with the invalid status.
        m_odtDate.ParseDateTime(strText);
        break;
    case OPEN: m_strOpen = strText; break;
    default: break;
    }
}

void CCodingCommand::AddToMarkup(CString& strMarkup) const
{
    // The casts are needed because a variadic call cannot convert a string object to a pointer;
    // the temporaries live until the whole statement ends.
    strMarkup.AppendFormat(u"<Command Type=\"%d\" OpID=\"%ld\" IntID=\"%ld\" LoopID=\"%s\" QuestionID=\"%ld\" "
                           u"DataType=\"%d\" SurveyID=\"%ld\" GroupID=\"%ld\" Time=\"%s\">",
                           static_cast<int>(m_nType), m_nOpID, m_nIntID,
                           static_cast<LPCTSTR>(CStaticTools::WriteStringSeparatorArrayLong(m_arrLoopIds, u';')),
                           m_nQuestionID, static_cast<int>(m_nDataType), m_nSurveyID, m_nGroupID,
                           static_cast<LPCTSTR>(CStaticTools::ToString(static_cast<DATE>(m_odtTime), true)));
    // Open text may hold markup characters, so it is escaped. Data is written even when empty,
    // DataBefore only when it has text.
    strMarkup += u"<Data>" + CXmlSerializable::XmlEscape(GetDataText()) + u"</Data>";
    if (!m_strDataBefore.IsEmpty())
        strMarkup += u"<DataBefore>" + CXmlSerializable::XmlEscape(m_strDataBefore) + u"</DataBefore>";
    strMarkup += u"</Command>";
}
