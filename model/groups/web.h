// A web box: the call-me and chat entry of the web side, each channel with its route, priority, task,
// overflow depth and skill requirements (call-me requests also go to a contact list). Kept in its own
// registry.
#pragma once

#include "model/blocks/objectskillsetting.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CWeb : public CQelObject, public CLFObjectMapClass<CWeb, CWeb> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CWeb, CWeb>::GetName;

    // One channel of the box ("ChatSettings", "CallMeSettings"); ListId is used by the call-me channel.
    struct ChannelSettings {
        LONG m_nRouteId = -1;
        LONG m_nPriority = 0;
        LONG m_nTaskId = -1;
        LONG m_nMaxOverflowDepth = 0;
        LONG m_nListId = -1;
        CObjectSkillSetting m_skillSettings;

        bool operator==(const ChannelSettings& other) const
        {
            return m_nRouteId == other.m_nRouteId && m_nPriority == other.m_nPriority && m_nTaskId == other.m_nTaskId &&
                   m_nMaxOverflowDepth == other.m_nMaxOverflowDepth && m_nListId == other.m_nListId &&
                   m_skillSettings.IsEqualTo(other.m_skillSettings);
        }
    };

    CWeb();
    CWeb(const CWeb& other) = default;
    ~CWeb() override = default;

    CString ToPropertyList() const override;
    // The stored values (not the dates).
    bool IsEqualTo(const CWeb& other) const;

    const CString& GetSubject() const { return m_strSubject; }
    void SetSubject(const CString& str) { m_strSubject = str; }
    const ChannelSettings& GetChatSettings() const { return m_chat; }
    ChannelSettings& GetChatSettings() { return m_chat; }
    const ChannelSettings& GetCallMeSettings() const { return m_callMe; }
    ChannelSettings& GetCallMeSettings() { return m_callMe; }

private:
    CString m_strSubject;
    ChannelSettings m_chat;
    ChannelSettings m_callMe;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CWeb>;
