// The impact of a category on the quota tree, and the tree's total target.
//
// A category's answers are decoded question by question under the survey lock, then the tree is walked
// three times without it: the visible values (each selected response and its groups get the weight handed
// down), the internal values (an unknown answer spreads its weight over the question's responses, a
// response inside groups shares its weight with them) and the fraction lines of the touched subtree.
#include "model/quota/quotaqel.h"

#include <algorithm>

#include "infra/log/applog.h"
#include "model/contacts/contactcategory.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "tevcmn/questionnaire.h"

namespace {

constexpr LPCTSTR kImpactFunction = u"CQuotaQel::GetCategoryImpact";
// Compared with the type of the questionnaire's question; the quota question's own type has a
// separate constant for numeric.
constexpr int kImpactQuestionTypeNumeric = 5;
// The quota question type whose unknown answer gives each response half the weight.
constexpr LONG kQuotaQuestionTypeHalves = 2;
// These two values are the nType of a FractionItem.
constexpr int kFractionLineQuestion = 1;
constexpr int kFractionLineResponse = 2;

using ImpactResponseMap = std::map<LONG, CResponseFromCategory>;
using ImpactCodeMap = std::map<LONG, std::vector<LONG>>;

// A group without members is kept apart because it has nothing to sum: the spreads give it 0
// instead of a share.
bool ImpactIsGroupWithMembers(const CQuotaResponse& response)
{
    return response.GetKind() == CQuotaResponse::Group && response.GetResponseCount() > 0;
}

bool ImpactHasMaximumTarget(const CQuotaResponse& response)
{
    const LONG nType = response.GetMaximumTargetType();
    return nType == QUOTA_TARGET_COUNT || nType == QUOTA_TARGET_PERCENTAGE;
}

// The walks over the quota tree for one category's decoded answers.
class CCategoryImpactWalk {
public:
    // Keeps references only, so the quota and the three maps must outlive the walk.
    CCategoryImpactWalk(const CQuotaQel& quota, const ImpactResponseMap& mapVisible, const ImpactResponseMap& mapInternal,
                        const ImpactCodeMap& mapCodes)
        : m_quota(quota), m_mapVisible(mapVisible), m_mapInternal(mapInternal), m_mapCodes(mapCodes)
    {
    }

    // Writes the shares of the question and of what lies below it into values. False means that
    // some question on the way had no usable answer, codes or response; the shares written up to
    // then stay.
    bool QuestionStep(const CQuotaQuestion& question, const CFraction& weight, CQuotaImpact::Vector& values, bool bInternal);
    bool FractionStep(const CQuotaQuestion& question, const CFraction& weight, CQuotaImpact::FractionList& lines);

private:
    // The question's decoded answer when it passes the entry checks; null otherwise.
    const CResponseFromCategory* Answer(const CQuotaQuestion& question, bool bInternal) const;
    // The question's response codes from the questionnaire; null when it has none.
    const std::vector<LONG>* Codes(const CQuotaQuestion& question) const;
    // The enclosing response groups of the response, innermost first.
    void EnclosingGroups(const CQuotaResponse& response, std::vector<const CQuotaResponse*>& arrGroups) const;
    // How many of the question's codes select the response (numeric: through the owning question's
    // range lookup; closed: by equal code).
    int SelectingCodes(const CQuotaQuestion& question, const CQuotaResponse& response, const std::vector<LONG>& arrCodes) const;
    bool ResponseStep(const CQuotaResponse& response, const CFraction& weight, CQuotaImpact::Vector& values, bool bInternal);
    // total runs on over the siblings and serves the caller's check. result is overwritten with
    // the part this response passes to its enclosing group. nLevel is 1 directly under the
    // question and grows by one with each group.
    bool SpreadStep(const CQuotaQuestion& question, const std::vector<LONG>& arrCodes, const CQuotaResponse& response,
                    const CFraction& share, LONGLONG nLevel, CFraction& total, CFraction& result, CQuotaImpact::Vector& values);
    bool FractionSpreadStep(const CQuotaQuestion& question, const std::vector<LONG>& arrCodes, const CQuotaResponse& response,
                            const CFraction& share, CFraction& total, CQuotaImpact::FractionList& lines);

    const CQuotaQel& m_quota;
    const ImpactResponseMap& m_mapVisible;
    const ImpactResponseMap& m_mapInternal;
    const ImpactCodeMap& m_mapCodes;
};

const CResponseFromCategory* CCategoryImpactWalk::Answer(const CQuotaQuestion& question, bool bInternal) const
{
    const ImpactResponseMap& mapResponses = bInternal ? m_mapInternal : m_mapVisible;
    const auto it = mapResponses.find(question.GetCodeQuestion());
    // The code reads front() of the answer later without a further test, so an empty list has to
    // be refused here.
    if (it == mapResponses.end() || it->second.arrResponses.empty()) return nullptr;
    const CResponseFromCategory& answer = it->second;
    const LONG nFirst = answer.arrResponses.front();
    // A single answer needs a positive code, a numeric one an index from 0 upwards, since 0 is a
    // valid index there. UNKNOWN passes in both cases because the internal and fraction walks
    // spread it. Only the first entry is tested.
    if (answer.nType == CResponseFromCategory::TYPE_SINGLE && nFirst <= 0 && nFirst != CResponseFromCategory::UNKNOWN)
        return nullptr;
    if (answer.nType == CResponseFromCategory::TYPE_NUMERIC && nFirst < 0 && nFirst != CResponseFromCategory::UNKNOWN)
        return nullptr;
    return &answer;
}

const std::vector<LONG>* CCategoryImpactWalk::Codes(const CQuotaQuestion& question) const
{
    const auto it = m_mapCodes.find(question.GetCodeQuestion());
    // No codes give no share to spread: the question is skipped like a failing one.
    return it == m_mapCodes.end() || it->second.empty() ? nullptr : &it->second;
}

void CCategoryImpactWalk::EnclosingGroups(const CQuotaResponse& response, std::vector<const CQuotaResponse*>& arrGroups) const
{
    // The caller reuses one vector for all codes, so groups of the previous response must go
    // first.
    arrGroups.clear();
    // Climbs by parent token and ends at the first token that FindResponse does not know, so a
    // response standing directly under its question yields an empty list and a divisor of 1 in
    // QuestionStep.
    for (const CQuotaResponse* pParent = m_quota.FindResponse(response.GetParentToken()); pParent;
         pParent = m_quota.FindResponse(pParent->GetParentToken()))
        arrGroups.push_back(pParent);
}

int CCategoryImpactWalk::SelectingCodes(const CQuotaQuestion& question, const CQuotaResponse& response,
                                        const std::vector<LONG>& arrCodes) const
{
    // Yields 0 or 1 for a closed question, even if the code occurs twice in the list.
    if (question.GetQuestionType() != QUOTA_QUESTION_TYPE_NUMERIC)
        return static_cast<int>(std::count(arrCodes.begin(), arrCodes.end(), response.GetCodeResponse()) > 0);
    // The response may belong to a nested question, whose lookup then has to be asked; the given
    // question serves when none is found.
    const CQuotaQuestion* pOwner = question.FindSubQuestion(response.GetParentToken(), true);
    if (!pOwner) pOwner = &question;
    const CQuotaRanges ranges = m_quota.GetNumericRanges(question.GetCodeQuestion());
    // The codes of a numeric question are range indexes, and several can lead to the same
    // response: one that is returned for indexes 2, 3 and 4 counts 3. The comparison is by
    // address, so the lookup must return the very node of this tree.
    int nCount = 0;
    for (const LONG nCode : arrCodes)
        if (pOwner->GetResponseForValue(nCode, ranges) == &response) ++nCount;
    return nCount;
}

// A known answer gives weight to the selected responses and their groups; an unknown one is spread
// over all responses, but in the internal view only. In the visible view UNKNOWN is looked up like
// an ordinary code, and the question fails if no response matches it.
bool CCategoryImpactWalk::QuestionStep(const CQuotaQuestion& question, const CFraction& weight,
                                       CQuotaImpact::Vector& values, bool bInternal)
{
    const CResponseFromCategory* pAnswer = Answer(question, bInternal);
    if (!pAnswer) return false;

    if (bInternal && pAnswer->arrResponses.front() == CResponseFromCategory::UNKNOWN) {
        const std::vector<LONG>* pCodes = Codes(question);
        if (!pCodes) return false;
        const bool bHalves = question.GetQuestionType() == kQuotaQuestionTypeHalves;
        // With weight 1 and four codes each code is worth 1/4. A question of the halves type gives
        // 1/2 per response, however many codes it has.
        const CFraction share = CFraction(weight).DivideBy(bHalves ? 2 : static_cast<LONGLONG>(pCodes->size()));
        // Gathered only for the ASSERT below. For the halves type with three responses and weight
        // 1 it expects 1 * (3 - 1) / 2 = 1, so one response is expected to add nothing.
        CFraction total;
        // The flag is combined after each call, so a failing response does not keep its siblings
        // from receiving their shares.
        bool bOk = true;
        for (int i = 0; i < question.GetResponseCount(); ++i) {
            CFraction result;
            if (const CQuotaResponse* pResponse = question.GetResponse(i))
                bOk = SpreadStep(question, *pCodes, *pResponse, share, 1, total, result, values) && bOk;
        }
        // A numeric question's index 0 selects no response, so its spread never adds up to the weight.
        if (question.GetQuestionType() != QUOTA_QUESTION_TYPE_NUMERIC)
            ASSERT(total == (bHalves ? weight * (question.GetResponseCount() - 1) / 2 : weight));
        return bOk;
    }

    const CQuotaRanges ranges = m_quota.GetNumericRanges(question.GetCodeQuestion());
    std::vector<const CQuotaResponse*> arrGroups;
    for (const LONG nCode : pAnswer->arrResponses) {
        // A code without a response ends the question; what earlier codes of the same answer have
        // set remains in values.
        const CQuotaResponse* pResponse = question.GetResponseForValue(nCode, ranges);
        if (!pResponse) return false;
        EnclosingGroups(*pResponse, arrGroups);
        // In the internal view the response and its groups share the weight equally: inside two
        // groups, weight 1 gives 1/3 to each of the three. In the visible view each of them gets
        // the full 1 that the counting insists on.
        const CFraction responseWeight =
            bInternal ? CFraction(weight).DivideBy(static_cast<LONGLONG>(arrGroups.size()) + 1) : weight;
        // Set replaces instead of adding, so a group with two selected members still holds the
        // weight once.
        for (const CQuotaResponse* pGroup : arrGroups) values.Set(pGroup->GetToken(), responseWeight);
        if (!ResponseStep(*pResponse, responseWeight, values, bInternal)) return false;
    }
    return true;
}

// Gives the weight to the response, to all members below it and, through QuestionStep, to the
// child questions. Members are reached this way only when the selected response is itself a group.
bool CCategoryImpactWalk::ResponseStep(const CQuotaResponse& response, const CFraction& weight,
                                       CQuotaImpact::Vector& values, bool bInternal)
{
    values.Set(response.GetToken(), weight);
    bool bOk = true;
    for (int i = 0; i < response.GetResponseCount(); ++i)
        if (const CQuotaResponse* pMember = response.GetResponse(i))
            bOk = ResponseStep(*pMember, weight, values, bInternal) && bOk;
    // The weight handed on is a reference into the map. Entries set deeper down do not move it,
    // because std::map keeps its nodes in place on insertion.
    for (int i = 0; i < response.GetQuestionCount(); ++i)
        if (const CQuotaQuestion* pChild = response.GetQuestion(i))
            bOk = QuestionStep(*pChild, values.Get(response.GetToken()), values, bInternal) && bOk;
    return bOk;
}

// Distributes one code's share over a response and, for a group, over its members. Each response
// divides the share by its depth, so that what the members give up is what their group receives.
bool CCategoryImpactWalk::SpreadStep(const CQuotaQuestion& question, const std::vector<LONG>& arrCodes,
                                     const CQuotaResponse& response, const CFraction& share, LONGLONG nLevel,
                                     CFraction& total, CFraction& result, CQuotaImpact::Vector& values)
{
    bool bOk = true;
    // Leaves 0 for an empty group and for the unknown response, so neither adds to the sum of an
    // enclosing group.
    result = CFraction();
    if (ImpactIsGroupWithMembers(response)) {
        // Kept apart from total because the group's own share is added to it below.
        CFraction groupTotal;
        for (int i = 0; i < response.GetResponseCount(); ++i) {
            CFraction memberResult;
            if (const CQuotaResponse* pMember = response.GetResponse(i)) {
                bOk = SpreadStep(question, arrCodes, *pMember, share, nLevel + 1, groupTotal, memberResult, values) && bOk;
                result += memberResult;
            }
        }
        values.Set(response.GetToken(), result);
        // Take weight 1 and four codes, two of them in a group. The two outside get 1/4 each, the
        // members at level 2 get 1/8 each, and the group gets 1/8 + 1/8 = 1/4. The group branch
        // therefore adds 1/4 + 1/4, and the whole comes to 1.
        total += groupTotal + result;
    } else if (response.GetCodeResponse() == QUOTA_RESPONSE_GROUP_CODE) {
        // Setting 0 removes the token, so an empty group has no entry in the internal values.
        values.Set(response.GetToken(), CFraction());
    } else if (response.GetCodeResponse() != CResponseFromCategory::UNKNOWN) {
        const CFraction level = CFraction(share).DivideBy(nLevel);
        const int nSelecting = SelectingCodes(question, response, arrCodes);
        if (nSelecting > 0) {
            // A numeric response collects one level share per range index that selects it: with
            // share 1/5 at level 1 and three selecting indexes it holds 3/5. A closed response
            // gets a single share.
            const CFraction sum = question.GetQuestionType() == QUOTA_QUESTION_TYPE_NUMERIC ? level * nSelecting : level;
            values.Set(response.GetToken(), sum);
            total += sum;
        }
        result = level;
    }
    // Child questions start from a single share at this depth, not from the whole weight of their
    // parent question, and they continue in the internal view.
    const CFraction childWeight = CFraction(share).DivideBy(nLevel);
    for (int i = 0; i < response.GetQuestionCount(); ++i)
        if (const CQuotaQuestion* pChild = response.GetQuestion(i))
            bOk = QuestionStep(*pChild, childWeight, values, true) && bOk;
    return bOk;
}

// Lists the touched subtree from the top down: the question's line, then its responses, each
// followed by what lies below it. Parents thus precede their children. A question without a usable
// answer gets no line.
bool CCategoryImpactWalk::FractionStep(const CQuotaQuestion& question, const CFraction& weight,
                                       CQuotaImpact::FractionList& lines)
{
    const CResponseFromCategory* pAnswer = Answer(question, false);
    if (!pAnswer) return false;
    lines.push_back({question.GetToken(), question.GetParentToken(), kFractionLineQuestion, weight});

    // Reads the visible answers, yet spreads an unknown one, unlike the visible walk.
    if (pAnswer->arrResponses.front() == CResponseFromCategory::UNKNOWN) {
        const std::vector<LONG>* pCodes = Codes(question);
        if (!pCodes) return false;
        // Divides by the number of codes alone; neither the halves type nor the group depth
        // matters here, so four codes give 1/4 per code even inside a group.
        const CFraction share = CFraction(weight).DivideBy(static_cast<LONGLONG>(pCodes->size()));
        CFraction total;
        bool bOk = true;
        for (int i = 0; i < question.GetResponseCount(); ++i)
            if (const CQuotaResponse* pResponse = question.GetResponse(i))
                bOk = FractionSpreadStep(question, *pCodes, *pResponse, share, total, lines) && bOk;
        if (question.GetQuestionType() != QUOTA_QUESTION_TYPE_NUMERIC) ASSERT(total == weight);
        return bOk;
    }

    const CQuotaRanges ranges = m_quota.GetNumericRanges(question.GetCodeQuestion());
    std::vector<const CQuotaResponse*> arrGroups;
    bool bOk = true;
    for (const LONG nCode : pAnswer->arrResponses) {
        const CQuotaResponse* pResponse = question.GetResponseForValue(nCode, ranges);
        // Lines added before the failure stay in the list, the question's own included.
        if (!pResponse) return false;
        ASSERT(!ImpactIsGroupWithMembers(*pResponse));
        EnclosingGroups(*pResponse, arrGroups);
        // EnclosingGroups delivers the innermost group first; walking it backwards puts each outer
        // group's line before the lines of the groups inside it.
        for (auto it = arrGroups.rbegin(); it != arrGroups.rend(); ++it)
            lines.push_back({(*it)->GetToken(), (*it)->GetParentToken(), kFractionLineResponse, weight});
        lines.push_back({pResponse->GetToken(), pResponse->GetParentToken(), kFractionLineResponse, weight});
        // The weight is passed on undivided, so a chain of known answers keeps 1 at every depth.
        for (int i = 0; i < pResponse->GetQuestionCount(); ++i)
            if (const CQuotaQuestion* pChild = pResponse->GetQuestion(i)) bOk = FractionStep(*pChild, weight, lines) && bOk;
    }
    return bOk;
}

bool CCategoryImpactWalk::FractionSpreadStep(const CQuotaQuestion& question, const std::vector<LONG>& arrCodes,
                                             const CQuotaResponse& response, const CFraction& share, CFraction& total,
                                             CQuotaImpact::FractionList& lines)
{
    // By index: the members' and children's lines follow and may move the list.
    const size_t nLine = lines.size();
    // Entered with 0 before anything below it, to hold the place ahead of its members; the
    // fraction is filled in once it is known.
    lines.push_back({response.GetToken(), response.GetParentToken(), kFractionLineResponse, CFraction()});
    bool bOk = true;
    if (ImpactIsGroupWithMembers(response)) {
        // A group's line shows the sum of its members and adds nothing of its own: two members at
        // 1/4 give the group 1/2, and total grows by 1/2. In SpreadStep the group takes a share
        // beside its members.
        CFraction groupTotal;
        for (int i = 0; i < response.GetResponseCount(); ++i)
            if (const CQuotaResponse* pMember = response.GetResponse(i))
                bOk = FractionSpreadStep(question, arrCodes, *pMember, share, groupTotal, lines) && bOk;
        lines[nLine].fraction = groupTotal;
        total += groupTotal;
    } else if (response.GetKind() == CQuotaResponse::Group) {
        // An empty group keeps 0.
    } else if (response.GetCodeResponse() == CResponseFromCategory::UNKNOWN) {
        // The -1 is a mark and not a share, so it is left out of total; other responses with the
        // unknown code keep 0.
        if (ImpactHasMaximumTarget(response) && !question.GetQuestionImport().IsEmpty()) lines[nLine].fraction = CFraction(-1);
    } else if (SelectingCodes(question, response, arrCodes) > 0) {
        lines[nLine].fraction = share;
        total += share;
    }
    // Runs for every kind of response, also for those whose own line stayed at 0, and with the
    // share as it came in.
    for (int i = 0; i < response.GetQuestionCount(); ++i)
        if (const CQuotaQuestion* pChild = response.GetQuestion(i)) bOk = FractionStep(*pChild, share, lines) && bOk;
    return bOk;
}

// The largest of the response's own minimum target, its members' sum and each child question's sum.
LONGLONG TotalTargetOfResponse(const CQuotaResponse& response);

// Takes a response set, so the same sum serves a question's responses and the members of a
// response.
LONGLONG TotalTargetOfQuestion(const CQuotaResponseSet& responses)
{
    LONGLONG nSum = 0;
    for (int i = 0; i < responses.GetResponseCount(); ++i)
        if (const CQuotaResponse* pResponse = responses.GetResponse(i)) nSum += TotalTargetOfResponse(*pResponse);
    return nSum;
}

// The maximum is used because members and child questions each divide up the same interviews;
// adding them would count an interview more than once. A minimum target of 10, members summing to
// 9 and a child question summing to 12 give 12.
LONGLONG TotalTargetOfResponse(const CQuotaResponse& response)
{
    LONGLONG nTarget = std::max<LONGLONG>(response.GetMinimumTargetCount(), TotalTargetOfQuestion(response));
    for (int i = 0; i < response.GetQuestionCount(); ++i)
        if (const CQuotaQuestion* pChild = response.GetQuestion(i)) nTarget = std::max(nTarget, TotalTargetOfQuestion(*pChild));
    return nTarget;
}

}  // namespace

// Returns a private copy that the caller may change without touching the cache. On a miss it
// decodes the category, walks the tree, stores the result if asked and registers the category with
// the survey. On failure pCopy is left as it was and nothing is cached.
bool CQuotaQel::GetCategoryImpact(LPCTSTR szCaller, const CContactCategory& category, std::unique_ptr<CQuotaImpact>& pCopy,
                                  bool bStoreInCache)
{
    {
        // Held for the lookup only, so that neither the survey lock nor the write lock further
        // down is taken while this one is held.
        CReadLockGuard lock(m_lckMapImpacts);
        const auto it = m_mapImpacts.find(category);
        if (it != m_mapImpacts.end() && it->second) {
            pCopy = std::make_unique<CQuotaImpact>(*it->second);
            return true;
        }
    }

    CAppLog* pLog = GetAppLog();
    const LONG nDefinitionLength = GetCategoryLength();
    // Checked before any decoding, since the answers are read from the category according to the
    // definition. A mismatch appears in the debug log, not as an error.
    if (category.GetSize() != nDefinitionLength) {
        if (pLog && pLog->GetDebugLevel() >= 1)
            pLog->LogDebug(1, u"%s -> %s(survey %ld): quota category %s - category length (%ld) doesn't match category definition (%ld)",
                           szCaller, kImpactFunction, m_nSurveyId, category.ToHexString(), static_cast<LONG>(category.GetSize()),
                           nDefinitionLength);
        return false;
    }

    auto pImpact = std::make_unique<CQuotaImpact>();
    // With an empty definition the impact stays empty but is still cached and registered, and an
    // update of the counts then reaches the root alone.
    if (nDefinitionLength != 0) {
        ImpactResponseMap mapVisible, mapInternal;
        ImpactCodeMap mapCodes;
        CResponseFromCategory lastResponse;
        {
            // Declared before the guard, so the guard is destroyed first and the survey cannot
            // vanish while its lock is still held. The guard sits in a pointer because there may
            // be no survey to lock.
            const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask();
            std::unique_ptr<CReadLockGuard> pSurveyLock;
            if (pSurvey) pSurveyLock = std::make_unique<CReadLockGuard>(pSurvey->GetSurveyLock());
            const std::shared_ptr<const CQuestionnaire> pQuestionnaire = pSurvey ? pSurvey->GetQuestionnaire() : nullptr;
            if (!pQuestionnaire) {
                if (pLog) pLog->LogError(u"%s -> %s(survey %ld): invalid questionnaire", szCaller, kImpactFunction, m_nSurveyId);
                return false;
            }
            std::vector<LONG> arrQuestionIds;
            GetCategoryQuestionIds(arrQuestionIds);
            for (const LONG nQuestionId : arrQuestionIds) {
                bool bDefinitive = false;
                CResponseFromCategory response;
                // One question that cannot be decoded fails the whole category, whereas a question
                // that fails in the walks below is only logged and skipped.
                if (!GetCategoryResponse(category, nQuestionId, bDefinitive, response)) {
                    if (pLog)
                        pLog->LogError(u"%s -> %s(survey %ld): failed to calculate response for question %ld from category %s",
                                       szCaller, kImpactFunction, m_nSurveyId, nQuestionId, category.ToHexString());
                    return false;
                }
                const CQuestion* pQuestion = nullptr;
                // A question the questionnaire does not know gets no code list. Its known answers
                // still work; only spreading an unknown one needs the codes and then fails.
                if (pQuestionnaire->FindQuestionById(nQuestionId, pQuestion) && pQuestion) {
                    std::vector<LONG>& arrCodes = mapCodes[nQuestionId];
                    if (pQuestion->GetTypeQuestion() == kImpactQuestionTypeNumeric) {
                        const LONG nRanges = static_cast<LONG>(GetNumericRanges(nQuestionId).size());
                        // Runs up to and including nRanges, because 0 is an index beside the
                        // ranges: three ranges give the codes 0 to 3, and an unknown answer is
                        // divided by four.
                        for (LONG nIndex = 0; nIndex <= nRanges; ++nIndex) arrCodes.push_back(nIndex);
                    } else {
                        pQuestion->GetAllModalityCodes(arrCodes, true);
                    }
                }
                mapVisible[nQuestionId] = response;
                mapInternal[nQuestionId] = response;
                // Must follow the two copies, as it empties response. What remains after the loop
                // is the last question's answer, used for the trace text only.
                lastResponse = std::move(response);
            }
        }

        // From here on the survey lock is released; the walks use the decoded maps and the quota
        // tree.
        CCategoryImpactWalk walk(*this, mapVisible, mapInternal, mapCodes);
        const bool bTrace = pLog && pLog->GetDebugLevel() >= 5;
        // The texts are built only when they will be written, since this runs for every category
        // not yet in the cache.
        const CString strCategory = bTrace ? category.ToHexString() : CString();
        const CString strResponse = bTrace ? lastResponse.ToText() : CString();
        // The views in turn: visible, internal, then the fraction lines.
        for (const bool bInternal : {false, true}) {
            CQuotaImpact::Vector& values = bInternal ? pImpact->m_InternalValue : pImpact->m_VisibleValue;
            values.RemoveAll();
            for (int i = 0; i < GetQuestionCount(); ++i) {
                const CQuotaQuestion* pQuestion = GetQuestion(i);
                // Each top question starts with the full weight 1/1, independently of the others.
                // A failure does not fail the category, and the shares the question had already
                // received are kept.
                if (!pQuestion || walk.QuestionStep(*pQuestion, CFraction(1, 1), values, bInternal)) continue;
                if (pLog)
                    pLog->LogDebug(3, bInternal ? u"Internal value for missing question %s (%ld) - Token: %ld"
                                                : u"Visible value for missing question %s (%ld) - Token: %ld",
                                   pQuestion->GetQuestionShortcut(), pQuestion->GetCodeQuestion(),
                                   static_cast<LONG>(pQuestion->GetToken()));
            }
            if (bTrace)
                pLog->LogDebug(5, bInternal ? u"Fraction.m_InternalValue: Cat: %s - Response: %s%s"
                                            : u"Fraction.m_VisibleValue: Cat: %s - Response: %s%s",
                               strCategory, strResponse, values.Dump());
        }
        // The lines are built in a pass of their own, because they follow the visible answers but
        // spread unknown ones.
        pImpact->m_FractionValue.clear();
        for (int i = 0; i < GetQuestionCount(); ++i) {
            const CQuotaQuestion* pQuestion = GetQuestion(i);
            if (!pQuestion || walk.FractionStep(*pQuestion, CFraction(1, 1), pImpact->m_FractionValue)) continue;
            if (pLog)
                pLog->LogDebug(3, u"Internal Value Fraction for missing question %s (%ld) - Token: %ld",
                               pQuestion->GetQuestionShortcut(), pQuestion->GetCodeQuestion(),
                               static_cast<LONG>(pQuestion->GetToken()));
        }
        if (bTrace)
            pLog->LogDebug(5, u"Fraction.m_FractionValue: Cat: %s - Response: %s%s", strCategory, strResponse,
                           pImpact->DumpFractions());
    }

    if (bStoreInCache) {
        // The copy for the cache is made before the lock is taken, which keeps the write lock
        // short and leaves pImpact to the caller.
        auto pShared = std::make_shared<const CQuotaImpact>(*pImpact);
        CWriteLockGuard lock(m_lckMapImpacts);
        // Another thread may have entered the category meanwhile: the first entry stays.
        auto& pEntry = m_mapImpacts[category];
        if (!pEntry) pEntry = std::move(pShared);
    }
    // Reached only when the impact was computed, not on a cache hit, and regardless of
    // bStoreInCache. The survey gets the visible tokens, in ascending order.
    if (const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask()) {
        std::vector<int> arrTokens;
        for (const auto& entry : pImpact->m_VisibleValue) arrTokens.push_back(entry.first);
        pSurvey->RegisterQuotaCategory(category, arrTokens);
    }
    pCopy = std::move(pImpact);
    return true;
}

// Hands out the cached object itself instead of a copy, so callers of the same category share one
// impact, which is const for that reason.
bool CQuotaQel::GetCategoryImpact(LPCTSTR szCaller, const CContactCategory& category,
                                  std::shared_ptr<const CQuotaImpact>& pCached)
{
    {
        CReadLockGuard lock(m_lckMapImpacts);
        const auto it = m_mapImpacts.find(category);
        if (it != m_mapImpacts.end() && it->second) {
            pCached = it->second;
            return true;
        }
    }
    std::unique_ptr<CQuotaImpact> pComputed;
    // Called without the cache lock, because the other overload takes that lock itself, for
    // writing when it stores the result.
    if (!GetCategoryImpact(szCaller, category, pComputed, true)) return false;
    CReadLockGuard lock(m_lckMapImpacts);
    // Looked up again rather than using pComputed: if another thread stored the category first,
    // its entry is the one to share.
    const auto it = m_mapImpacts.find(category);
    if (it != m_mapImpacts.end() && it->second)
        pCached = it->second;
    else
        // The cache was emptied meanwhile: the computed impact serves this caller alone.
        pCached = std::shared_ptr<const CQuotaImpact>(std::move(pComputed));
    return true;
}

// Takes the largest of the root's minimum target and the sum of each top question, since every
// question divides the same interviews. With a minimum of 50 and questions summing to 40 and 60
// the total is 60.
void CQuotaQel::CalculateTotalTarget(LONG& nTotal)
{
    LONGLONG nLargest = GetMinimumTargetCount();
    for (int i = 0; i < GetQuestionCount(); ++i)
        if (const CQuotaQuestion* pQuestion = GetQuestion(i)) nLargest = std::max(nLargest, TotalTargetOfQuestion(*pQuestion));
    // Summed in 64 bits: a wrapped sum would turn the desired counts negative.
    nTotal = static_cast<LONG>(std::clamp<LONGLONG>(nLargest, INT_MIN, INT_MAX));
    // Taken after the tree walk and only for storing the member; nTotal already holds the same
    // value for the caller.
    CWriteLockGuard lock(m_lckMapTokenDistance);
    m_nTotalTarget = nTotal;
}
