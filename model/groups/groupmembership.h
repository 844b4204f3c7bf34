// The memberships of agents in inbound, CAPI and coding groups. A membership is a value held by shared
// pointer in its group; a removed one stays in the list marked deleted until the group's memberships are
// stored again. The three kinds differ only in their XML element name.
#pragma once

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
    // Appends the agent of each entry, each agent once, in entry order; with the flags, entries that are
    // not active, respectively marked deleted, are passed over.
    void GetMemberAgentIds(std::vector<LONG>& vecIds, bool bOnlyActive, bool bSkipDeleted) const
    {
        std::set<LONG> setSeen(vecIds.begin(), vecIds.end());
        for (const auto& pMembership : m_vecMemberships) {
            if (!pMembership || (bOnlyActive && !pMembership->IsActive()) || (bSkipDeleted && pMembership->IsDeleted()))
                continue;
            if (setSeen.insert(pMembership->GetAgentId()).second)
                vecIds.push_back(pMembership->GetAgentId());
        }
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

    // The group's memberships child: each entry written by its own serializer.
    void ListMembershipsForXml(const XmlChildArgs& args) const
    {
        if (!args.pSharedList)
            return;
        for (const auto& pMembership : m_vecMemberships) {
            if (pMembership)
                args.pSharedList->push_back(pMembership);
        }
    }

private:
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
