// What the selection needs of a survey's quota while no quota engine runs on the server: the categories
// a list should be asked for next and the check of an appointment or call-now contact against the quota.
//
// A survey whose quota has no questions has one category, the empty one, and it serves whenever the list
// has a contact of it for the agent. A quota with questions would rank its categories by their distance
// to the quota's targets; without the engine that ranks them, no category is offered (104), so that such
// a survey's lists give only call-now contacts and appointments rather than contacts outside its quota.
#pragma once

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

// 0 with the categories to ask for, their distance and whether they hold first-priority responses, or
// 104 when none serves.
int GetNextBestCategories(const CSurveyTask& survey, const CContactListTypes::QuotaCategoryTable& table,
                          const std::vector<CContactCategory>& arrUnavailable, const std::vector<CContactCategory>& arrReached,
                          const std::map<CContactCategory, LONG>* pPicked, LONG nAgentId, std::vector<CContactCategory>& arrCategories,
                          double& dDistance, bool& bFirstPriority);

enum class CheckResult { Keep, OverQuota, InvalidCategory };
// The quota check of an appointment or call-now contact that a list delivered: kept when the list's
// appointment settings let it pass, when its category was asked for, or when the quota cannot judge it;
// a category of the wrong length is invalid, for the caller to report.
CheckResult CheckDeliveredContact(const CContactList& list, const CContact& contact,
                                  const std::vector<CContactCategory>& arrCandidates, const CString& strCaller);

}  // namespace listquota
