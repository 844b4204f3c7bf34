// The XML form of a survey task: element "SurveyTask".
#include "model/tasks/surveytaskbase.h"

void CSurveyTaskBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CTaskBase::DefineXmlEntries(pAttributes, pChildren);
}

void CSurveyTaskBase::WriteWebSurveyXml(const CXmlAttributeSerializationEntry* /*pEntry*/, CString& /*strOut*/) const {}

void CSurveyTaskBase::WriteSkillsXml(const XmlChildArgs& /*args*/) const {}

void CSurveyTaskBase::ReadSkillsXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
