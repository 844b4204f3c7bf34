// CMessageHeader: the entry of one message in a message list (type, preview, time, sender, the
// recipients the reader may see, read flag) and, once loaded, the full message. The headers of the
// messages that concern the application's user live in their own registry, keyed by message id; a
// header has no name, is never deleted and never collides with another. Its CDummyStateManager part
// stands in for the edit-lock token and run-time state that registry kinds otherwise carry.
#pragma once

#include <atomic>
#include <memory>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/registry/atomicsharedptr.h"
#include "model/registry/dummystatemanager.h"
#include "model/messages/message.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

namespace propertyfields {
struct SField;
}

class CMessageHeader : public CObject,
                       public CLFObjectMapClass<CMessageHeader, CMessageHeader>,
                       public CDummyStateManager {
public:
    enum EType : LONG {
        TYPE_SENT = 1,           // the user sent it
        TYPE_RECEIVED = 2,       // the user received it
        TYPE_SENT_TO_SELF = 3,   // the user sent it and is among its recipients
    };

    // Where a header finds agent names: true and the name when the agent registry holds the id,
    // deleted agents included. bDisplayName asks for the display name instead of the Name. The agent
    // registry by default; null restores it.
    using PFN_AGENT_NAME = bool (*)(LONG nAgentId, bool bDisplayName, CString& strName);
    static void SetAgentNameSource(PFN_AGENT_NAME pfnSource);
    static bool LookupAgentName(LONG nAgentId, bool bDisplayName, CString& strName);

    explicit CMessageHeader(LONG nType = 0);
    // Takes id, sender, time, offset and attachment count and the preview from the message, and keeps
    // a deep copy of it.
    CMessageHeader(const CMessage& message, LONG nType);
    // The same, sharing the message.
    CMessageHeader(std::shared_ptr<const CMessage> pMessage, LONG nType);
    CMessageHeader(const CMessageHeader& other);
    CMessageHeader& operator=(const CMessageHeader& other);
    ~CMessageHeader() override = default;

    // Equal only when both hold equal messages; the recipient test is one-sided, as for messages.
    virtual bool IsEqual(const CMessageHeader& other) const;
    // Never a conflict with another header.
    virtual bool ValidateAgainst(const CMessageHeader& candidate, int& nError) const;
    static constexpr lfobjectmap::CClashRule<CMessageHeader> kClash{lfobjectmap::EClash::Never};

    // Registry accessors.
    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    CString GetName() const { return CString(); }
    using CLFObjectMapAccess<CMessageHeader>::GetName;
    bool IsDeleted() const { return false; }
    bool IsEqualTo(const CMessageHeader& other) const { return IsEqual(other); }
    bool operator==(const CMessageHeader& other) const { return IsEqual(other); }
    // The text form in registry error reports.
    CString ToPropertyList() const { return GetPropertyListString(); }

    CString GetPropertyListString() const;
    // False, header unchanged, for a text that is no property list or holds U+0000 (see CMessage).
    bool SetFromPropertyListString(LPCTSTR pszText);

    // A one-line preview: at most 24 characters and "...", trimmed, line breaks as blanks.
    void SetTextPreview(const CString& strText);
    CString GetSenderName() const;
    // The visible recipients' display names and the counts of the others.
    CString GetRecipientsText() const;

    LONG GetType() const { return m_nType; }
    void SetType(LONG nType) { m_nType = nType; }
    bool IsIncoming() const { return m_nType == TYPE_RECEIVED || m_nType == TYPE_SENT_TO_SELF; }
    const CString& GetTextPreview() const { return m_strTextPreview; }
    const COleDateTime& GetTime() const { return m_odtTime; }
    void SetTime(const COleDateTime& odtTime) { m_odtTime = odtTime; }
    LONG GetUTCOffset() const { return m_nUTCOffset; }
    void SetUTCOffset(LONG nOffset) { m_nUTCOffset = nOffset; }
    LONG GetSenderId() const { return m_nSenderId; }
    void SetSenderId(LONG nId) { m_nSenderId = nId; }
    const CList<LONG, LONG>& GetRecipients() const { return m_listRecipients; }
    void SetRecipients(const CList<LONG, LONG>& listRecipients);
    void AddRecipient(LONG nAgentId) { m_listRecipients.AddTail(nAgentId); }
    LONG GetHiddenRecipients() const { return m_nHiddenRecipients; }
    void SetHiddenRecipients(LONG nCount) { m_nHiddenRecipients = nCount; }
    void AddHiddenRecipients(LONG nCount) { m_nHiddenRecipients += nCount; }
    LONG GetUnknownRecipients() const { return m_nUnknownRecipients; }
    void SetUnknownRecipients(LONG nCount) { m_nUnknownRecipients = nCount; }
    void AddUnknownRecipients(LONG nCount) { m_nUnknownRecipients += nCount; }
    bool IsRead() const { return m_bRead; }
    void SetRead(bool bRead) { m_bRead = bRead; }
    LONGLONG GetAttachmentCount() const { return m_nAttachmentCount; }
    void SetAttachmentCount(LONGLONG nCount) { m_nAttachmentCount = nCount; }
    std::shared_ptr<const CMessage> GetMessage() const { return m_pMessage.load(); }
    bool HasMessage() const { return GetMessage() != nullptr; }
    void SetMessage(std::shared_ptr<const CMessage> pMessage) { m_pMessage.store(std::move(pMessage)); }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void TakeFromMessage(const CMessage& message);

    LONG m_nType;
    LONG m_nId = -1;
    CString m_strTextPreview;
    COleDateTime m_odtTime;
    LONG m_nUTCOffset = 0;
    LONG m_nSenderId = -1;
    CList<LONG, LONG> m_listRecipients{10};
    LONG m_nHiddenRecipients = 0;
    LONG m_nUnknownRecipients = 0;
    bool m_bRead = false;
    LONGLONG m_nAttachmentCount = 0;
    atomic_shared_ptr<CMessage> m_pMessage;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CMessageHeader>;
extern template class CLFObjectLoop<CMessageHeader>;
extern template class CLFObjectEdit<CMessageHeader>;
extern template class CLFObjectMapClassBase<CMessageHeader, CMessageHeader>;
extern template class CLFObjectMapClass<CMessageHeader, CMessageHeader>;
