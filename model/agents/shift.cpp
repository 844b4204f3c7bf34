#include "model/agents/shift.h"

#include "tevcmn/statictools.h"

CShiftNode::CShiftNode(SHORT nWeekday, LONG nStartTime, LONG nEndTime)
    : m_nShiftNumber(-1), m_nWeekday(nWeekday), m_nStartTime(nStartTime), m_nEndTime(nEndTime)
{
}

bool CShiftNode::IsEqual(const CXmlSerializable* pOther) const
{
    const CShiftNode* pNode = dynamic_cast<const CShiftNode*>(pOther);
    return pNode != nullptr && IsEqualTo(*pNode);
}

bool CShiftNode::IsEqualTo(const CShiftNode& other) const
{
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
        if (arrNumbers.GetSize() <= 2)
            continue;
        CShiftNode node(static_cast<SHORT>(arrNumbers[0]), arrNumbers[1], arrNumbers[2]);
        m_arrShiftNodes.Add(node);
    }
}
