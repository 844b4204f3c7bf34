/*
 * Compares callback shifts and their weekly windows, converts them to and from XML and a compact
 * text, and works out when a window next starts. A shift stamps its own number on its nodes when
 * they are added, read from XML or renumbered, because the node's XML leaves the number out. Nodes
 * from FromText carry -1 until SetShiftNumber runs.
 */
#include "model/agents/shift.h"

#include "infra/xml/xmlnode.h"
#include "platform/carray.h"
#include "tevcmn/statictools.h"

// SetEndTime's mapping of 0 to 1440 is not applied here, so pass 1440 for a window that ends at
// midnight.
CShiftNode::CShiftNode(SHORT nWeekday, LONG nStartTime, LONG nEndTime)
    : m_nShiftNumber(-1), m_nWeekday(nWeekday), m_nStartTime(nStartTime), m_nEndTime(nEndTime)
{
}

CShiftNode::CShiftNode(SHORT nShiftNumber, SHORT nWeekday, LONG nStartTime, LONG nEndTime)
    : m_nShiftNumber(nShiftNumber), m_nWeekday(nWeekday), m_nStartTime(nStartTime), m_nEndTime(nEndTime)
{
}

void CShiftNode::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlShort(pAttributes, u"Weekday", m_nWeekday);
    DeclareXmlLong(pAttributes, u"StartTime", m_nStartTime);
    DeclareXmlLong(pAttributes, u"EndTime", m_nEndTime);
}

COleDateTime CShiftNode::GetNextStart(const COleDateTime& odtFrom) const
{
    // The calendar's day of week counts Sunday as 1; windows count Monday as 0.
    int nToday = odtFrom.GetDayOfWeek() - 2;
    // Sunday gives 1 - 2 = -1 and becomes 6; Monday gives 0.
    if (nToday < 0)
        nToday = 6;
    int nDaysAhead = 0;
    // The end minute still belongs to the window: with an end of 1020, 17:00 gives today and 17:01
    // gives a week ahead. For another weekday the distance wraps forward: a Monday window seen on
    // Thursday is 0 - 3 + 7 = 4 days away.
    if (m_nWeekday == nToday)
        nDaysAhead = m_nEndTime < odtFrom.GetHour() * 60 + odtFrom.GetMinute() ? 7 : 0;
    else if (m_nWeekday < nToday)
        nDaysAhead = m_nWeekday - nToday + 7;
    else
        nDaysAhead = m_nWeekday - nToday;
    COleDateTime odtStart;
    odtStart.SetDate(odtFrom.GetYear(), odtFrom.GetMonth(), odtFrom.GetDay());
    // odtStart holds midnight of the starting day, so a start of 570 adds 9 hours and 30 minutes.
    return odtStart + COleDateTimeSpan(nDaysAhead, m_nStartTime / 60, m_nStartTime % 60, 0);
}

bool CShiftNode::IsEqual(const CXmlSerializable* pOther) const
{
    const CShiftNode* pNode = dynamic_cast<const CShiftNode*>(pOther);
    return pNode != nullptr && IsEqualTo(*pNode);
}

bool CShiftNode::IsEqualTo(const CShiftNode& other) const
{
    // The shift number counts too: a window with -1 from FromText differs from the same window
    // numbered 3.
    return m_nShiftNumber == other.m_nShiftNumber && m_nWeekday == other.m_nWeekday &&
           m_nStartTime == other.m_nStartTime && m_nEndTime == other.m_nEndTime;
}

bool CShift::IsEqual(const CXmlSerializable* pOther) const
{
    const CShift* pShift = dynamic_cast<const CShift*>(pOther);
    return pShift != nullptr && IsEqualTo(*pShift);
}

bool CShift::IsEqualTo(const CShift& other) const
{
    if (this == &other)
        return true;
    if (m_nShiftNumber != other.m_nShiftNumber || m_strDescription != other.m_strDescription ||
        m_bLastResort != other.m_bLastResort || m_arrShiftNodes.GetSize() != other.m_arrShiftNodes.GetSize())
        return false;
    for (INT_PTR i = 0; i < m_arrShiftNodes.GetSize(); ++i) {
        if (!m_arrShiftNodes[i].IsEqualTo(other.m_arrShiftNodes[i]))
            return false;
    }
    return true;
}

void CShift::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlShort(pAttributes, u"ShiftNumber", m_nShiftNumber, XML_KEY);
    DeclareXmlString(pAttributes, u"Description", m_strDescription);
    DeclareXmlBool(pAttributes, u"LastResort", m_bLastResort);
    DeclareXmlChild(pChildren, u"ShiftNodes", static_cast<XmlChildWriter>(&CShift::WriteShiftNodesXml),
                    static_cast<XmlChildReader>(&CShift::ReadShiftNodesXml), nullptr,
                    XML_CHILD_WRAP | XML_CHILD_ID_FILTER);
}

void CShift::WriteShiftNodesXml(const XmlChildArgs& args) const
{
    if (!args.pList)
        return;
    // A missing or empty id list means no filter, so the nodes are all written.
    const bool bFiltered = args.pIds && args.pIds->GetSize() > 0;
    for (const CShiftNode& node : m_arrShiftNodes) {
        bool bListed = !bFiltered;
        for (INT_PTR i = 0; bFiltered && i < args.pIds->GetSize() && !bListed; ++i)
            bListed = static_cast<LONG>(args.pIds->GetAt(i)) == node.GetShiftNumber();
        // The list receives pointers into m_arrShiftNodes, so they hold only until that array
        // changes or the shift is destroyed.
        if (bListed)
            args.pList->push_back(&node);
    }
}

void CShift::ReadShiftNodesXml(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    // Clearing comes before the null test, so a null pNode leaves the shift without nodes.
    m_arrShiftNodes.RemoveAll();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        CShiftNode node;
        node.LoadFromXml(pChild);
        // Takes the number the shift has at this moment, so ShiftNumber has to be loaded before
        // the nodes.
        node.SetShiftNumber(m_nShiftNumber);
        m_arrShiftNodes.Add(node);
    }
}

void CShift::SetShiftNumber(SHORT nShiftNumber)
{
    m_nShiftNumber = nShiftNumber;
    for (CShiftNode& node : m_arrShiftNodes)
        node.SetShiftNumber(nShiftNumber);
}

void CShift::AddShiftNode(const CShiftNode& node)
{
    const INT_PTR nIndex = m_arrShiftNodes.Add(node);
    m_arrShiftNodes[nIndex].SetShiftNumber(m_nShiftNumber);
}

CString CShift::ToText() const
{
    CString strText;
    // A shift "Late", not last resort, with Monday 9:00 to 17:00 gives "Late\r0\r0:540:1020;". The
    // description must not contain \r, since FromText splits on it.
    strText.Format(u"%s\r%d\r", m_strDescription.GetString(), m_bLastResort ? 1 : 0);
    for (const CShiftNode& node : m_arrShiftNodes)
        strText.AppendFormat(u"%d:%ld:%ld;", static_cast<int>(node.GetWeekday()), node.GetStartTime(), node.GetEndTime());
    return strText;
}

void CShift::FromText(const CString& strText)
{
    CStringArray arrParts;
    CStaticTools::LireChaineSeparateurString(strText, u'\r', arrParts);
    // The splitter drops the empty node part of a shift without nodes; that shift must still read back.
    if (arrParts.GetSize() == 2 && !strText.IsEmpty() && strText[strText.GetLength() - 1] == u'\r')
        arrParts.Add(CString());
    if (arrParts.GetSize() <= 2)
        return;
    m_strDescription = arrParts[0];
    m_bLastResort = CStaticTools::ToBool(arrParts[1]);
    CStringArray arrNodes;
    CStaticTools::LireChaineSeparateurString(arrParts[2], u';', arrNodes);
    for (const CString& strNode : arrNodes) {
        CLongArray arrNumbers;
        CStaticTools::ReadStringSeparatorArrayLong(strNode, u':', arrNumbers);
        // Skips a piece with fewer than three numbers, such as "0:540", and goes on with the next.
        if (arrNumbers.GetSize() <= 2)
            continue;
        CShiftNode node(static_cast<SHORT>(arrNumbers[0]), arrNumbers[1], arrNumbers[2]);
        m_arrShiftNodes.Add(node);
    }
}
