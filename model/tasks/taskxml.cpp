// The XML form of a task: element "Task" with its settings parts, list settings and run-time state.
#include "model/tasks/taskbase.h"

void CTaskBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
}

void CTaskBase::WriteDialingSettingsXml(const XmlChildArgs& /*args*/) const {}
void CTaskBase::WriteAppointmentSettingsXml(const XmlChildArgs& /*args*/) const {}
void CTaskBase::WriteCallResultSettingsXml(const XmlChildArgs& /*args*/) const {}
void CTaskBase::WriteCallbackOptionsXml(const XmlChildArgs& /*args*/) const {}
void CTaskBase::WriteListsSettingsXml(const XmlChildArgs& /*args*/) const {}
void CTaskBase::WriteObjectStateXml(const XmlChildArgs& /*args*/) const {}
void CTaskBase::ReadDialingSettingsXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
void CTaskBase::ReadAppointmentSettingsXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
void CTaskBase::ReadCallResultSettingsXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
void CTaskBase::ReadCallbackOptionsXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
void CTaskBase::ReadListsSettingsXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
void CTaskBase::ReadObjectStateXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
