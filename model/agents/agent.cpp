#include "model/agents/agent.h"

#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "platform/debug.h"

namespace {
// Codes of the agent check beside the name rule's SAVEERROR_NAME_IN_USE.
constexpr int kSaveErrorNotAnAgent = 101;
constexpr int kSaveErrorAccountInUse = 602;
}  // namespace

CAgent::CAgent() : CQelObject(static_cast<SHORT>(EObjectType::Agent)) {}

void CAgent::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

bool CAgent::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CAgent* pOther = dynamic_cast<const CAgent*>(&other);
    return pOther != nullptr && m_strNTAccount == pOther->m_strNTAccount && CQelObject::IsEqualTo(other);
}

bool CAgent::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    const CAgent* pCandidate = dynamic_cast<const CAgent*>(&candidate);
    if (pCandidate == nullptr) {
        ASSERT(!"CAgent::ValidateAgainst: the candidate is no agent");
        nError = kSaveErrorNotAnAgent;
        return true;
    }
    if (m_nId != pCandidate->m_nId) {
        if (lfobjectmap::IsSameNameNoCase(m_strName, pCandidate->m_strName)) {
            nError = SAVEERROR_NAME_IN_USE;
            return true;
        }
        if (!m_strNTAccount.IsEmpty() && lfobjectmap::IsSameNameNoCase(m_strNTAccount, pCandidate->m_strNTAccount)) {
            nError = kSaveErrorAccountInUse;
            return true;
        }
    }
    nError = 0;
    return false;
}

CString CAgent::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"NTAccount", m_strNTAccount);
    return list.GetString();
}

template class CLFObjectMap<CAgent>;
template class CLFFilteredObjectMap<CSupervisor, CAgent, CAgent>;
