// The memberships of agents in inbound, CAPI and coding groups. A membership is a value held by shared
// pointer in its group; a removed one stays in the list marked deleted until the group's memberships are
// stored again. The three kinds differ only in their XML element name.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/types.h"

class CGroupMembership : public CXmlSerializable {
public:
    CGroupMembership() = default;
    CGroupMembership(const CGroupMembership& other) = default;
    CGroupMembership& operator=(const CGroupMembership& other) = default;
    ~CGroupMembership() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // Id (the key), AgentId, Deleted and Active.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    // Id, AgentId, Deleted and Active.
    bool IsEqualTo(const CGroupMembership& other) const;

    // The membership's own row in the configuration database; -1 before it is stored.
    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    bool IsActive() const { return m_bActive; }
    void SetActive(bool bActive) { m_bActive = bActive; }
    bool IsDeleted() const { return m_bDeleted; }
    void SetDeleted(bool bDeleted) { m_bDeleted = bDeleted; }

private:
    LONG m_nId = -1;
    LONG m_nAgentId = -1;
    bool m_bActive = true;
    bool m_bDeleted = false;
};

class CInboundMembership : public CGroupMembership {
public:
    CString GetXmlClassName() const override { return u"InboundMembership"; }
};

class CCapiMembership : public CGroupMembership {
public:
    CString GetXmlClassName() const override { return u"CapiMembership"; }
};

class CCodingMembership : public CGroupMembership {
public:
    CString GetXmlClassName() const override { return u"CodingMembership"; }
};

class _tagXMLNode;

namespace membershiptext {
// Calls fnEntry (membership Id, agent Id, active) for each "Id:AgentId:Active" item of a members text that
// has exactly three numbers, both Ids above 0 and an agent that exists and is not deleted.
void ForEachUsableEntry(const CString& strText, const std::function<void(LONG, LONG, bool)>& fnEntry);
// The agent exists in its registry and is not deleted: only such members are shown to clients.
bool IsLiveAgent(LONG nAgentId);
// Each element child of the memberships wrapper, in document order.
void ForEachElement(const _tagXMLNode* pNode, const std::function<void(const _tagXMLNode*)>& fnElement);
}  // namespace membershiptext

// A group's ordered membership list. Each group version owns its entries: a copy copies every entry, so
// that two versions never share one.
template <class TMembership>
class CMembershipList {
public:
    using Membership = TMembership;

    CMembershipList() = default;
    CMembershipList(const CMembershipList& other) { CopyMemberships(other); }
    CMembershipList& operator=(const CMembershipList& other)
    {
        if (this != &other)
            CopyMemberships(other);
        return *this;
    }

    INT_PTR GetMembershipCount() const { return static_cast<INT_PTR>(m_vecMemberships.size()); }
    // Empty for an index outside the list.
    std::shared_ptr<const TMembership> GetMembership(INT_PTR nIndex) const { return At(nIndex); }
    std::shared_ptr<TMembership> GetEditableMembership(INT_PTR nIndex) const { return At(nIndex); }
    void AddMembership(std::shared_ptr<TMembership> pMembership) { m_vecMemberships.push_back(std::move(pMembership)); }
    void RemoveAllMemberships() { m_vecMemberships.clear(); }
    // The group holds a membership of the agent that is not marked deleted.
    bool IsMember(LONG nAgentId) const
    {
        for (const auto& pMembership : m_vecMemberships) {
            if (pMembership && pMembership->GetAgentId() == nAgentId && !pMembership->IsDeleted())
                return true;
        }
        return false;
    }
    // The Active flag of the agent's first entry not marked deleted; false without one.
    bool IsMemberActive(LONG nAgentId) const
    {
        for (const auto& pMembership : m_vecMemberships) {
            if (pMembership && pMembership->GetAgentId() == nAgentId && !pMembership->IsDeleted())
                return pMembership->IsActive();
        }
        return false;
    }
    // The agent's first entry, deleted or not; without one, false and nIndex is the count.
    bool FindMembership(LONG nAgentId, INT_PTR& nIndex) const
    {
        for (nIndex = 0; nIndex < GetMembershipCount(); ++nIndex) {
            const auto& pMembership = m_vecMemberships[static_cast<size_t>(nIndex)];
            if (pMembership && pMembership->GetAgentId() == nAgentId)
                return true;
        }
        return false;
    }
    // Marks the agent's first entry deleted; it stays in the list.
    void RemoveMember(LONG nAgentId)
    {
        INT_PTR nIndex = 0;
        if (FindMembership(nAgentId, nIndex))
            m_vecMemberships[static_cast<size_t>(nIndex)]->SetDeleted(true);
    }
    // As GetMemberAgentIds, with the membership Ids.
    void GetMembershipIds(std::vector<LONG>& vecIds, bool bOnlyActive, bool bSkipDeleted) const
    {
        CollectIds(vecIds, bOnlyActive, bSkipDeleted, [](const TMembership& m) { return m.GetId(); });
    }
    // "Id:AgentId:Active;" for each entry not marked deleted, in list order; agents are not checked here.
    CString GetMembershipsString() const
    {
        CString strText;
        for (const auto& pMembership : m_vecMemberships) {
            if (pMembership && !pMembership->IsDeleted())
                strText.AppendFormat(u"%d:%d:%d;", pMembership->GetId(), pMembership->GetAgentId(),
                                     pMembership->IsActive() ? 1 : 0);
        }
        return strText;
    }
    // Rebuilds the list from a members text; unusable items are skipped without a word.
    void SetMembershipsFromString(const CString& strText)
    {
        RemoveAllMemberships();
        membershiptext::ForEachUsableEntry(strText, [this](LONG nId, LONG nAgentId, bool bActive) {
            auto pMembership = std::make_shared<TMembership>();
            pMembership->SetId(nId);
            pMembership->SetAgentId(nAgentId);
            pMembership->SetActive(bActive);
            AddMembership(std::move(pMembership));
        });
    }
    // Appends the agent of each entry, each agent once, in entry order; with the flags, entries that are
    // not active, respectively marked deleted, are passed over.
    void GetMemberAgentIds(std::vector<LONG>& vecIds, bool bOnlyActive, bool bSkipDeleted) const
    {
        CollectIds(vecIds, bOnlyActive, bSkipDeleted, [](const TMembership& m) { return m.GetAgentId(); });
    }

protected:
    // Same count, and every entry of this list has an equal entry somewhere in the other one.
    bool AreMembershipsEqual(const CMembershipList& other) const
    {
        if (m_vecMemberships.size() != other.m_vecMemberships.size())
            return false;
        for (auto it = m_vecMemberships.rbegin(); it != m_vecMemberships.rend(); ++it) {
            if (!*it)
                return false;
            bool bFound = false;
            for (auto itOther = other.m_vecMemberships.rbegin(); itOther != other.m_vecMemberships.rend() && !bFound; ++itOther)
                bFound = *itOther && (*it)->IsEqualTo(**itOther);
            if (!bFound)
                return false;
        }
        return true;
    }

    // The group's memberships child: the last entry first, leaving out deleted entries and agents a client
    // cannot see.
    void ListMembershipsForXml(const XmlChildArgs& args) const
    {
        if (!args.pSharedList)
            return;
        for (auto it = m_vecMemberships.rbegin(); it != m_vecMemberships.rend(); ++it) {
            if (*it && !(*it)->IsDeleted() && membershiptext::IsLiveAgent((*it)->GetAgentId()))
                args.pSharedList->push_back(*it);
        }
    }
    // Reading takes every entry as it stands, in document order.
    void LoadMembershipsFromXml(const _tagXMLNode* pNode, UINT_PTR nContext)
    {
        RemoveAllMemberships();
        membershiptext::ForEachElement(pNode, [this, nContext](const _tagXMLNode* pChild) {
            auto pMembership = std::make_shared<TMembership>();
            pMembership->LoadFromXml(pChild, nContext);
            AddMembership(std::move(pMembership));
        });
    }

private:
    template <class TGet>
    void CollectIds(std::vector<LONG>& vecIds, bool bOnlyActive, bool bSkipDeleted, TGet fnGet) const
    {
        std::set<LONG> setSeen(vecIds.begin(), vecIds.end());
        for (const auto& pMembership : m_vecMemberships) {
            if (!pMembership || (bOnlyActive && !pMembership->IsActive()) || (bSkipDeleted && pMembership->IsDeleted()))
                continue;
            if (setSeen.insert(fnGet(*pMembership)).second)
                vecIds.push_back(fnGet(*pMembership));
        }
    }
    std::shared_ptr<TMembership> At(INT_PTR nIndex) const
    {
        return nIndex >= 0 && nIndex < GetMembershipCount() ? m_vecMemberships[static_cast<size_t>(nIndex)] : nullptr;
    }
    void CopyMemberships(const CMembershipList& other)
    {
        m_vecMemberships.clear();
        for (const auto& pMembership : other.m_vecMemberships) {
            if (pMembership)
                m_vecMemberships.push_back(std::make_shared<TMembership>(*pMembership));
        }
    }

    std::vector<std::shared_ptr<TMembership>> m_vecMemberships;
};
