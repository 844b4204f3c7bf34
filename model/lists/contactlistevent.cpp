/*
 * Describes the kinds of a contact list's events and what a script of each kind can use. One
 * table, indexed by event type, gives display names and marks the mail kinds, while a few small
 * predicates decide which values a kind carries. The parameter catalogue and the value flags both
 * ask those predicates, so a changed predicate moves both together. The rest compares, stores and
 * loads the four fields of an event, finds bracketed tokens in a script and doubles its quotes.
 */
#include "model/lists/contactlistevent.h"

#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "tevcmn/propertylist.h"

namespace {

// Display name of each kind: the message, and for the mail kinds the argument it is formatted with.
struct SEventKind {
    // String table id; where an argument is set, this text serves as a format string that takes
    // one string.
    UINT nMessage;
    UINT nArgument;  // 0: the message as it stands
    bool bMail;
};

// Indexed directly by event type, so the rows must keep the order of EContactListEventType.
// Invitation and reminder share their two messages and differ in the argument.
constexpr SEventKind kEventKinds[CContactListEventBase::EVENT_SLOT_COUNT] = {
    {62985, 0, false},      // EventContactDelivered
    {62986, 0, false},      // EventCallResult
    {62983, 62895, true},   // EventInvitationSent
    {62984, 62895, true},   // EventInvitationFailed
    {62983, 62949, true},   // EventReminderSent
    {62984, 62949, true},   // EventReminderFailed
    {63340, 0, true},       // EventWebMailSent
    {63367, 0, true},       // EventMailBounced
    {64632, 0, false},      // EventContactResult
    {64741, 0, true},       // EventUnsubscribed
};

// Guards each index into kEventKinds: a stored event type can be any number, since neither
// SetEventType nor FromPropertyList limits it.
bool IsKind(int nEventType)
{
    return nEventType >= 0 && nEventType < CContactListEventBase::EVENT_SLOT_COUNT;
}

bool HasMailNumber(int n)
{
    // Relies on the enumerators 2 to 7 being consecutive. EventUnsubscribed (9) is a mail kind in
    // the table but lies outside this range, so it has no mail number.
    return n >= EventInvitationSent && n <= EventMailBounced;
}

bool HasCallAndAgent(int n)
{
    return n == EventContactDelivered || n == EventCallResult || n == EventContactResult;
}

bool HasResultCode(int n)
{
    return n == EventCallResult || n == EventInvitationFailed || n == EventReminderFailed || n == EventContactResult;
}

bool HasSubResultCode(int n)
{
    // Narrower than HasResultCode: a failed invitation or reminder has a result code but no
    // sub-result code.
    return n == EventCallResult || n == EventContactResult;
}

}  // namespace

bool CContactListEventBase::IsEqual(const CContactListEventBase& other) const
{
    if (this == &other) return true;
    return m_nEventType == other.m_nEventType && m_strDSN == other.m_strDSN &&
           m_strActionDescription == other.m_strActionDescription && m_strActionCode == other.m_strActionCode;
}

bool CContactListEventBase::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast yields null for a null pointer as well as for an object of another class, and both
    // count as unequal.
    const auto* p = dynamic_cast<const CContactListEventBase*>(pOther);
    return p && IsEqual(*p);
}

void CContactListEventBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"EventType", m_nEventType);
    DeclareXmlString(pAttributes, u"DSN", m_strDSN);
    DeclareXmlString(pAttributes, u"ActionDescription", m_strActionDescription);
    DeclareXmlString(pAttributes, u"ActionCode", m_strActionCode);
}

void CContactListEventBase::ToPropertyList(CPropertyList& list, const CString& strPrefix) const
{
    list.SetProperty(strPrefix + u"Event", static_cast<int32_t>(m_nEventType));
    list.SetProperty(strPrefix + u"DSN", m_strDSN);
    list.SetProperty(strPrefix + u"Descr", m_strActionDescription);
    list.SetProperty(strPrefix + u"Code", m_strActionCode);
}

bool CContactListEventBase::FromPropertyList(const CPropertyList& list, const CString& strPrefix)
{
    bool bAny = false;
    int32_t nType = 0;
    if (list.GetProperty(strPrefix + u"Event", nType)) {
        m_nEventType = nType;
        bAny = true;
    }
    // The non-shortcut |= matters: with || the remaining keys would no longer be read once one was
    // found.
    bAny |= list.GetProperty(strPrefix + u"DSN", m_strDSN);
    bAny |= list.GetProperty(strPrefix + u"Descr", m_strActionDescription);
    bAny |= list.GetProperty(strPrefix + u"Code", m_strActionCode);
    return bAny;
}

CString CContactListEventBase::GetEventTypeName(int nEventType)
{
    if (!IsKind(nEventType)) return CString();
    const SEventKind& kind = kEventKinds[nEventType];
    if (kind.nArgument == 0) return LoadStringText(kind.nMessage);
    CString strName;
    // Both loaded texts are needed until Format returns; as temporaries of this one statement they
    // last that long.
    strName.Format(LoadStringText(kind.nMessage).GetString(), LoadStringText(kind.nArgument).GetString());
    return strName;
}

bool CContactListEventBase::IsMailEventType(int nEventType)
{
    return IsKind(nEventType) && kEventKinds[nEventType].bMail;
}

void CContactListEventBase::GetEventParameters(LONG nListId, int nEventType,
                                               std::vector<CContactListEventParameter>& vecParameters, bool bEditor)
{
    // Appends without clearing, so entries already in the caller's vector stay in front. Each
    // group's heading must be added before its parameters. For EventCallResult this gives 22
    // entries before the list's own fields, or 19 in the editor's variant, which lacks the two
    // agent addresses and the interview id.
    auto add = [&](LPCTSTR pszName, int nGroup, int bHeading = 0) { vecParameters.emplace_back(CString(pszName), nGroup, bHeading); };
    add(u"System", ParameterGroupSystem, 1);
    for (LPCTSTR psz : {u"System.EventID", u"System.EventName", u"System.EventDate", u"System.EventTime", u"System.TaskID",
                        u"System.TaskName"})
        add(psz, ParameterGroupSystem);
    if (HasMailNumber(nEventType)) add(u"System.MailNumber", ParameterGroupSystem);
    if (HasCallAndAgent(nEventType)) {
        add(u"System.CallID", ParameterGroupSystem);
        add(u"System.AgentID", ParameterGroupSystem);
        add(u"System.AgentName", ParameterGroupSystem);
        if (!bEditor) {
            add(u"System.AgentAddress1", ParameterGroupSystem);
            add(u"System.AgentAddress2", ParameterGroupSystem);
        }
    }
    if (HasResultCode(nEventType)) add(u"System.ResultCode", ParameterGroupSystem);
    if (HasSubResultCode(nEventType)) add(u"System.SubResultCode", ParameterGroupSystem);
    if (nEventType == EventMailBounced) {
        add(u"System.DSNStatus", ParameterGroupSystem);
        add(u"System.BounceReason", ParameterGroupSystem);
        add(u"System.BounceMail", ParameterGroupSystem);
    }
    add(u"List", ParameterGroupList, 1);
    add(u"List.ID", ParameterGroupList);
    add(u"List.ContactID", ParameterGroupList);
    if (!bEditor) add(u"List.InterviewID", ParameterGroupList);
    add(u"List.Phone", ParameterGroupList);
    add(u"List.Email", ParameterGroupList);
    add(u"List.ExternalID", ParameterGroupList);
    add(u"ListFields", ParameterGroupListFields, 1);
    const auto pList = CContactList::GetObject(nListId);
    // With an unknown list the catalogue still holds the fixed parameters, and the ListFields
    // heading stands without entries.
    if (!pList) return;
    std::vector<CContactListField> vecFields;
    pList->GetFields(vecFields, false);
    for (const CContactListField& field : vecFields)
        vecParameters.emplace_back(u"ListFields." + field.GetName(), ParameterGroupListFields, 0);
}

CContactListEvent::SValueFlags CContactListEvent::GetValueFlags(int nEventType)
{
    SValueFlags flags;
    // An unknown kind gets the defaults, every flag false.
    if (!IsKind(nEventType)) return flags;
    flags.bMailNumber = HasMailNumber(nEventType);
    flags.bCallAndAgent = HasCallAndAgent(nEventType);
    flags.bResultCode = HasResultCode(nEventType);
    flags.bSubResultCode = HasSubResultCode(nEventType);
    flags.bBounce = nEventType == EventMailBounced;
    // Not the same set as bCallAndAgent: a delivered contact has a call and an agent but no
    // respondent offset.
    flags.bRespondentOffset = nEventType == EventCallResult || nEventType == EventContactResult;
    return flags;
}

CContactListEvent::ParameterPosition CContactListEvent::FindPlaceholders(const CString& strText, std::vector<ParameterPosition>& arrPositions)
{
    int nOpen = strText.Find(u'[');
    while (nOpen >= 0) {
        const int nClose = strText.Find(u']', nOpen + 1);
        // Without a "]" after this "[", no later "[" can have one either, so the scan can stop.
        // "x[a]y[b" stores (1, 4) and returns (5, 7).
        if (nClose < 0) return ParameterPosition{nOpen, strText.GetLength()};
        arrPositions.push_back(ParameterPosition{nOpen, nClose + 1});
        // Continues just after the "[" rather than after the "]", so tokens may overlap: "[a[b]"
        // stores (0, 5) and (2, 5).
        nOpen = strText.Find(u'[', nOpen + 1);
    }
    return ParameterPosition();
}

CString CContactListEvent::QuoteValue(const CString& strText)
{
    CString strQuoted = strText;
    // Inside a quoted SQL literal a doubled quote stands for one: it's becomes it''s. The
    // enclosing quotes are not added here.
    strQuoted.Replace(u"'", u"''");
    return strQuoted;
}
