/*
 * Publishes the live figures of an inbound group and passes them to the XML layer. A setter
 * numbers the new object after the one it replaces and swaps it into an atomic holder; the XML
 * writers later load that holder and share the object without copying it. A reader that loaded the
 * previous object keeps it intact, since a store replaces the pointer and not the contents.
 */
#include "model/groups/inboundgroupstate.h"

#include "platform/debug.h"

namespace {

// The version rule of both values.
template <class T>
void StoreNumbered(atomic_shared_ptr<T>& holder, std::shared_ptr<T> pNew)
{
    // A null is ignored, so a value once published can be replaced but not cleared.
    if (!pNew)
        return;
    // Numbered before the store, because readers may hold the object as soon as it is published.
    // Replacing version 4 gives the new object version 5, whatever number it came with.
    if (const std::shared_ptr<const T> pCurrent = holder.load())
        pNew->SetVersion(pCurrent->GetVersion() + 1);
    holder.store(std::move(pNew));
}

template <class T>
void HandOut(const atomic_shared_ptr<T>& holder, const XmlChildArgs& args)
{
    if (args.pSharedList == nullptr)
        return;
    // Nothing is added before the first store, so the element is then left out.
    if (std::shared_ptr<const T> pValue = holder.load())
        args.pSharedList->push_back(std::move(pValue));
}

}  // namespace

bool CInboundGroupSharedState::IsEqual(const CXmlSerializable* pOther) const
{
    (void)pOther;
    ASSERT(!"CInboundGroupSharedState::IsEqual: states are not compared");
    return false;
}

void CInboundGroupSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObjectState::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlChild(pChildren, u"QueueStats", static_cast<XmlChildWriter>(&CInboundGroupSharedState::WriteQueueStatsXml),
                    nullptr, static_cast<XmlChildWriter>(&CInboundGroupSharedState::WriteQueueStatsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"AgentDistribution",
                    static_cast<XmlChildWriter>(&CInboundGroupSharedState::WriteAgentDistributionXml), nullptr,
                    static_cast<XmlChildWriter>(&CInboundGroupSharedState::WriteAgentDistributionXml), XML_CHILD_SHARED);
}

void CInboundGroupSharedState::WriteQueueStatsXml(const XmlChildArgs& args) const
{
    HandOut(m_pQueueStats, args);
}

void CInboundGroupSharedState::WriteAgentDistributionXml(const XmlChildArgs& args) const
{
    HandOut(m_pAgentDistribution, args);
}

void CInboundGroupSharedState::SetAgentDistribution(std::shared_ptr<CInboundGroupAgentDistribution> pDistribution)
{
    StoreNumbered(m_pAgentDistribution, std::move(pDistribution));
}

void CInboundGroupSharedState::SetQueueStats(std::shared_ptr<CQueueStats> pStats)
{
    StoreNumbered(m_pQueueStats, std::move(pStats));
}

bool CInboundGroupState::IsEqual(const CXmlSerializable* pOther) const
{
    (void)pOther;
    ASSERT(!"CInboundGroupState::IsEqual: states are not compared");
    return false;
}
