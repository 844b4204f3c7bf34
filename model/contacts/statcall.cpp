/*
 * Copies, compares and converts call records, which leave and enter the program in two forms, XML
 * and a binary archive. For XML, DefineXmlEntries ties names to fields and child elements to
 * writer and reader methods; the time, task and list children go through small adapters that hold
 * a pointer to the record and work on its fields directly. For the archive, Serialize does both
 * directions, and its storing and loading halves must keep the same order and widths. Fields are
 * listed by hand in the copy constructor, assignment, comparison, XML table and both archive
 * halves, so a new field has to be considered in each.
 */
#include "model/contacts/statcall.h"

#include <cmath>
#include <memory>

#include "infra/xml/xmlnode.h"
#include "platform/archive.h"

namespace {

// Both null, or both valid and less than half a second apart.
bool SameStart(const COleDateTime& a, const COleDateTime& b)
{
    // Null is settled before the dates are subtracted: with one null the statuses differ and the
    // result is false, with two it is true.
    if (a.GetStatus() == COleDateTime::null || b.GetStatus() == COleDateTime::null)
        return a.GetStatus() == b.GetStatus();
    // Two dates that are neither null nor valid count as different, even when they are copies of
    // each other.
    if (a.GetStatus() != COleDateTime::valid || b.GetStatus() != COleDateTime::valid)
        return false;
    // The absolute value makes the order of the arguments irrelevant. The tolerance does not
    // chain: starts at 0.0, 0.4 and 0.8 seconds match pairwise as neighbours, but the first and
    // last do not.
    return std::fabs((a - b).GetTotalSeconds()) < 0.5;
}

// The sign survives as a bit pattern: -1, the default of Result and SubResult, is stored as 65535
// and LoadShort's cast turns it back into -1.
void StoreShort(CArchive& ar, SHORT n) { ar << static_cast<WORD>(n); }

SHORT LoadShort(CArchive& ar)
{
    WORD w = 0;
    ar >> w;
    return static_cast<SHORT>(w);
}

// Reads exactly 32 bits whatever the width of LONG, matching the int32_t casts on the storing
// side.
LONG LoadLong(CArchive& ar)
{
    int32_t n = 0;
    ar >> n;
    return n;
}

// A count the archive states: its elements are read one by one, so a count larger than the data present
// ends at the archive's end instead of allocating for it.
size_t LoadCount(CArchive& ar)
{
    const LONG nCount = LoadLong(ar);
    // Must come before the cast: -1 converted to size_t would become a huge count and keep the
    // caller's loop reading.
    if (nCount < 0)
        throw CArchiveException(CArchiveException::badIndex);
    return static_cast<size_t>(nCount);
}

// Writes the count first, then the ids in their order, which is the layout LoadIds expects.
void StoreIds(CArchive& ar, const std::vector<LONG>& ids)
{
    ar << static_cast<int32_t>(ids.size());
    for (LONG nId : ids)
        ar << static_cast<int32_t>(nId);
}

std::vector<LONG> LoadIds(CArchive& ar)
{
    const size_t nCount = LoadCount(ar);
    // Collected in a local vector, so an exception halfway leaves the caller's field as it was.
    std::vector<LONG> ids;
    for (size_t i = 0; i < nCount; ++i)
        ids.push_back(LoadLong(ar));
    return ids;
}

}  // namespace

// ---- CStatCallAgentEntry --------------------------------------------------------------------------------

CStatCallAgentEntry::CStatCallAgentEntry(const CStatCallAgentEntry& other)
    : CXmlSerializable(),
      AgentId(other.AgentId),
      OffsetAgent(other.OffsetAgent),
      OffsetRespondent(other.OffsetRespondent),
      HostName(other.HostName),
      IPAddress(other.IPAddress),
      LocationId(other.LocationId)
{
}

// Assigns the entry's own fields and leaves the base part alone, just as the copy constructor
// starts with a fresh base instead of copying it.
CStatCallAgentEntry& CStatCallAgentEntry::operator=(const CStatCallAgentEntry& other)
{
    if (this == &other)
        return *this;
    AgentId = other.AgentId;
    OffsetAgent = other.OffsetAgent;
    OffsetRespondent = other.OffsetRespondent;
    HostName = other.HostName;
    IPAddress = other.IPAddress;
    LocationId = other.LocationId;
    return *this;
}

bool CStatCallAgentEntry::IsEqualTo(const CStatCallAgentEntry& other) const
{
    return AgentId == other.AgentId && LocationId == other.LocationId && OffsetAgent == other.OffsetAgent &&
           OffsetRespondent == other.OffsetRespondent && HostName == other.HostName && IPAddress == other.IPAddress;
}

// A null pointer or an object of another type fails the cast and counts as unequal.
bool CStatCallAgentEntry::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pEntry = dynamic_cast<const CStatCallAgentEntry*>(pOther);
    return pEntry && IsEqualTo(*pEntry);
}

// An agent is written as attributes alone; no child elements are added here. AgentId is the one
// field marked as key.
void CStatCallAgentEntry::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"AgentId", AgentId, XML_KEY);
    DeclareXmlInt(pAttributes, u"OffsetAgent", OffsetAgent);
    DeclareXmlInt(pAttributes, u"OffsetRespondent", OffsetRespondent);
    DeclareXmlString(pAttributes, u"HostName", HostName);
    DeclareXmlString(pAttributes, u"IPAddress", IPAddress);
    DeclareXmlLong(pAttributes, u"LocationId", LocationId);
}

// The archive order differs from the order of the members: LocationId comes second, before the
// offsets. No version mark is written, so a changed order or width makes existing archives
// unreadable.
void CStatCallAgentEntry::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(AgentId) << static_cast<int32_t>(LocationId) << static_cast<int32_t>(OffsetAgent)
           << static_cast<int32_t>(OffsetRespondent) << HostName << IPAddress;
        return;
    }
    AgentId = LoadLong(ar);
    LocationId = LoadLong(ar);
    OffsetAgent = LoadLong(ar);
    OffsetRespondent = LoadLong(ar);
    ar >> HostName >> IPAddress;
}

// ---- CStatCall ------------------------------------------------------------------------------------------

CStatCall::CStatCall(const CStatCall& other)
    : CXmlSerializable(),
      CallId(other.CallId),
      ExternalCallId(other.ExternalCallId),
      StartTime(other.StartTime),
      TotalTime(other.TotalTime),
      Result(other.Result),
      SubResult(other.SubResult),
      CLI(other.CLI),
      DID(other.DID),
      RecordingFileLocation(other.RecordingFileLocation),
      ListId(other.ListId),
      TaskId(other.TaskId),
      Inbound(other.Inbound),
      InboundNumberId(other.InboundNumberId),
      DisconnectCause(other.DisconnectCause),
      Agents(other.Agents),
      InboundGroups(other.InboundGroups),
      OutboundGroups(other.OutboundGroups)
{
}

// Given a CStatLiveCall, this copies the call part; Status and StatusStartTime are not carried
// over.
CStatCall& CStatCall::operator=(const CStatCall& other)
{
    if (this == &other)
        return *this;
    CallId = other.CallId;
    ExternalCallId = other.ExternalCallId;
    StartTime = other.StartTime;
    TotalTime = other.TotalTime;
    Result = other.Result;
    SubResult = other.SubResult;
    CLI = other.CLI;
    DID = other.DID;
    RecordingFileLocation = other.RecordingFileLocation;
    ListId = other.ListId;
    TaskId = other.TaskId;
    Inbound = other.Inbound;
    InboundNumberId = other.InboundNumberId;
    DisconnectCause = other.DisconnectCause;
    Agents = other.Agents;
    InboundGroups = other.InboundGroups;
    OutboundGroups = other.OutboundGroups;
    return *this;
}

bool CStatCall::IsEqualTo(const CStatCall& other) const
{
    // More than a shortcut: a record whose StartTime is neither null nor valid would fail
    // SameStart against itself, and this test keeps it equal to itself.
    if (this == &other)
        return true;
    // The vectors compare element by element, so the same agents or groups in another order make
    // the records differ.
    return CallId == other.CallId && ExternalCallId == other.ExternalCallId && SameStart(StartTime, other.StartTime) &&
           TotalTime == other.TotalTime && Result == other.Result && SubResult == other.SubResult && CLI == other.CLI &&
           DID == other.DID && ListId == other.ListId && TaskId == other.TaskId && Inbound == other.Inbound &&
           InboundNumberId == other.InboundNumberId && DisconnectCause == other.DisconnectCause &&
           RecordingFileLocation == other.RecordingFileLocation && Agents == other.Agents &&
           InboundGroups == other.InboundGroups && OutboundGroups == other.OutboundGroups;
}

// A CStatLiveCall passes the cast too, so a plain and a live record with the same call fields are
// equal.
bool CStatCall::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pCall = dynamic_cast<const CStatCall*>(pOther);
    return pCall && IsEqualTo(*pCall);
}

// StartTime, TotalTime, TaskId and ListId are missing from the attributes because the adapters
// declare them inside the child elements. The child methods are virtual, so an override in a
// derived class is the one called through these pointers.
void CStatCall::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CStatCall;
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"CallId", CallId, XML_KEY);
    DeclareXmlString(pAttributes, u"ExternalCallId", ExternalCallId);
    DeclareXmlShort(pAttributes, u"Result", Result);
    DeclareXmlShort(pAttributes, u"SubResult", SubResult);
    DeclareXmlString(pAttributes, u"CLI", CLI);
    DeclareXmlString(pAttributes, u"DID", DID);
    DeclareXmlBool(pAttributes, u"Inbound", Inbound);
    DeclareXmlInt(pAttributes, u"DisconnectCause", DisconnectCause);
    DeclareXmlLong(pAttributes, u"InboundNumberId", InboundNumberId);
    DeclareXmlString(pAttributes, u"RecordingFileLocation", RecordingFileLocation);
    DeclareXmlLongVector(pAttributes, u"InboundGroups", InboundGroups);
    DeclareXmlLongVector(pAttributes, u"OutboundGroups", OutboundGroups);
    // Each child's writer serves as its difference writer too.
    DeclareXmlChild(pChildren, u"TimeDetails", static_cast<XmlChildWriter>(&Self::WriteTimeDetailsXml),
                    static_cast<XmlChildReader>(&Self::ReadTimeDetailsXml),
                    static_cast<XmlChildWriter>(&Self::WriteTimeDetailsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"InterviewDetails", static_cast<XmlChildWriter>(&Self::WriteInterviewDetailsXml),
                    static_cast<XmlChildReader>(&Self::ReadInterviewDetailsXml),
                    static_cast<XmlChildWriter>(&Self::WriteInterviewDetailsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"ContactDetails", static_cast<XmlChildWriter>(&Self::WriteContactDetailsXml),
                    static_cast<XmlChildReader>(&Self::ReadContactDetailsXml),
                    static_cast<XmlChildWriter>(&Self::WriteContactDetailsXml), XML_CHILD_SHARED);
    // Agents differs from the other children in its flag: its writer fills the plain pointer list
    // with existing entries, while theirs put newly made adapters into the shared list.
    DeclareXmlChild(pChildren, u"Agents", static_cast<XmlChildWriter>(&Self::WriteAgentsXml),
                    static_cast<XmlChildReader>(&Self::ReadAgentsXml),
                    static_cast<XmlChildWriter>(&Self::WriteAgentsXml), XML_CHILD_WRAP);
}

// The list shares ownership of the adapter, but the adapter keeps a bare pointer to this record,
// so the record must outlive the list. The const_cast is needed because the same adapter class
// also serves reading, which changes the record.
void CStatCall::WriteTimeDetailsXml(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CStatCallTimeSerializer>(const_cast<CStatCall*>(this)));
}

void CStatCall::WriteInterviewDetailsXml(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CStatCallInterviewSerializer>(const_cast<CStatCall*>(this)));
}

void CStatCall::WriteContactDetailsXml(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CStatCallContactSerializer>(const_cast<CStatCall*>(this)));
}

// Hands out addresses of the elements in Agents without giving up ownership; adding or removing
// agents before the list has been used would leave them dangling.
void CStatCall::WriteAgentsXml(const XmlChildArgs& args) const
{
    if (!args.pList)
        return;
    for (const CStatCallAgentEntry& agent : Agents)
        args.pList->push_back(&agent);
}

// A temporary adapter suffices: loading it puts the values straight into this record's StartTime
// and TotalTime.
void CStatCall::ReadTimeDetailsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CStatCallTimeSerializer(this).LoadFromXml(pNode, nContext);
}

void CStatCall::ReadInterviewDetailsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CStatCallInterviewSerializer(this).LoadFromXml(pNode, nContext);
}

void CStatCall::ReadContactDetailsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CStatCallContactSerializer(this).LoadFromXml(pNode, nContext);
}

void CStatCall::ReadAgentsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Clearing comes before the null test, so a missing node yields an empty list and a repeated
    // read replaces the agents instead of appending to them.
    Agents.clear();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Skips nodes such as text between the elements. The element's name is not tested here:
        // each element child becomes one agent.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        Agents.emplace_back().LoadFromXml(pChild, nContext);
    }
}

void CStatCall::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(CallId) << ExternalCallId << StartTime << static_cast<int32_t>(TotalTime);
        StoreShort(ar, Result);
        StoreShort(ar, SubResult);
        // Inbound travels as one byte, 1 or 0; on loading, any other nonzero value also reads as
        // true.
        ar << CLI << DID << static_cast<int32_t>(ListId) << static_cast<int32_t>(TaskId)
           << static_cast<BYTE>(Inbound ? 1 : 0) << static_cast<int32_t>(DisconnectCause)
           << static_cast<int32_t>(InboundNumberId) << RecordingFileLocation;
        StoreIds(ar, InboundGroups);
        StoreIds(ar, OutboundGroups);
        ar << static_cast<int32_t>(Agents.size());
        for (CStatCallAgentEntry& agent : Agents)
            agent.Serialize(ar);
        return;
    }
    // Fields are overwritten as they are read, so an exception partway leaves a mix of new and old
    // values.
    CallId = LoadLong(ar);
    ar >> ExternalCallId >> StartTime;
    TotalTime = LoadLong(ar);
    Result = LoadShort(ar);
    SubResult = LoadShort(ar);
    ar >> CLI >> DID;
    ListId = LoadLong(ar);
    TaskId = LoadLong(ar);
    BYTE byInbound = 0;
    ar >> byInbound;
    Inbound = byInbound != 0;
    DisconnectCause = LoadLong(ar);
    InboundNumberId = LoadLong(ar);
    ar >> RecordingFileLocation;
    InboundGroups = LoadIds(ar);
    OutboundGroups = LoadIds(ar);
    const size_t nAgents = LoadCount(ar);
    // Agents is replaced once all entries have been read; if the archive ends early, the former
    // list stays.
    std::vector<CStatCallAgentEntry> agents;
    for (size_t i = 0; i < nAgents; ++i)
        agents.emplace_back().Serialize(ar);
    Agents = std::move(agents);
}

// ---- CStatLiveCall --------------------------------------------------------------------------------------

bool CStatLiveCall::IsEqual(const CXmlSerializable* pOther) const { return CStatCall::IsEqual(pOther); }

// Extends the inherited table, so a live call has all the attributes and children of a plain one
// plus its state.
void CStatLiveCall::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CStatCall::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlShort(pAttributes, u"Status", Status);
    DeclareXmlDateTime(pAttributes, u"StatusStartTime", StatusStartTime);
}

// ---- Adapters -------------------------------------------------------------------------------------------

bool CStatCallTimeSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CStatCallTimeSerializer*>(pOther);
    if (!p) return false;
    // Also covers two adapters without a record, which are equal; past this line, one missing
    // record makes them unequal.
    if (p == this || p->m_pCall == m_pCall) return true;
    return m_pCall && p->m_pCall && SameStart(m_pCall->StartTime, p->m_pCall->StartTime) &&
           m_pCall->TotalTime == p->m_pCall->TotalTime;
}

void CStatCallTimeSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // Without a record there are no fields to bind, so the element gets no attributes of its own.
    if (!m_pCall) return;
    DeclareXmlDateTime(pAttributes, u"StartTime", m_pCall->StartTime);
    DeclareXmlLong(pAttributes, u"TotalTime", m_pCall->TotalTime);
}

bool CStatCallInterviewSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CStatCallInterviewSerializer*>(pOther);
    if (!p) return false;
    if (p == this || p->m_pCall == m_pCall) return true;
    // The task alone decides: adapters of two quite different calls are equal when their TaskId
    // matches.
    return m_pCall && p->m_pCall && m_pCall->TaskId == p->m_pCall->TaskId;
}

void CStatCallInterviewSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                    const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    if (m_pCall) DeclareXmlLong(pAttributes, u"TaskId", m_pCall->TaskId);
}

// Follows the same pattern as the interview adapter, with ListId as the deciding field.
bool CStatCallContactSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CStatCallContactSerializer*>(pOther);
    if (!p) return false;
    if (p == this || p->m_pCall == m_pCall) return true;
    return m_pCall && p->m_pCall && m_pCall->ListId == p->m_pCall->ListId;
}

void CStatCallContactSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                  const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    if (m_pCall) DeclareXmlLong(pAttributes, u"ListId", m_pCall->ListId);
}
