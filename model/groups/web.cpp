/*
 * Carries a web object, a subject plus one settings block each for chat and call-me, between
 * memory, XML and property-list text. For XML, the object hands each block to a serializer that
 * points back into it, so reading changes the object directly. For text, a single field table
 * drives both directions. Both blocks have the same type, but the contact list counts for call-me
 * alone, and comparison, XML and the table all keep to that.
 */
#include "model/groups/web.h"

#include <memory>

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "model/rights/skill.h"
#include "tevcmn/propertylist.h"

namespace {

// The list Id counts only when bCallMe is set: two chat blocks that differ in m_nListId alone are
// the same.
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

// CopyFrom brings over the inherited part and CopyValues the fields of this class; both are needed
// for a full copy.
CWeb& CWeb::operator=(const CWeb& other)
{
    if (this != &other) {
        CopyFrom(other);
        CopyValues(other);
    }
    return *this;
}

// Each block is copied whole, so the chat block's list Id travels along although comparison
// ignores it.
void CWeb::CopyValues(const CWeb& other)
{
    m_strSubject = other.m_strSubject;
    m_chat = other.m_chat;
    m_callMe = other.m_callMe;
}

bool CWeb::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pWeb = dynamic_cast<const CWeb*>(pOther);
    // A null pointer or an object of another class fails the cast and counts as unequal.
    return pWeb != nullptr && IsEqualTo(*pWeb);
}

bool CWeb::IsEqualTo(const CWeb& o) const
{
    if (this == &o)
        return true;
    // The chat block's m_nListId is left out on purpose of the comparison: objects with 3 and 4
    // there and all else alike are equal. A new channel field has to be added here and in
    // SameChannel, since this method doesn't call that one.
    return m_strSubject == o.m_strSubject && m_chat.m_nPriority == o.m_chat.m_nPriority && m_chat.m_nRouteId == o.m_chat.m_nRouteId &&
           m_chat.m_nTaskId == o.m_chat.m_nTaskId && m_chat.m_nMaxOverflowDepth == o.m_chat.m_nMaxOverflowDepth &&
           m_callMe.m_nPriority == o.m_callMe.m_nPriority && m_callMe.m_nRouteId == o.m_callMe.m_nRouteId &&
           m_callMe.m_nTaskId == o.m_callMe.m_nTaskId && m_callMe.m_nMaxOverflowDepth == o.m_callMe.m_nMaxOverflowDepth &&
           m_callMe.m_nListId == o.m_callMe.m_nListId && CQelObject::IsEqualTo(o) &&
           m_chat.m_skillSettings.IsEqualTo(o.m_chat.m_skillSettings) && m_callMe.m_skillSettings.IsEqualTo(o.m_callMe.m_skillSettings);
}

// Applies the default requirements to both blocks. The constructors don't do this, so it is a
// separate step for whoever sets up an object.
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
    // Each block becomes a child element of its own, which lets both use the same attribute names
    // without clashing.
    DeclareXmlChild(pChildren, u"CallMeSettings", static_cast<XmlChildWriter>(&Self::WriteCallMeSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadCallMeSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteCallMeSettingsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"ChatSettings", static_cast<XmlChildWriter>(&Self::WriteChatSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadChatSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteChatSettingsXml), XML_CHILD_SHARED);
}

void CWeb::WriteCallMeSettingsXml(const XmlChildArgs& args) const
{
    // The cast is needed because the same serializer class also reads and so takes a mutable
    // object. It keeps a pointer, not a copy, so this object must outlive the entries in the list.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CWebCallMeSettingsSerializer>(const_cast<CWeb*>(this)));
}

void CWeb::ReadCallMeSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // A temporary serializer over this object is enough: what it loads lands directly in m_callMe,
    // and nothing has to be copied back.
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
    // Works as for call-me, but the serializer's kind steers the values into the chat block.
    CWebChatSettingsSerializer serializer(this);
    serializer.LoadFromXml(pNode, nContext);
}

// Picks the block this serializer stands for. The result points into the web object and is null
// without one, so callers test it before use.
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
    // Covers the cases with nothing to compare. Two serializers without an object are equal if
    // they are of the same kind; a chat and a call-me serializer are never equal, even over the
    // same object.
    if (!pMine || !pOthers || m_bCallMe != other.m_bCallMe)
        return pMine == pOthers && m_bCallMe == other.m_bCallMe;
    return SameChannel(*pMine, *pOthers, m_bCallMe);
}

void CWebChannelSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CWebChannelSettingsSerializer;
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The attributes are declared on the fields of the live block, so one set of declarations
    // serves writing and reading. Without a block only the base entries remain.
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
    // Puts a separate settings object made from the block into the list, whereas reading loads
    // straight into the block's own settings.
    if (const CWeb::ChannelSettings* pChannel = Channel(); pChannel && args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CObjectSkillSetting>(pChannel->m_skillSettings));
}

void CWebChannelSettingsSerializer::ReadObjectSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    if (CWeb::ChannelSettings* pChannel = Channel())
        pChannel->m_skillSettings.LoadFromXml(pNode, nContext);
}

// ---- Property list --------------------------------------------------------------------------------------

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

// One row per key, used for writing and reading alike. Some keys differ from their fields:
// "SurveyChat" and "SurveyCallMe" hold task Ids, and "CallBackList" holds the call-me list Id. The
// chat block's list Id has no row, so the text never carries it. Renaming a key cuts the link to
// text written under the old name.
const propertyfields::SField CWeb::s_arrPropertyFields[] = {
    Field<CWeb, &CWeb::m_nId>(u"Id"),
    Field<CWeb, &CWeb::m_strName>(u"Name"),
    Field<CWeb, &CWeb::m_strSubject>(u"Subject"),
    Field<CWeb, &CWeb::m_strDescription>(u"Description"),
    Field<CWeb, &CWeb::m_chat, &CWeb::ChannelSettings::m_nTaskId>(u"SurveyChat"),
    Field<CWeb, &CWeb::m_callMe, &CWeb::ChannelSettings::m_nTaskId>(u"SurveyCallMe"),
    Field<CWeb, &CWeb::m_chat, &CWeb::ChannelSettings::m_nRouteId>(u"RouteChat"),
    Field<CWeb, &CWeb::m_callMe, &CWeb::ChannelSettings::m_nRouteId>(u"RouteCallMe"),
    Field<CWeb, &CWeb::m_chat, &CWeb::ChannelSettings::m_nPriority>(u"PriorityChat"),
    Field<CWeb, &CWeb::m_callMe, &CWeb::ChannelSettings::m_nPriority>(u"PriorityCallMe"),
    Field<CWeb, &CWeb::m_chat, &CWeb::ChannelSettings::m_nMaxOverflowDepth>(u"MaxOverflowDepthChat"),
    Field<CWeb, &CWeb::m_callMe, &CWeb::ChannelSettings::m_nMaxOverflowDepth>(u"MaxOverflowDepthCallMe"),
    // Read only when present.
    Custom(
        u"SkillValuesCallMe",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CWeb>(p).m_callMe.m_skillSettings.ToString());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CString strSkills;
            // The text goes to a local first, so without the key FromString isn't called and the
            // call-me skills stay as they were.
            if (list.GetProperty(pszKey, strSkills))
                Self<CWeb>(p).m_callMe.m_skillSettings.FromString(strSkills);
        }),
    // Read only when present.
    Custom(
        u"SkillValuesChat",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CWeb>(p).m_chat.m_skillSettings.ToString());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CString strSkills;
            // The same rule for chat: each channel has its own key, so a text may replace the
            // skills of one and leave the other's alone.
            if (list.GetProperty(pszKey, strSkills))
                Self<CWeb>(p).m_chat.m_skillSettings.FromString(strSkills);
        }),
    Field<CWeb, &CWeb::m_callMe, &CWeb::ChannelSettings::m_nListId>(u"CallBackList"),
    Field<CWeb, &CWeb::m_bDeleted>(u"Deleted"),
};

CString CWeb::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

// Reads into the existing object through the same table, so a field without a row keeps its
// present value.
void CWeb::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// Explicit instantiations generate the registry code for this class here. A program may hold only
// one such definition for each template and type, so they must not be repeated in another source
// file.
template class CLFObjectMap<CWeb>;
template class CLFObjectMapAccess<CWeb>;
template class CLFObjectLoop<CWeb>;
template class CLFObjectEdit<CWeb>;
template class CLFObjectMapClassBase<CWeb, CWeb>;
template class CLFObjectMapClass<CWeb, CWeb>;
