/*
 * Carries a coding group's context questions between the group and its XML block. When writing,
 * PrepareWrite turns the group's three parallel lists into questions, which CollectQuestions then
 * hands out. When loading, LoadQuestion appends one question per element, and FinishLoad splits
 * them into parallel lists again for the group.
 */
#include "model/blocks/codinggroupcontext.h"

#include <algorithm>

bool CodingGroupContext::Question::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const Question*>(pOther);
    return p && m_nId == p->m_nId && m_nType == p->m_nType && m_strShortcut == p->m_strShortcut;
}

void CodingGroupContext::Question::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Id", m_nId);
    DeclareXmlString(pAttributes, u"Shortcut", m_strShortcut);
    DeclareXmlLong(pAttributes, u"Type", m_nType);
}

bool CodingGroupContext::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    auto p = dynamic_cast<const CodingGroupContext*>(pOther);
    if (!p || m_arrQuestions.size() != p->m_arrQuestions.size()) return false;
    // Questions match in any order, so the same ones listed differently still make equal blocks.
    for (const Question& question : m_arrQuestions) {
        auto it = std::find_if(p->m_arrQuestions.begin(), p->m_arrQuestions.end(),
                               [&](const Question& other) { return question.IsEqual(&other); });
        if (it == p->m_arrQuestions.end()) return false;
    }
    return true;
}

void CodingGroupContext::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlChild(pChildren, u"CGCQuestion", static_cast<XmlChildWriter>(&CodingGroupContext::CollectQuestions),
                    static_cast<XmlChildReader>(&CodingGroupContext::LoadQuestion),
                    static_cast<XmlChildWriter>(&CodingGroupContext::CollectQuestions), 0);
}

void CodingGroupContext::PrepareWrite(CXmlSerializable* pOwner)
{
    auto pGroup = dynamic_cast<const CCodingGroupContextOwner*>(pOwner);
    if (!pGroup) return;
    CArray<LONG, LONG> arrIds, arrRoles;
    CStringArray arrShortcuts;
    pGroup->GetContextQuestions(arrIds, arrShortcuts, arrRoles);
    // The shortest list limits the count, so that no index runs past an end: sizes 3, 2 and 3 give
    // two questions.
    const INT_PTR nCount = std::min({arrIds.GetSize(), arrShortcuts.GetSize(), arrRoles.GetSize()});
    for (INT_PTR i = 0; i < nCount; ++i) m_arrQuestions.emplace_back(arrIds[i], arrShortcuts[i], arrRoles[i]);
}

void CodingGroupContext::FinishLoad(CXmlSerializable* pOwner)
{
    auto pGroup = dynamic_cast<CCodingGroupContextOwner*>(pOwner);
    // A block without questions leaves the group's current ones in place, so loading an empty
    // block does not clear them.
    if (!pGroup || m_arrQuestions.empty()) return;
    CArray<LONG, LONG> arrIds, arrRoles;
    CStringArray arrShortcuts;
    // One value goes into each list per question, which keeps an index pointing at the same
    // question in all three.
    for (const Question& question : m_arrQuestions) {
        arrIds.Add(question.m_nId);
        arrShortcuts.Add(question.m_strShortcut);
        arrRoles.Add(question.m_nType);
    }
    pGroup->SetContextQuestions(arrIds, arrShortcuts, arrRoles);
}

void CodingGroupContext::CollectQuestions(const XmlChildArgs& args) const
{
    if (!args.pList) return;
    // The list receives pointers into the vector, so it must be used before m_arrQuestions
    // changes; growth could move the questions.
    for (const Question& question : m_arrQuestions) args.pList->push_back(&question);
}

void CodingGroupContext::LoadQuestion(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    Question question;
    question.LoadFromXml(pNode, nContext);
    m_arrQuestions.push_back(question);
}
