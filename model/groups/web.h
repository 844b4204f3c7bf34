// A web box: the call-me and chat entry of the web side, each channel with its route, priority, task,
// overflow depth and skill requirements (call-me requests also go to a contact list). Kept in its own
// registry; no shared run-time state. Unrelated to the web connections.
#pragma once

#include "model/blocks/objectskillsetting.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CWeb : public CQelObject, public CLFObjectMapClass<CWeb, CWeb> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CWeb, CWeb>::GetName;

    // One channel of the box ("ChatSettings", "CallMeSettings"); ListId belongs to the call-me channel.
    // Ids are stored unchecked.
    struct ChannelSettings {
        LONG m_nRouteId = 0;
        LONG m_nPriority = 1;
        LONG m_nTaskId = 0;
        LONG m_nMaxOverflowDepth = 5;
        LONG m_nListId = 0;
        CObjectSkillSetting m_skillSettings;
    };

    CWeb();
    CWeb(const CWeb& other);
    CWeb& operator=(const CWeb& other);
    ~CWeb() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Web"; }
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    CString ToPropertyList() const override;
    // Absent keys keep their fields; a present skill text replaces that channel's requirements.
    void FromPropertyList(const CString& strText) override;
    // The stored values (not the dates).
    bool IsEqualTo(const CWeb& other) const;
    bool operator==(const CWeb& other) const { return IsEqualTo(other); }

    const CString& GetSubject() const { return m_strSubject; }
    void SetSubject(const CString& str) { m_strSubject = str; }
    const ChannelSettings& GetChatSettings() const { return m_chat; }
    ChannelSettings& GetChatSettings() { return m_chat; }
    const ChannelSettings& GetCallMeSettings() const { return m_callMe; }
    ChannelSettings& GetCallMeSettings() { return m_callMe; }

    LONG GetSurveyChat() const { return m_chat.m_nTaskId; }
    void SetSurveyChat(LONG n) { m_chat.m_nTaskId = n; }
    LONG GetSurveyCallMe() const { return m_callMe.m_nTaskId; }
    void SetSurveyCallMe(LONG n) { m_callMe.m_nTaskId = n; }
    LONG GetRouteChat() const { return m_chat.m_nRouteId; }
    void SetRouteChat(LONG n) { m_chat.m_nRouteId = n; }
    LONG GetRouteCallMe() const { return m_callMe.m_nRouteId; }
    void SetRouteCallMe(LONG n) { m_callMe.m_nRouteId = n; }
    LONG GetPriorityChat() const { return m_chat.m_nPriority; }
    void SetPriorityChat(LONG n) { m_chat.m_nPriority = n; }
    LONG GetPriorityCallMe() const { return m_callMe.m_nPriority; }
    void SetPriorityCallMe(LONG n) { m_callMe.m_nPriority = n; }
    LONG GetMaxOverflowDepthChat() const { return m_chat.m_nMaxOverflowDepth; }
    void SetMaxOverflowDepthChat(LONG n) { m_chat.m_nMaxOverflowDepth = n; }
    LONG GetMaxOverflowDepthCallMe() const { return m_callMe.m_nMaxOverflowDepth; }
    void SetMaxOverflowDepthCallMe(LONG n) { m_callMe.m_nMaxOverflowDepth = n; }
    // The contact list that takes the call-back contacts of call-me requests.
    LONG GetCallBackList() const { return m_callMe.m_nListId; }
    void SetCallBackList(LONG n) { m_callMe.m_nListId = n; }

    // Skill requirements per channel: 0 for a skill without one; setting one value keeps the other.
    LONG GetChatSkillMinimum(LONG nSkillId) const { return m_chat.m_skillSettings.GetMinimum(nSkillId); }
    LONG GetChatSkillWeight(LONG nSkillId) const { return m_chat.m_skillSettings.GetWeight(nSkillId); }
    void SetChatSkillMinimum(LONG nSkillId, LONG n) { m_chat.m_skillSettings.SetMinimum(nSkillId, n); }
    void SetChatSkillWeight(LONG nSkillId, LONG n) { m_chat.m_skillSettings.SetWeight(nSkillId, n); }
    LONG GetCallMeSkillMinimum(LONG nSkillId) const { return m_callMe.m_skillSettings.GetMinimum(nSkillId); }
    LONG GetCallMeSkillWeight(LONG nSkillId) const { return m_callMe.m_skillSettings.GetWeight(nSkillId); }
    void SetCallMeSkillMinimum(LONG nSkillId, LONG n) { m_callMe.m_skillSettings.SetMinimum(nSkillId, n); }
    void SetCallMeSkillWeight(LONG nSkillId, LONG n) { m_callMe.m_skillSettings.SetWeight(nSkillId, n); }
    const CObjectSkillSetting& GetChatSkillSettings() const { return m_chat.m_skillSettings; }
    CObjectSkillSetting& GetChatSkillSettings() { return m_chat.m_skillSettings; }
    void SetChatSkillSettings(const CObjectSkillSetting& settings) { m_chat.m_skillSettings = settings; }
    const CObjectSkillSetting& GetCallMeSkillSettings() const { return m_callMe.m_skillSettings; }
    CObjectSkillSetting& GetCallMeSkillSettings() { return m_callMe.m_skillSettings; }
    void SetCallMeSkillSettings(const CObjectSkillSetting& settings) { m_callMe.m_skillSettings = settings; }
    // Every skill of the registry that is neither deleted nor dynamic gets its default minimum and weight
    // in both channels.
    void ApplySkillDefaults();

    // The channel children.
    void WriteCallMeSettingsXml(const XmlChildArgs& args) const;
    void ReadCallMeSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    void WriteChatSettingsXml(const XmlChildArgs& args) const;
    void ReadChatSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void CopyValues(const CWeb& other);

    CString m_strSubject;
    ChannelSettings m_chat;
    ChannelSettings m_callMe;
};

// The XML of one channel of a web box, written, read and compared in place in the box. Each adapter
// lives for one write, read or comparison; a null box writes and reads nothing.
class CWebChannelSettingsSerializer : public CXmlSerializable {
public:
    ~CWebChannelSettingsSerializer() override { m_pWeb = nullptr; }

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    virtual bool Equals(const CWebChannelSettingsSerializer& other) const { return IsEqual(&other); }
    // The channel's values of the two boxes, its skill requirements included.
    bool CompareValues(const CWebChannelSettingsSerializer& other) const;
    bool operator==(const CWebChannelSettingsSerializer& other) const { return CompareValues(other); }

    void WriteObjectSkillSettingsXml(const XmlChildArgs& args) const;
    void ReadObjectSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

protected:
    CWebChannelSettingsSerializer(CWeb* pWeb, bool bCallMe) : m_pWeb(pWeb), m_bCallMe(bCallMe) {}

private:
    CWeb::ChannelSettings* Channel() const;

    CWeb* m_pWeb;
    bool m_bCallMe;
};

class CWebCallMeSettingsSerializer : public CWebChannelSettingsSerializer {
public:
    explicit CWebCallMeSettingsSerializer(CWeb* pWeb) : CWebChannelSettingsSerializer(pWeb, true) {}
    CString GetXmlClassName() const override { return u"CallMeSettings"; }
};

class CWebChatSettingsSerializer : public CWebChannelSettingsSerializer {
public:
    explicit CWebChatSettingsSerializer(CWeb* pWeb) : CWebChannelSettingsSerializer(pWeb, false) {}
    CString GetXmlClassName() const override { return u"ChatSettings"; }
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CWeb>;
extern template class CLFObjectMapAccess<CWeb>;
extern template class CLFObjectLoop<CWeb>;
extern template class CLFObjectEdit<CWeb>;
extern template class CLFObjectMapClassBase<CWeb, CWeb>;
extern template class CLFObjectMapClass<CWeb, CWeb>;
