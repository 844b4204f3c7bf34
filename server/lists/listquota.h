// What the selection needs of a survey's quota: the categories a list should be asked for next, ranked
// by the survey's quota, and the check of an appointment or call-now contact against the quota.
//
// A survey whose quota has no questions has one category, the empty one. A quota with questions whose
// category definition is not built yet has no categories to judge by: none is offered (104), so that such
// a survey's lists give only call-now contacts and appointments rather than contacts outside its quota.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "model/contacts/contact.h"
#include "model/contacts/contactcategory.h"
#include "model/lists/listruntimestate.h"

class CContactList;
class CSurveyTask;

namespace listquota {

// The category of a contact whose survey defines no quota categories: a value without bytes.
CContactCategory EmptyCategory();
// The number of bytes the survey's quota categories have; -1 when no quota is loaded or the quota's
// categories are not known here.
int QuotaCategoryLength(const CSurveyTask& survey);

// 0 with the categories to ask for, their distance and whether they hold first-priority responses, 104
// when none serves, 102 when the ranking met an invalid category. Categories found reached join
// lstReached. The caller holds the survey's root and quota reader locks.
int GetNextBestCategories(const CSurveyTask& survey, CContactListTypes::QuotaCategoryTable& table,
                          const std::vector<CContactCategory>& arrUnavailable, std::list<CContactCategory>& lstReached,
                          const std::map<CContactCategory, LONG>* pPicked, LONG nAgentId, std::vector<CContactCategory>& arrCategories,
                          double& dDistance, bool& bFirstPriority);

// The survey quota's reached categories, after a ranking over the list's telephony categories has
// refreshed the quota's cache of them; without the survey's locks in the object-lock time-out, the cache
// as it stands.
void GetReachedCategories(const CSurveyTask& survey, CContactListState& state, std::list<CContactCategory>& lstReached);

enum class CheckResult { Keep, OverQuota, InvalidCategory };
// The quota check of an appointment or call-now contact that a list delivered: kept when the list's
// appointment settings let it pass, when its category was asked for, or when the quota cannot judge it;
// over quota when the category is full without the contact's own share (running interviews counted); a
// category of the wrong length is invalid, for the caller to report.
CheckResult CheckDeliveredContact(const CContactList& list, const CContact& contact,
                                  const std::vector<CContactCategory>& arrCandidates, const CString& strCaller);

}  // namespace listquota
