// The XML form of a survey task: element "SurveyTask".
#include "infra/xml/xmlnode.h"
#include "model/tasks/surveytaskbase.h"

void CSurveyTaskBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    // The base class adds its entries to the same maps, so leaving this call out would drop them
    // from the survey task's XML.
    CTaskBase::DefineXmlEntries(pAttributes, pChildren);
    using Self = CSurveyTaskBase;
    DeclareXmlLong(pAttributes, u"QuotaMinimumTargetCount", m_nQuotaMinimumTargetCount);
    DeclareXmlLong(pAttributes, u"QuotaMaximumTargetCount", m_nQuotaMaximumTargetCount);
    DeclareXmlInt(pAttributes, u"InterviewStorage", m_nInterviewStorage);
    DeclareXmlInt(pAttributes, u"DataEncryption", m_nDataEncryption);
    DeclareXmlLong(pAttributes, u"DatabaseConnectionConfiguration", m_nDatabaseConnectionConfiguration, XML_KEY);
    DeclareXmlBool(pAttributes, u"KeepIncompletes", m_bKeepIncompletes);
    DeclareXmlBool(pAttributes, u"IsAllowBlock", m_bIsAllowBlock);
    DeclareXmlShort(pAttributes, u"ProgressionType", m_nProgressionType);
    DeclareXmlInt(pAttributes, u"FeedbackType", m_nFeedbackType);
    DeclareXmlDateTime(pAttributes, u"InterviewFilterBefore", m_odtInterviewFilterBefore);
    DeclareXmlInt(pAttributes, u"InterviewFilterCallbackBehavior", m_nInterviewFilterCallbackBehavior);
    // Computed from the survey state: never read, never a difference.
    DeclareXmlCustomAttribute(pAttributes, u"WebSurvey", static_cast<XmlAttributeWriter>(&Self::WriteWebSurveyXml), nullptr,
                              &CXmlSerializable::CompareXmlAlwaysEqual);
    DeclareXmlChild(pChildren, u"Skills", static_cast<XmlChildWriter>(&Self::WriteSkillsXml),
                    static_cast<XmlChildReader>(&Self::ReadSkillsXml), nullptr, XML_CHILD_WRAP);
    DeclareXmlGuid(pAttributes, u"Guid", m_guid);
}

void CSurveyTaskBase::WriteWebSurveyXml(const CXmlAttributeSerializationEntry* /*pEntry*/, CString& strOut) const
{
    // Writes the whole attribute, name and quotes included, for example WebSurvey="true". The
    // trailing space separates it from the next attribute. The value needs no escaping, as it can
    // be just one of two fixed words.
    strOut.AppendFormat(u"%s=\"%s\" ", u"WebSurvey", IsWebSurvey() ? u"true" : u"false");
}

void CSurveyTaskBase::WriteSkillsXml(const XmlChildArgs& args) const
{
    if (!args.pList)
        return;
    // The loop variable must stay a reference: the list receives the addresses of the elements in
    // m_arrSkills, and a copy would leave dangling pointers. For the same reason m_arrSkills must
    // not change until the list has been used.
    for (const CSurveySkillMinimum& requirement : m_arrSkills)
        args.pList->push_back(&requirement);
}

void CSurveyTaskBase::ReadSkillsXml(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    // Cleared before the null check, so reading without a node leaves no skills, and reading twice
    // replaces the list instead of doubling it.
    m_arrSkills.clear();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Other node types are passed over. Two skill elements with a text node between them give
        // two entries, in document order.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        CSurveySkillMinimum requirement;
        requirement.LoadFromXml(pChild);
        m_arrSkills.push_back(std::move(requirement));
    }
}
