// Agents (interviewers and supervisors). Kept in the agent registry; all versions of an agent share its
// run-time state. The supervisors are a view of the agent registry: the agents logged on as supervisors.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CAgent : public CQelObject, public CLFObjectMapClass<CAgent, CAgent> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CAgent, CAgent>::GetName;

    CAgent();
    CAgent(const CAgent& other) = default;
    ~CAgent() override = default;

    const CString& GetNTAccount() const { return m_strNTAccount; }
    void SetNTAccount(const CString& strNTAccount) { m_strNTAccount = strNTAccount; }

    // A stored agent (Id above 0) gets its run-time state with the token.
    void Lock() override;
    bool IsEqualTo(const CQelObject& other) const;
    // Agents clash by name (601) or by account (602), either ignoring case.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CAgent> kClash{lfobjectmap::EClash::NameOrKey};
    const CString& GetClashKey() const { return m_strNTAccount; }
    CString ToPropertyList() const override;

private:
    CString m_strNTAccount;
};

// Names the supervisor view; its members are the agents themselves.
class CSupervisor {
public:
    static constexpr bool kListsAscending = true;
};

using CSupervisors = CLFFilteredObjectMapClass<CSupervisor, CAgent, CAgent>;

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CAgent>;
extern template class CLFFilteredObjectMap<CSupervisor, CAgent, CAgent>;
