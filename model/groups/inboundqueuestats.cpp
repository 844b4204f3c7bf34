/*
 * Implements copying, comparing and XML output for the two figures. Both compare through a cast to
 * their own type followed by CompareValues, but the rules differ: queue statistics include the
 * version in the comparison, the agent distribution leaves it out. Copying takes the version along
 * in both, so a copy counts as the same version as its source until Reset or SetVersion moves it
 * on. A new figure has to be added to the copying, the comparison and the XML entries of its
 * class.
 */
#include "model/groups/inboundqueuestats.h"

// ---- CQueueStats ----------------------------------------------------------------------------------------

CQueueStats::CQueueStats(const CQueueStats& other)
    : CXmlSerializable(other),
      m_nLiveTotalCalls(other.m_nLiveTotalCalls),
      m_nLiveMaxQueueTime(other.m_nLiveMaxQueueTime),
      m_nVersion(other.m_nVersion)
{
}

CQueueStats& CQueueStats::operator=(const CQueueStats& other)
{
    if (this != &other) {
        CXmlSerializable::operator=(other);
        m_nLiveTotalCalls = other.m_nLiveTotalCalls;
        m_nLiveMaxQueueTime = other.m_nLiveMaxQueueTime;
        m_nVersion = other.m_nVersion;
    }
    return *this;
}

// A null pointer or an object of another type makes the cast yield null, so both compare as
// unequal instead of failing.
bool CQueueStats::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pStats = dynamic_cast<const CQueueStats*>(pOther);
    return pStats != nullptr && CompareValues(*pStats);
}

bool CQueueStats::CompareValues(const CQueueStats& other) const
{
    return this == &other || (m_nLiveTotalCalls == other.m_nLiveTotalCalls &&
                              m_nLiveMaxQueueTime == other.m_nLiveMaxQueueTime && m_nVersion == other.m_nVersion);
}

void CQueueStats::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlInt(pAttributes, u"LiveTotalCalls", m_nLiveTotalCalls);
    DeclareXmlInt(pAttributes, u"LiveMaxQueueTime", m_nLiveMaxQueueTime);
}

void CQueueStats::Reset()
{
    m_nLiveTotalCalls = 0;
    m_nLiveMaxQueueTime = 0;
    // The version moves on even when both figures were 0 already, so a reset object never equals
    // the one it was copied from: 0/0 at version 4 becomes 0/0 at version 5, and CompareValues
    // returns false.
    ++m_nVersion;
}

// Works on a fresh object and leaves current as it is for readers that still hold it. With 3
// calls, 40 seconds and version 7 in current, the result holds 0, 0 and version 8.
std::shared_ptr<CQueueStats> CQueueStats::MakeResetCopy(const CQueueStats& current)
{
    auto pCopy = std::make_shared<CQueueStats>(current);
    pCopy->Reset();
    return pCopy;
}

// ---- CInboundGroupAgentDistribution ---------------------------------------------------------------------

CInboundGroupAgentDistribution::CInboundGroupAgentDistribution(const CInboundGroupAgentDistribution& other)
    : CXmlSerializable(other)
{
    *this = other;
}

// The copy constructor also runs through this operator. A counter left out here would start at its
// default 0 in a copy-constructed object and keep its old value in an assigned one.
CInboundGroupAgentDistribution& CInboundGroupAgentDistribution::operator=(const CInboundGroupAgentDistribution& other)
{
    if (this != &other) {
        CXmlSerializable::operator=(other);
        m_nLoggedOnMembersInInbound = other.m_nLoggedOnMembersInInbound;
        m_nReadyMembers = other.m_nReadyMembers;
        m_nPauseMembers = other.m_nPauseMembers;
        m_nMembersBusyForThisInboundGroup = other.m_nMembersBusyForThisInboundGroup;
        m_nMembersBusyForOtherInboundGroup = other.m_nMembersBusyForOtherInboundGroup;
        m_nMembersInOutbound = other.m_nMembersInOutbound;
        m_nLoggedOnMembers = other.m_nLoggedOnMembers;
        m_nMembers = other.m_nMembers;
        m_nLoggedOnInactiveMembersInInbound = other.m_nLoggedOnInactiveMembersInInbound;
        m_nVersion = other.m_nVersion;
    }
    return *this;
}

bool CInboundGroupAgentDistribution::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pDistribution = dynamic_cast<const CInboundGroupAgentDistribution*>(pOther);
    return pDistribution != nullptr && CompareValues(*pDistribution);
}

// A counter missing from this comparison would let a change of that counter alone pass as an
// unchanged distribution.
bool CInboundGroupAgentDistribution::CompareValues(const CInboundGroupAgentDistribution& o) const
{
    return this == &o ||
           (m_nLoggedOnMembersInInbound == o.m_nLoggedOnMembersInInbound && m_nReadyMembers == o.m_nReadyMembers &&
            m_nPauseMembers == o.m_nPauseMembers &&
            m_nMembersBusyForThisInboundGroup == o.m_nMembersBusyForThisInboundGroup &&
            m_nMembersBusyForOtherInboundGroup == o.m_nMembersBusyForOtherInboundGroup &&
            m_nMembersInOutbound == o.m_nMembersInOutbound && m_nLoggedOnMembers == o.m_nLoggedOnMembers &&
            m_nMembers == o.m_nMembers && m_nLoggedOnInactiveMembersInInbound == o.m_nLoggedOnInactiveMembersInInbound);
}

void CInboundGroupAgentDistribution::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlInt(pAttributes, u"LoggedOnMembersInInbound", m_nLoggedOnMembersInInbound);
    DeclareXmlInt(pAttributes, u"ReadyMembers", m_nReadyMembers);
    DeclareXmlInt(pAttributes, u"PauseMembers", m_nPauseMembers);
    DeclareXmlInt(pAttributes, u"MembersBusyForThisInboundGroup", m_nMembersBusyForThisInboundGroup);
    DeclareXmlInt(pAttributes, u"MembersBusyForOtherInboundGroup", m_nMembersBusyForOtherInboundGroup);
    DeclareXmlInt(pAttributes, u"MembersInOutbound", m_nMembersInOutbound);
    DeclareXmlInt(pAttributes, u"LoggedOnMembers", m_nLoggedOnMembers);
    DeclareXmlInt(pAttributes, u"Members", m_nMembers);
    DeclareXmlInt(pAttributes, u"LoggedOnInactiveMembersInInbound", m_nLoggedOnInactiveMembersInInbound);
}
