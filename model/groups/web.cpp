#include "model/groups/web.h"

#include <memory>

#include "model/core/objecttype.h"
#include "model/rights/skill.h"
#include "tevcmn/propertylist.h"

namespace {

bool SameChannel(const CWeb::ChannelSettings& a, const CWeb::ChannelSettings& b, bool bCallMe)
{
    return (!bCallMe || a.m_nListId == b.m_nListId) && a.m_nPriority == b.m_nPriority && a.m_nRouteId == b.m_nRouteId &&
           a.m_nTaskId == b.m_nTaskId && a.m_nMaxOverflowDepth == b.m_nMaxOverflowDepth &&
           a.m_skillSettings.IsEqualTo(b.m_skillSettings);
}

}  // namespace

CWeb::CWeb() : CQelObject(static_cast<SHORT>(EObjectType::Web))
{
    m_bUseSharedState = false;
}

CWeb::CWeb(const CWeb& other) : CQelObject(other), CLFObjectMapClass<CWeb, CWeb>(other)
{
    CopyValues(other);
}

CWeb& CWeb::operator=(const CWeb& other)
{
    if (this != &other) {
        CopyFrom(other);
        CopyValues(other);
    }
    return *this;
}

void CWeb::CopyValues(const CWeb& other)
{
    m_strSubject = other.m_strSubject;
    m_chat = other.m_chat;
    m_callMe = other.m_callMe;
}

bool CWeb::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pWeb = dynamic_cast<const CWeb*>(pOther);
    return pWeb != nullptr && IsEqualTo(*pWeb);
}

bool CWeb::IsEqualTo(const CWeb& o) const
{
    if (this == &o)
        return true;
    return m_strSubject == o.m_strSubject && m_chat.m_nPriority == o.m_chat.m_nPriority && m_chat.m_nRouteId == o.m_chat.m_nRouteId &&
           m_chat.m_nTaskId == o.m_chat.m_nTaskId && m_chat.m_nMaxOverflowDepth == o.m_chat.m_nMaxOverflowDepth &&
           m_callMe.m_nPriority == o.m_callMe.m_nPriority && m_callMe.m_nRouteId == o.m_callMe.m_nRouteId &&
           m_callMe.m_nTaskId == o.m_callMe.m_nTaskId && m_callMe.m_nMaxOverflowDepth == o.m_callMe.m_nMaxOverflowDepth &&
           m_callMe.m_nListId == o.m_callMe.m_nListId && CQelObject::IsEqualTo(o) &&
           m_chat.m_skillSettings.IsEqualTo(o.m_chat.m_skillSettings) && m_callMe.m_skillSettings.IsEqualTo(o.m_callMe.m_skillSettings);
}

void CWeb::ApplySkillDefaults()
{
    CSkill::ApplyDefaultRequirements(m_chat.m_skillSettings);
    CSkill::ApplyDefaultRequirements(m_callMe.m_skillSettings);
}

// ---- XML ------------------------------------------------------------------------------------------------

void CWeb::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CWeb;
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Subject", m_strSubject);
    DeclareXmlChild(pChildren, u"CallMeSettings", static_cast<XmlChildWriter>(&Self::WriteCallMeSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadCallMeSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteCallMeSettingsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"ChatSettings", static_cast<XmlChildWriter>(&Self::WriteChatSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadChatSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteChatSettingsXml), XML_CHILD_SHARED);
}

void CWeb::WriteCallMeSettingsXml(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CWebCallMeSettingsSerializer>(const_cast<CWeb*>(this)));
}

void CWeb::ReadCallMeSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CWebCallMeSettingsSerializer serializer(this);
    serializer.LoadFromXml(pNode, nContext);
}

void CWeb::WriteChatSettingsXml(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CWebChatSettingsSerializer>(const_cast<CWeb*>(this)));
}

void CWeb::ReadChatSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CWebChatSettingsSerializer serializer(this);
    serializer.LoadFromXml(pNode, nContext);
}

CWeb::ChannelSettings* CWebChannelSettingsSerializer::Channel() const
{
    if (!m_pWeb)
        return nullptr;
    return m_bCallMe ? &m_pWeb->GetCallMeSettings() : &m_pWeb->GetChatSettings();
}

bool CWebChannelSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pSerializer = dynamic_cast<const CWebChannelSettingsSerializer*>(pOther);
    return pSerializer != nullptr && CompareValues(*pSerializer);
}

bool CWebChannelSettingsSerializer::CompareValues(const CWebChannelSettingsSerializer& other) const
{
    if (this == &other)
        return true;
    const CWeb::ChannelSettings* pMine = Channel();
    const CWeb::ChannelSettings* pOthers = other.Channel();
    if (!pMine || !pOthers || m_bCallMe != other.m_bCallMe)
        return pMine == pOthers && m_bCallMe == other.m_bCallMe;
    return SameChannel(*pMine, *pOthers, m_bCallMe);
}

void CWebChannelSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CWebChannelSettingsSerializer;
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    const CWeb::ChannelSettings* pChannel = Channel();
    if (!pChannel)
        return;
    // The contact list belongs to the call-me channel alone.
    if (m_bCallMe)
        DeclareXmlLong(pAttributes, u"ListId", pChannel->m_nListId);
    DeclareXmlLong(pAttributes, u"Priority", pChannel->m_nPriority);
    DeclareXmlLong(pAttributes, u"RouteId", pChannel->m_nRouteId);
    DeclareXmlLong(pAttributes, u"TaskId", pChannel->m_nTaskId);
    DeclareXmlLong(pAttributes, u"MaxOverflowDepth", pChannel->m_nMaxOverflowDepth);
    DeclareXmlChild(pChildren, u"ObjectSkillSettings", static_cast<XmlChildWriter>(&Self::WriteObjectSkillSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadObjectSkillSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteObjectSkillSettingsXml), XML_CHILD_SHARED);
}

void CWebChannelSettingsSerializer::WriteObjectSkillSettingsXml(const XmlChildArgs& args) const
{
    if (const CWeb::ChannelSettings* pChannel = Channel(); pChannel && args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CObjectSkillSetting>(pChannel->m_skillSettings));
}

void CWebChannelSettingsSerializer::ReadObjectSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    if (CWeb::ChannelSettings* pChannel = Channel())
        pChannel->m_skillSettings.LoadFromXml(pNode, nContext);
}

// ---- Property list --------------------------------------------------------------------------------------

CString CWeb::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Subject", m_strSubject);
    list.SetProperty(u"Description", m_strDescription);
    list.SetProperty(u"SurveyChat", static_cast<int32_t>(m_chat.m_nTaskId));
    list.SetProperty(u"SurveyCallMe", static_cast<int32_t>(m_callMe.m_nTaskId));
    list.SetProperty(u"RouteChat", static_cast<int32_t>(m_chat.m_nRouteId));
    list.SetProperty(u"RouteCallMe", static_cast<int32_t>(m_callMe.m_nRouteId));
    list.SetProperty(u"PriorityChat", static_cast<int32_t>(m_chat.m_nPriority));
    list.SetProperty(u"PriorityCallMe", static_cast<int32_t>(m_callMe.m_nPriority));
    list.SetProperty(u"MaxOverflowDepthChat", static_cast<int32_t>(m_chat.m_nMaxOverflowDepth));
    list.SetProperty(u"MaxOverflowDepthCallMe", static_cast<int32_t>(m_callMe.m_nMaxOverflowDepth));
    list.SetProperty(u"SkillValuesCallMe", m_callMe.m_skillSettings.ToString());
    list.SetProperty(u"SkillValuesChat", m_chat.m_skillSettings.ToString());
    list.SetProperty(u"CallBackList", static_cast<int32_t>(m_callMe.m_nListId));
    list.SetProperty(u"Deleted", m_bDeleted);
    return list.GetString();
}

void CWeb::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    auto readLong = [&list](LPCTSTR pszKey, LONG& nField) {
        int32_t nValue = 0;
        if (list.GetProperty(pszKey, nValue))
            nField = nValue;
    };
    readLong(u"Id", m_nId);
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Subject", m_strSubject);
    list.GetProperty(u"Description", m_strDescription);
    readLong(u"SurveyChat", m_chat.m_nTaskId);
    readLong(u"SurveyCallMe", m_callMe.m_nTaskId);
    readLong(u"RouteChat", m_chat.m_nRouteId);
    readLong(u"RouteCallMe", m_callMe.m_nRouteId);
    readLong(u"PriorityChat", m_chat.m_nPriority);
    readLong(u"PriorityCallMe", m_callMe.m_nPriority);
    readLong(u"MaxOverflowDepthChat", m_chat.m_nMaxOverflowDepth);
    readLong(u"MaxOverflowDepthCallMe", m_callMe.m_nMaxOverflowDepth);
    CString strSkills;
    if (list.GetProperty(u"SkillValuesCallMe", strSkills))
        m_callMe.m_skillSettings.FromString(strSkills);
    if (list.GetProperty(u"SkillValuesChat", strSkills))
        m_chat.m_skillSettings.FromString(strSkills);
    readLong(u"CallBackList", m_callMe.m_nListId);
    list.GetProperty(u"Deleted", m_bDeleted);
}

template class CLFObjectMap<CWeb>;
template class CLFObjectMapAccess<CWeb>;
template class CLFObjectLoop<CWeb>;
template class CLFObjectEdit<CWeb>;
template class CLFObjectMapClassBase<CWeb, CWeb>;
template class CLFObjectMapClass<CWeb, CWeb>;
