// The short forms of the contact changes that the list's base declares, handed to the server's operations.
#include <atomic>

#include "model/lists/contactlist.h"

namespace {
// One pointer serves all lists, and it stays null until SetContactActions is called. It is held as
// a plain pointer and not deleted here, so the registered object has to outlive the calls made
// through it.
std::atomic<CContactList::IContactActions*> g_pActions{nullptr};
}  // namespace

// Replaces the earlier registration for all lists at once. Passing null turns the forwarding
// methods below into calls that do nothing.
void CContactList::SetContactActions(IContactActions* pActions)
{
    g_pActions.store(pActions);
}

void CContactList::SetCallNow(const std::vector<LONG>& arrIds, LONG nAgentId, bool bCallNow)
{
    // The pointer is loaded once into p, so the null test and the call use the same value even if
    // another thread stores a new one in between. With nothing registered the request is dropped
    // without any report.
    if (IContactActions* p = g_pActions.load()) p->SetCallNow(*this, arrIds, nAgentId, bCallNow);
}

void CContactList::RecoverContacts(const std::vector<LONG>& arrIds)
{
    if (IContactActions* p = g_pActions.load()) p->Recover(*this, arrIds);
}

void CContactList::SetPriority(const std::vector<LONG>& arrIds, double dPriority)
{
    if (IContactActions* p = g_pActions.load()) p->SetPriority(*this, arrIds, dPriority);
}

void CContactList::SetTimezone(const std::vector<LONG>& arrIds, LONG nTimeZoneId)
{
    if (IContactActions* p = g_pActions.load()) p->SetTimeZone(*this, arrIds, nTimeZoneId);
}

void CContactList::SetFieldValue(const std::vector<LONG>& arrIds, const CContactListField& field, const _variant_t& value)
{
    if (IContactActions* p = g_pActions.load()) p->SetField(*this, arrIds, field, value);
}

void CContactList::SwitchContactMode(const std::vector<LONG>& arrIds, LONG nOldMode, LONG nNewMode)
{
    if (IContactActions* p = g_pActions.load()) p->ChangeMode(*this, arrIds, nOldMode, nNewMode);
}

void CContactList::AssignAgent(const std::vector<LONG>& arrIds, LONG nAgentId)
{
    if (IContactActions* p = g_pActions.load()) p->SetAppointmentAgent(*this, arrIds, nAgentId);
}
