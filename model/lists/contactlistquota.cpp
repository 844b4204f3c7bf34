// The quota engine's notices to a contact list's worker thread.
#include "model/lists/contactlist.h"

void CContactList::SetQuotaReached(const CContactCategory& /*category*/, bool /*bReached*/) const {}

void CContactList::RecalculateQuotaReached(bool /*bStartWorker*/) const {}

void CContactList::PostMessage1087(bool /*bFlag*/) const {}

void CContactList::ClearReachedCategories() const {}
