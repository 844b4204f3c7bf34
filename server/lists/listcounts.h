// What the list's threads count of its contacts per quota or skill category: the contacts that can be
// called, those available now, when a category has contacts again and which contacts come next. Each
// runs on the calling thread's own list-database object and reports its errors through it.
//
// These are the least the run-time needs of the list database's category counts; they count over the
// conditions the selection uses (mode, results, working priority, not in call), without the quota,
// skill, time and agent terms of one request.
#pragma once

#include <map>
#include <vector>

#include "model/contacts/contact.h"
#include "model/contacts/contactcategory.h"
#include "model/lists/listruntimestate.h"
#include "platform/oledatetime.h"

class CContactListDB;

namespace listcounts {

// Contacts that can be called per category (skill or quota column) in a channel (1 telephony, 2 web),
// without the held ones, which count again when they are given back.
bool GetCategorySize(CContactListDB& db, bool bSkill, int nChannel, const std::vector<LONG>& arrHeldIds,
                     std::map<CContactCategory, LONGLONG>& sizes);
// Per quota category, the contacts available by odtNow, without the held ones: telephony, telephony
// ignoring quota (call-now, or an appointment of at least nIgnoreQuotaImportanceMin when that is not
// negative), web and either.
bool GetCategorySizesNow(CContactListDB& db, const std::vector<LONG>& arrHeldIds, const COleDateTime& odtNow,
                         SHORT nIgnoreQuotaImportanceMin,
                         std::map<CContactCategory, CContactListTypes::CategorySizes>& sizes);
// The earliest time after odtNow at which a telephony contact becomes available; null when none waits.
bool GetNextTimeAvailable(CContactListDB& db, const COleDateTime& odtNow, COleDateTime& odtNext);
// A call-now contact or an appointment is available by odtNow.
bool HasContactsAvailableIgnoringQuota(CContactListDB& db, const COleDateTime& odtNow);
// Each category of the map gets the earliest time one of its contacts (not held) is available in the
// channel (0 any); a category without any keeps its value.
bool GetCategoryTimeAvailable(CContactListDB& db, bool bSkill, int nChannel, const std::vector<LONG>& arrHeldIds,
                              std::map<CContactCategory, COleDateTime>& times);
// The earliest time per appointment agent (0: any agent) at which a contact of the category (not held)
// is available, ascending, the time for any agent last.
bool GetCategoryTimesPerAgent(CContactListDB& db, bool bSkill, const CContactCategory& category, int nChannel,
                              const std::vector<LONG>& arrHeldIds, std::vector<std::pair<LONG, COleDateTime>>& times);
// Up to nCount telephony contacts (not held) that become available after odtAfter, by time, then
// priority; appointments of other agents are left out.
bool GetContactFutureAvailableForTelephony(CContactListDB& db, LONG nAgentId, const COleDateTime& odtAfter, LONG nCount,
                                           const std::vector<LONG>& arrHeldIds, std::vector<CSmartPtr<CContact>>& arrContacts);
// The category column (skill or quota) of the contacts without an interview (bInterview false) or with
// one becomes the empty value: the categories of a list whose task defines none.
bool ResetCategories(CContactListDB& db, bool bSkill, bool bInterview);
// The contacts whose category (skill or quota) was never computed get the empty value.
bool FillMissingCategories(CContactListDB& db, bool bSkill);
// Every contact's quota-reached mark cleared.
bool ResetQuotaReached(CContactListDB& db);

}  // namespace listcounts
