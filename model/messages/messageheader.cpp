/*
 * Keeps a short summary of a message (sender, time, preview, recipients, attachment count) next to
 * a shared, read-only copy of the full message. The constructors that take a message fill the
 * summary from it, except for the recipients, which are set separately. Display texts are made on
 * demand by looking up agent names through a replaceable function, so they follow later renames.
 * One field table drives both writing to and reading from property-list text; the full message is
 * not part of that text.
 */
#include "model/messages/messageheader.h"

#include "model/agents/agent.h"
#include "model/core/propertyfields.h"
#include "model/core/stringtable.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// The sender id that stands for the server. It is no agent, so GetSenderName handles it before any
// lookup.
constexpr LONG kServerSenderId = -2;

// The agent registry, deleted agents included.
bool AgentRegistryName(LONG nAgentId, bool bDisplayName, CString& strName)
{
    // The guard must live as long as the borrowed agent pointer is used; the name is stored in
    // strName before the guard is released.
    lfobjectmap::CReadGuard guard;
    const CAgent* pAgent = CAgent::Borrow(nAgentId);
    if (pAgent == nullptr)
        return false;
    strName = bDisplayName ? pAgent->GetDisplayName() : pAgent->GetName();
    return true;
}

// Atomic, so that the source can be replaced while other threads are looking up names.
std::atomic<CMessageHeader::PFN_AGENT_NAME> s_pfnAgentName{&AgentRegistryName};

CString FormatCount(UINT nId, LONG nCount)
{
    CString str;
    // The string resource is itself the format and must take exactly one int. The temporary
    // returned by LoadStringText lives until the end of this statement, so its pointer stays valid
    // during Format.
    str.Format(LoadStringText(nId).GetString(), static_cast<int>(nCount));
    return str;
}

void CopyList(CList<LONG, LONG>& listTarget, const CList<LONG, LONG>& listSource)
{
    // Copying a list onto itself would otherwise clear it first and lose the ids.
    if (&listTarget == &listSource)
        return;
    listTarget.RemoveAll();
    for (POSITION pos = listSource.GetHeadPosition(); pos;)
        listTarget.AddTail(listSource.GetNext(pos));
}

}  // namespace

void CMessageHeader::SetAgentNameSource(PFN_AGENT_NAME pfnSource)
{
    // Null restores the agent registry, so the stored pointer never becomes null this way.
    s_pfnAgentName.store(pfnSource ? pfnSource : &AgentRegistryName);
}

bool CMessageHeader::LookupAgentName(LONG nAgentId, bool bDisplayName, CString& strName)
{
    // Read once into a local, so the pointer tested is also the one called even if another thread
    // changes the source in between.
    PFN_AGENT_NAME pfnSource = s_pfnAgentName.load();
    return pfnSource != nullptr && pfnSource(nAgentId, bDisplayName, strName);
}

CMessageHeader::CMessageHeader(LONG nType) : m_nType(nType) {}

CMessageHeader::CMessageHeader(const CMessage& message, LONG nType) : m_nType(nType)
{
    TakeFromMessage(message);
    // The header keeps its own deep copy, so later changes to the caller's message do not show
    // here.
    m_pMessage.store(std::make_shared<const CMessage>(message, true));
}

CMessageHeader::CMessageHeader(std::shared_ptr<const CMessage> pMessage, LONG nType) : m_nType(nType)
{
    // The summary has to be taken before the move below, which leaves pMessage empty. A null
    // message is accepted and leaves the summary at its defaults.
    if (pMessage)
        TakeFromMessage(*pMessage);
    m_pMessage.store(std::move(pMessage));
}

CMessageHeader::CMessageHeader(const CMessageHeader& other)
    : CObject(),
      CLFObjectMapClass<CMessageHeader, CMessageHeader>(other),
      CDummyStateManager(other),
      m_nType(other.m_nType),
      m_nId(other.m_nId),
      m_strTextPreview(other.m_strTextPreview),
      m_odtTime(other.m_odtTime),
      m_nUTCOffset(other.m_nUTCOffset),
      m_nSenderId(other.m_nSenderId),
      m_nHiddenRecipients(other.m_nHiddenRecipients),
      m_nUnknownRecipients(other.m_nUnknownRecipients),
      m_bRead(other.m_bRead),
      m_nAttachmentCount(other.m_nAttachmentCount),
      m_pMessage(other.m_pMessage)
{
    // The list is filled here and not in the initializer list. A new member has to be added to
    // this constructor, to the assignment operator and to IsEqual by hand.
    CopyList(m_listRecipients, other.m_listRecipients);
}

CMessageHeader& CMessageHeader::operator=(const CMessageHeader& other)
{
    if (this == &other)
        return *this;
    CDummyStateManager::operator=(other);
    m_nType = other.m_nType;
    m_nId = other.m_nId;
    m_strTextPreview = other.m_strTextPreview;
    m_odtTime = other.m_odtTime;
    m_nUTCOffset = other.m_nUTCOffset;
    m_nSenderId = other.m_nSenderId;
    CopyList(m_listRecipients, other.m_listRecipients);
    m_nHiddenRecipients = other.m_nHiddenRecipients;
    m_nUnknownRecipients = other.m_nUnknownRecipients;
    m_bRead = other.m_bRead;
    m_nAttachmentCount = other.m_nAttachmentCount;
    m_pMessage = other.m_pMessage;
    return *this;
}

// Recipients, the hidden and unknown counts and the read flag are not touched; whoever builds the
// header sets them.
void CMessageHeader::TakeFromMessage(const CMessage& message)
{
    m_nId = message.GetId();
    m_nSenderId = message.GetSenderId();
    m_odtTime = message.GetTime();
    m_nUTCOffset = message.GetUTCOffset();
    m_nAttachmentCount = message.GetAttachmentCount();
    SetTextPreview(message.GetText());
}

bool CMessageHeader::IsEqual(const CMessageHeader& other) const
{
    if (m_nType != other.m_nType || m_nId != other.m_nId || m_strTextPreview != other.m_strTextPreview ||
        m_odtTime != other.m_odtTime || m_nUTCOffset != other.m_nUTCOffset || m_nSenderId != other.m_nSenderId ||
        m_nHiddenRecipients != other.m_nHiddenRecipients || m_nUnknownRecipients != other.m_nUnknownRecipients ||
        m_bRead != other.m_bRead || m_nAttachmentCount != other.m_nAttachmentCount)
        return false;
    // The local shared pointers keep both messages alive during the comparison, even if a header
    // lets go of its message meanwhile.
    std::shared_ptr<const CMessage> pMine = GetMessage();
    std::shared_ptr<const CMessage> pOther = other.GetMessage();
    // A header without its full message, such as one filled only from text, equals no other
    // header.
    if (!pMine || !pOther || !pMine->IsEqual(*pOther))
        return false;
    for (POSITION pos = other.m_listRecipients.GetHeadPosition(); pos;) {
        if (m_listRecipients.Find(other.m_listRecipients.GetNext(pos)) == nullptr)
            return false;
    }
    return true;
}

bool CMessageHeader::ValidateAgainst(const CMessageHeader& /*candidate*/, int& /*nError*/) const
{
    return false;
}

void CMessageHeader::SetRecipients(const CList<LONG, LONG>& listRecipients)
{
    CopyList(m_listRecipients, listRecipients);
}

void CMessageHeader::SetTextPreview(const CString& strText)
{
    // A text of 25 characters is kept whole; one of 40 becomes its first 24 plus three dots, 27 in
    // all.
    CString strPreview = strText.GetLength() < 26 ? strText : strText.Left(24) + u"...";
    strPreview.Trim();
    // The pair goes first so that it becomes one space; replacing the single line feed first would
    // leave the carriage return behind.
    strPreview.Replace(u"\r\n", u" ");
    strPreview.Replace(u"\n", u" ");
    m_strTextPreview = strPreview;
}

CString CMessageHeader::GetSenderName() const
{
    if (m_nSenderId == kServerSenderId)
        return LoadStringText(IDS_MESSAGE_SERVER_SENDER);
    CString strName;
    // Asks for the plain name, whereas GetRecipientsText asks for the display name.
    if (LookupAgentName(m_nSenderId, false, strName))
        return strName;
    return LoadStringText(IDS_UNKNOWN);
}

CString CMessageHeader::GetRecipientsText() const
{
    // Starts from the stored count and adds each id that no longer resolves: a stored 1 and one
    // failed lookup show as 2. The member itself is not changed.
    LONG nUnknown = m_nUnknownRecipients;
    CString strNames;
    bool bAnyName = false;
    for (POSITION pos = m_listRecipients.GetHeadPosition(); pos;) {
        CString strName;
        if (!LookupAgentName(m_listRecipients.GetNext(pos), true, strName)) {
            ++nUnknown;
            continue;
        }
        if (!strNames.IsEmpty())
            strNames += u", ";
        strNames += strName;
        // Kept apart from strNames because an agent can be found and still have an empty name.
        bAnyName = true;
    }
    CString strSuffix;
    if (m_nHiddenRecipients > 0)
        strSuffix = FormatCount(IDS_MESSAGE_HIDDEN_RECIPIENTS, m_nHiddenRecipients);
    if (nUnknown > 0) {
        if (!strSuffix.IsEmpty())
            strSuffix += u", ";
        strSuffix += FormatCount(IDS_MESSAGE_UNKNOWN_RECIPIENTS, nUnknown);
    }
    // With no name to attach it to, the suffix stands alone without brackets; with no recipients
    // and zero counts the result is empty.
    if (!bAnyName)
        return strSuffix;
    // Names A and B with both counts above zero give "A, B (+ hidden text, unknown text)".
    if (!strSuffix.IsEmpty())
        strNames += u" (+ " + strSuffix + u")";
    return strNames;
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

// Each entry ties a key to the way its member is written and read. Both directions use this table,
// so a changed key no longer matches texts written before. As a static member, its initializer may
// reach the private fields.
const propertyfields::SField CMessageHeader::s_arrPropertyFields[] = {
    // An absent type reads as 0.
    Custom(
        u"tp",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, static_cast<int32_t>(Self<CMessageHeader>(p).m_nType));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            Self<CMessageHeader>(p).m_nType = list.GetPropertyLong(pszKey, 0);
        }),
    Field<CMessageHeader, &CMessageHeader::m_nId>(u"id"),
    Field<CMessageHeader, &CMessageHeader::m_strTextPreview>(u"txt"),
    Field<CMessageHeader, &CMessageHeader::m_odtTime>(u"tsu"),
    Field<CMessageHeader, &CMessageHeader::m_nUTCOffset>(u"tso"),
    Field<CMessageHeader, &CMessageHeader::m_nSenderId>(u"sid"),
    // The recipients read are added to those held.
    Custom(
        u"rec",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const CList<LONG, LONG>& listRecipients = Self<CMessageHeader>(p).m_listRecipients;
            // The separator here is a semicolon, not the one CMessage uses for its recipients, and
            // the reader below must use the same.
            list.SetProperty(pszKey, CStaticTools::WriteStringSeparatorListLong(listRecipients, u';', false));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CString strRecipients;
            // Without the key the recipients already held stay as they are.
            if (list.GetProperty(pszKey, strRecipients))
                CStaticTools::ReadStringSeparatorListLong(strRecipients, u';',
                                                          Self<CMessageHeader>(p).m_listRecipients);
        }),
    Field<CMessageHeader, &CMessageHeader::m_nHiddenRecipients>(u"rna"),
    Field<CMessageHeader, &CMessageHeader::m_nUnknownRecipients>(u"ruk"),
    Field<CMessageHeader, &CMessageHeader::m_bRead>(u"rd"),
    Field<CMessageHeader, &CMessageHeader::m_nAttachmentCount>(u"atc"),
};

CString CMessageHeader::GetPropertyListString() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

bool CMessageHeader::SetFromPropertyListString(LPCTSTR pszText)
{
    CPropertyList list;
    // Both checks come before Read, so a refused text leaves the header unchanged.
    if (!list.SetString(pszText, true) || list.ContainsNul())
        return false;
    // Only the members in the table are read; a full message held before stays attached.
    propertyfields::Read(list, *this, s_arrPropertyFields);
    return true;
}

// These explicit instantiations compile the map templates for CMessageHeader in this source file.
// Without them, other files that rely on these definitions could fail to link.
template class CLFObjectMap<CMessageHeader>;
template class CLFObjectLoop<CMessageHeader>;
template class CLFObjectEdit<CMessageHeader>;
template class CLFObjectMapClassBase<CMessageHeader, CMessageHeader>;
template class CLFObjectMapClass<CMessageHeader, CMessageHeader>;
