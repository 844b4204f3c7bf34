// What an agent may do, as its rights profile's management part answers it.
#include <memory>

#include "model/agents/agent.h"
#include "model/rights/restriction.h"

namespace {

// The cases without a profile are decided here, so that every question treats them alike.
template <class Question>
bool AskProfile(const CAgent& agent, Question question)
{
    const LONG nProfileId = agent.GetRestrictionId();
    // An agent without a profile gets the same answer to every question: yes for the built-in
    // user, no for others.
    if (nProfileId < 0)
        return agent.GetId() == CAgent::BUILTIN_USER_ID;
    std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(nProfileId);
    // A profile id that leads to no object denies everything, for the built-in user as well.
    if (!pProfile)
        return false;
    // pProfile keeps the profile alive while the question reads its management part.
    return question(pProfile->GetManagement());
}

}  // namespace

bool CAgent::IsObjectAllowed(SHORT nObjectType, LONG nObjectId) const
{
    // The lambda may capture the parameters by reference because AskProfile calls it before
    // returning and does not store it.
    return AskProfile(*this, [&](const CRestrictionManagement& m) { return m.IsObjectAllowed(nObjectType, nObjectId); });
}

bool CAgent::IsObjectEditAllowed(SHORT nObjectType, LONG nObjectId) const
{
    return AskProfile(*this, [&](const CRestrictionManagement& m) { return m.IsObjectEditable(nObjectType, nObjectId); });
}

bool CAgent::IsNewAllowed(SHORT nObjectType) const
{
    return AskProfile(*this, [&](const CRestrictionManagement& m) { return m.GetAllowNew(nObjectType); });
}

bool CAgent::IsDeleteAllowed(SHORT nObjectType) const
{
    return AskProfile(*this, [&](const CRestrictionManagement& m) { return m.GetAllowDelete(nObjectType); });
}

bool CAgent::IsDefaultViewAllowed(SHORT nObjectType) const
{
    // The default questions take only an object type, so their answer does not depend on a
    // particular object.
    return AskProfile(*this, [&](const CRestrictionManagement& m) { return m.GetAllowViewDefault(nObjectType); });
}

bool CAgent::IsDefaultEditAllowed(SHORT nObjectType) const
{
    return AskProfile(*this, [&](const CRestrictionManagement& m) { return m.GetAllowEditDefault(nObjectType); });
}
