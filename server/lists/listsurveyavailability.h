// The survey-wide work of the global list thread: a survey's appointment counts over its active lists, the
// recount of its category sizes, and the availability details per quota token that supervisors and API
// clients ask for, list by list, retried about once a second while a list's categories lag behind the
// survey's quota.
//
// What this needs of the survey's quota (its version, its locks, the tokens a category counts in, where the
// counts go) reaches it through ISurveyQuotaRuntime, which the survey engine installs; without it a survey
// has no quota, nothing is counted into one and every category counts in the totals only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "model/lists/listruntimestate.h"
#include "platform/types.h"

// 1038 (wParam): owned by the handler.
struct SurveyAvailabilityRequest {
    LONGLONG nRequester = 0;
    LONGLONG nRequestId = 0;
    LONGLONG nSurveyId = 0;
    std::vector<LONG>* pListIds = nullptr;
    LONGLONG nChannel = 0;
    LONGLONG nAttempts = 0;
    ~SurveyAvailabilityRequest() { delete pListIds; }
};

// The availability of one quota token's contacts on one list (token 0: all of them); sent as it is laid out,
// 129 little-endian 32-bit integers.
class CQuotaTokenAvailabilityDetails {
public:
    static constexpr size_t kFields = 129;
    static constexpr size_t kBytes = kFields * 4;
    static constexpr int kOverMaxCallsResult = 0x7FFFFFFF;
    enum : size_t {
        TOKEN = 0,
        TOTAL,
        AVAILABLE,
        AVAILABLE_NOW,
        CALLBACKS,
        OVER_MAX_CALLBACKS,
        QUOTA_REACHED,
        DO_NOT_CONTACT,
        INVALID,
        PRIORITY_0,
        EIGHTH,
        DIFFERENT_MODE,
        FILTERED,
        AVAILABLE_PER_RESULT = 13,
        AVAILABLE_NOW_PER_RESULT = 42,
        CALLBACKS_PER_RESULT = 71,
        UNAVAILABLE_PER_RESULT = 100,
    };

    explicit CQuotaTokenAvailabilityDetails(LONG nToken);
    // One category's counts under a last result; the new unavailable slot of the result (for the over-call-back
    // pseudo-result the new call-backs field), 0 for a result that counts nowhere.
    LONG Add(int nResult, LONG nAvailable, LONG nAvailableNow, LONG nCallbacks, LONG nQuotaReached, LONG nDoNotContact, LONG nInvalid,
             LONG nPriority0, LONG nEighth, LONG nDifferentMode, LONG nFiltered);
    // False, writing nothing, when fewer than kBytes are given.
    bool Serialize(BYTE* pBuffer, size_t nSize) const;
    LONG Get(size_t nIndex) const { return m_arr[nIndex]; }

private:
    std::array<LONG, kFields> m_arr{};
};

class ISurveyQuotaRuntime {
public:
    virtual ~ISurveyQuotaRuntime() = default;
    // The survey's run-time state loaded, when it is not yet.
    virtual void SetReady(LONG nSurveyId) = 0;
    // The version the lists' quota categories must carry; -1 without a quota.
    virtual LONG GetQuotaVersion(LONG nSurveyId) = 0;
    // The quota's appointment counts, per category (counting in the quotas, all).
    virtual void SetAppointmentCounts(LONG nSurveyId, const std::map<CContactCategory, std::pair<LONG, LONG>>& counts) = 0;
    virtual void SetQuotaUsable(LONG nSurveyId) = 0;
    // Under the quota's writer lock: its available counts cleared and counting switched on; false when the
    // lock was not granted in time or the survey has no quota.
    virtual bool ResetAvailableCounts(LONG nSurveyId) = 0;
    // fn runs under the survey's and its quota's reader locks; false, without running it, when they were not
    // granted in time.
    virtual bool WithQuotaRead(LONG nSurveyId, const std::function<void()>& fn) = 0;
    // The tokens the category counts in (each with the fraction 1); false when its impact is not known.
    virtual bool GetCategoryImpact(LONG nSurveyId, const CContactCategory& category, std::set<int>& tokens) = 0;
    // Whether the category has the length of the quota's categories.
    virtual bool HasCategoryLength(LONG nSurveyId, const CContactCategory& category) = 0;
};
// Process-wide; null: none. The installer keeps it alive while it is installed.
void InstallSurveyQuotaRuntime(ISurveyQuotaRuntime* pRuntime);
ISurveyQuotaRuntime* GetSurveyQuotaRuntime();

namespace listsurveyavailability {
using CAvailabilityMap = std::map<CContactCategory, CContactListTypes::AvailabilitySize>;
using CDetailsMap = std::map<LONG, CQuotaTokenAvailabilityDetails>;
// One list's counts per last result and quota category added to the totals (token 0, always there) and to
// each token a category counts in; results other than 1 to 29, -1 and the over-call-back one are passed over.
void AddCounts(LONG nSurveyId, LONG nListId, const CString& strSurveyName, const std::map<int, CAvailabilityMap>& perResult,
               CDetailsMap& details);
// The records in ascending token order, the totals first.
std::vector<BYTE> Serialize(const CDetailsMap& details);
}  // namespace listsurveyavailability
